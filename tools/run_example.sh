#!/usr/bin/env bash
# Builds vandravcz64 and runs it on the example catchment in build/example-run/,
# on the meteorological example in build/example-run-meteo/ and on the glacier
# example in build/example-run-glacier/.
# The example is copied there first, so that the source tree stays clean: the
# program writes its preprocessed copy of the control file next to it, and its
# results into output/, which it makes itself.
cd "$(dirname "$0")/.."
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vandravcz64
run=build/example-run
rm -rf "$run" && mkdir -p "$run"
# Only the inputs: a run where the example stands leaves its output there.
cp examples/catchment/*.cntrl examples/catchment/*.asc examples/catchment/*.dat "$run"/
exe="$PWD/build/vandravcz64"
repo=$PWD
# Each run's exit status goes to exit_status in its folder for tools/check_run.sh;
# a failed run still ends this script with its status.
run_in() {
  set +e
  (cd "$1" && "$exe" "$2" -diagfile:Vandra_Diag.xml </dev/null)
  local rc=$?
  set -e
  echo "$rc" >"$1/exit_status"
  return "$rc"
}
run_in "$run" catchment.cntrl
# The meteorological example (tools/make_meteo_example.py), in a folder of its own.
meteo="$repo/build/example-run-meteo"
rm -rf "$meteo" && mkdir -p "$meteo"
cp "$repo"/examples/meteo/*.cntrl "$repo"/examples/meteo/*.asc "$repo"/examples/meteo/*.dat "$meteo"/
run_in "$meteo" meteo.cntrl
# The glacier example (tools/make_glacier_example.py), in a folder of its own.
glacier="$repo/build/example-run-glacier"
rm -rf "$glacier" && mkdir -p "$glacier"
cp "$repo"/examples/glacier/*.cntrl "$repo"/examples/glacier/*.asc "$repo"/examples/glacier/*.dat "$glacier"/
run_in "$glacier" glacier.cntrl
