#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs every test in both;
# warnings are errors in these builds.
cd "$(dirname "$0")/.."
set -euo pipefail
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDRA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
python3 tools/check_test_threads.py build
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DVANDRA_SANITIZE=ON -DVANDRA_WERROR=ON >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 600
