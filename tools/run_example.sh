#!/usr/bin/env bash
# Builds vandravcz64 and runs it on the bundled example in build/example-run/.
cd "$(dirname "$0")/.."
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vandravcz64
run=build/example-run
rm -rf "$run" && mkdir -p "$run"
exe="$PWD/build/vandravcz64"
cd "$run"
if ls ../../examples/*.cntrl >/dev/null 2>&1; then
  "$exe" ../../examples/*.cntrl -diagfile:Vandra_Diag.xml
else
  # No example catchment yet: the program shows its banner and usage (exit 2).
  set +e
  "$exe" -diagfile:Vandra_Diag.xml
  rc=$?
  set -e
  "$exe" -diaglevel:INFO -diagfile:Vandra_Diag_options.xml
fi
