#!/usr/bin/env python3
"""Checks that CTest gives every test of a build a small OpenMP thread count.

ctest -j runs many tests at once; a test that takes every core each makes the
machine many times slower than needed.  Every test must carry
OMP_NUM_THREADS=<n> with n <= 2 in its environment (tests that compare thread
counts set their own inside).

    python3 tools/check_test_threads.py <build folder>
"""

import json
import subprocess
import sys

MAX_THREADS = 2


def thread_count(test):
    for prop in test.get("properties", []):
        if prop.get("name") != "ENVIRONMENT":
            continue
        for entry in prop.get("value", []):
            name, _, value = entry.partition("=")
            if name == "OMP_NUM_THREADS":
                return value
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    listing = subprocess.run(["ctest", "--test-dir", sys.argv[1], "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing).get("tests", [])
    if not tests:
        print("no tests found in %s" % sys.argv[1], file=sys.stderr)
        return 1
    bad = []
    for test in tests:
        count = thread_count(test)
        if count is None or not count.isdigit() or not 1 <= int(count) <= MAX_THREADS:
            bad.append("%s (OMP_NUM_THREADS=%s)" % (test["name"], count))
    if bad:
        print("tests without a small OpenMP thread count:\n  " + "\n  ".join(bad), file=sys.stderr)
        return 1
    print("%d tests, each with at most %d OpenMP threads" % (len(tests), MAX_THREADS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
