#!/usr/bin/env bash
# Builds the fuzz targets of the file readers with clang-14 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz/ and runs each
# for a bounded time on its seed corpus in fuzz/corpus/<target>/.  Fails when
# a target crashes, hangs, exceeds its memory or reports undefined behaviour;
# the input that did it lands in build-fuzz/artifacts/<target>/.
#
#   bash tools/fuzz.sh              every target, FUZZ_SECONDS (20) each
#   FUZZ_SECONDS=300 bash tools/fuzz.sh soil_table gif
#
# Needs the Debian packages clang-14, libclang-rt-14-dev and libomp-14-dev.
# The seed corpus is only read; what the fuzzer learns goes to
# build-fuzz/corpus/<target>/.
cd "$(dirname "$0")/.."
set -euo pipefail

seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
missing=()
for p in clang-14 libclang-rt-14-dev libomp-14-dev; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: missing Debian packages: ${missing[*]}" >&2
  exit 2
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANDRA_FUZZ=ON -DVANDRA_TESTS=OFF -DVANDRA_BENCH=OFF >/dev/null
# Everything, not only the targets: this is also the check that the whole
# program compiles with clang-14.
cmake --build build-fuzz -j "$jobs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < build-fuzz/fuzz_targets.txt
  targets=("${targets[@]#fuzz_}")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
failed=()
for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  # Absolute paths: the targets work in a temporary folder of their own.
  seeds="$PWD/fuzz/corpus/$t"
  if [ ! -x "build-fuzz/fuzz_$t" ] || [ ! -d "$seeds" ]; then
    echo "fuzz: no target or seed corpus named $t" >&2
    failed+=("$t")
    continue
  fi
  work="$PWD/build-fuzz/corpus/$t"
  artifacts="build-fuzz/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  echo "fuzz: running $t for ${seconds}s"
  # Seeds first run one by one (a reproducer fails at once and by name), then
  # the fuzzing proper, new inputs going to the work corpus.
  if "build-fuzz/fuzz_$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
       -artifact_prefix="$PWD/$artifacts/" "$seeds" >"build-fuzz/fuzz_$t.log" 2>&1 &&
     "build-fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
       -max_len=8192 -print_final_stats=1 -artifact_prefix="$PWD/$artifacts/" "$work" "$seeds" \
       >>"build-fuzz/fuzz_$t.log" 2>&1; then
    echo "fuzz: $t passed ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/fuzz_$t.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "fuzz: $t FAILED; log build-fuzz/fuzz_$t.log, input in $artifacts/" >&2
    tail -n 40 "build-fuzz/fuzz_$t.log" >&2
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets passed: ${targets[*]}"
