#!/usr/bin/env python3
"""Checks that the committed examples are what their scripts make.

Each script writes its example into a temporary folder; every file it writes
must equal the committed one, so that a change to a script (or to the example
catchment that the meteorological example builds on) cannot leave a stale
example behind.

Usage: check_examples.py ROOT    exit 0 when alike, 1 with one line per file that differs
"""

import filecmp
import os
import subprocess
import sys
import tempfile

EXAMPLES = [
    ("tools/make_example.py", "examples/catchment"),
    ("tools/make_meteo_example.py", "examples/meteo"),
    ("tools/make_glacier_example.py", "examples/glacier"),
]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for script, folder in EXAMPLES:
        with tempfile.TemporaryDirectory() as made:
            subprocess.run([sys.executable, os.path.join(root, script), made], check=True,
                           stdout=subprocess.DEVNULL)
            for name in sorted(os.listdir(made)):
                committed = os.path.join(root, folder, name)
                if not os.path.isfile(committed):
                    faults.append(f"{folder}/{name}: made by {script} but not committed")
                elif not filecmp.cmp(os.path.join(made, name), committed, shallow=False):
                    faults.append(f"{folder}/{name}: differs from what {script} makes")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
