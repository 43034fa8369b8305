#!/usr/bin/env python3
"""Checks the library layering of the source tree.

The layers, lowest first: base (the log, interrupts, platform, matrices and
grid pool that live in app/), core, tables, config, init (tables/init), the
four process libraries meteo, vertical, snow and routing, which are peers and
never reach each other, and the driver (the rest of app/).  A file may include
headers of its own layer and of the layers below it; a test folder tests/<dir>
what its folder may, plus the shared test support.  The link lines of the
folders' vandra_library calls follow the same matrix.

Usage: check_layers.py [ROOT]    exit 0 when clean, 1 with one line per fault
       check_layers.py --self-test
"""

import os
import re
import shutil
import sys
import tempfile

LOWER = {
    "base": [],
    "core": ["base"],
    "tables": ["base", "core"],
    "config": ["base", "core", "tables"],
    "init": ["base", "core", "tables", "config"],
    "meteo": ["base", "core", "tables", "config", "init"],
    "vertical": ["base", "core", "tables", "config", "init"],
    "snow": ["base", "core", "tables", "config", "init"],
    "routing": ["base", "core", "tables", "config", "init"],
    "app": ["base", "core", "tables", "config", "init", "meteo", "vertical", "snow", "routing"],
}
TARGETS = {"vandra_" + name: name for name in LOWER}
SOURCE_DIRS = {"core": "core", "tables": "tables", "config": "config", "tables/init": "init",
               "meteo": "meteo", "vertical": "vertical", "snow": "snow", "routing": "routing"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
LIBRARY = re.compile(r"vandra_library\(\s*(\w+)\s+\S+((?:\s+\w+)*)\s*\)")


def allowed(layer):
    return set(LOWER[layer]) | {layer}


def base_files(root):
    """Stems of the app/ files that form the base target, from app/base.cmake."""
    stems = {"version"}  # generated from version.h.in
    path = os.path.join(root, "app", "base.cmake")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        block = re.search(r"set\(VANDRA_BASE_SOURCES(.*?)\)", text, re.S)
        if block:
            stems |= {os.path.splitext(w)[0] for w in block.group(1).split()}
    return stems


def layer_of(path, base):
    """Layer of a file given relative to the root, or None outside the libraries."""
    parts = path.replace(os.sep, "/").split("/")
    if parts[0] == "app":
        return "base" if os.path.splitext(parts[-1])[0] in base else "app"
    if parts[0] == "tables" and len(parts) > 2 and parts[1] == "init":
        return "init"
    return parts[0] if parts[0] in LOWER else None


def source_files(root, folder):
    top = os.path.join(root, folder)
    if not os.path.isdir(top):
        return
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = sorted(d for d in dirnames if d != "data")
        for name in sorted(filenames):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def include_faults(root):
    base = base_files(root)
    faults = []
    checked = [(path, layer_of(path, base), False) for folder in ["app", "core", "tables", "config", "meteo",
                                                                  "vertical", "snow", "routing"]
               for path in source_files(root, folder)]
    for path in source_files(root, "tests"):
        parts = path.replace(os.sep, "/").split("/")
        if parts[1] == "support":
            continue
        sub = "/".join(parts[1:3]) if parts[1:3] == ["tables", "init"] else parts[1]
        layer = "init" if sub == "tables/init" else (sub if sub in LOWER else None)
        checked.append((path, layer, True))
    for path, layer, is_test in checked:
        if layer is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            if is_test and target.startswith("tests/"):
                continue
            if "/" not in target:
                target = os.path.join(os.path.dirname(path), target)
            used = layer_of(target, base)
            if used is not None and used not in allowed(layer):
                faults.append(f"{path}:{number}: {layer} includes {m.group(1)} of layer {used}")
    return faults


def link_faults(root):
    faults = []
    for folder, layer in SOURCE_DIRS.items():
        path = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in LIBRARY.finditer(text):
            for dep in m.group(2).split():
                used = TARGETS.get(dep)
                if used is not None and used not in allowed(layer):
                    faults.append(f"{folder}/CMakeLists.txt: {m.group(1)} links {dep} of layer {used}")
    return faults


def check(root):
    return include_faults(root) + link_faults(root)


def self_test():
    """The checker itself: a clean tree passes, each kind of fault is found."""
    def tree(files):
        root = tempfile.mkdtemp(prefix="check_layers_")
        for name, text in files.items():
            full = os.path.join(root, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    clean = {
        "app/base.cmake": "set(VANDRA_BASE_SOURCES\n  grid_pool.cpp\n)\n",
        "app/grid_pool.h": "#include <vector>\n",
        "core/a.h": '#include "app/grid_pool.h"\n',
        "tables/init/b.cpp": '#include "config/c.h"\n',
        "config/c.h": '#include "core/a.h"\n',
        "snow/s.h": '#include "tables/init/b.h"\n#include "s2.h"\n',
        "snow/CMakeLists.txt": 'vandra_library(vandra_snow "${DIR}" vandra_init vandra_core vandra_base)\n',
        "app/modell_application.cpp": '#include "snow/s.h"\n#include "routing/r.h"\n',
        "tests/snow/t.cpp": '#include "snow/s.h"\n#include "tests/support/x.h"\n',
    }
    cases = [
        ("clean tree", {}, 0),
        ("peer include", {"snow/s.cpp": '#include "routing/r.h"\n'}, 1),
        ("core reaching the driver", {"core/d.cpp": '#include "app/modell_application.h"\n'}, 1),
        ("base reaching core", {"app/grid_pool.cpp": '#include "core/a.h"\n'}, 1),
        ("config reaching init", {"config/e.cpp": '#include "tables/init/b.h"\n'}, 1),
        ("test reaching a peer", {"tests/snow/u.cpp": '#include "vertical/v.h"\n'}, 1),
        ("peer link", {"snow/CMakeLists.txt": 'vandra_library(vandra_snow "${DIR}" vandra_vertical vandra_core)\n'},
         1),
    ]
    failed = 0
    for label, extra, expected in cases:
        root = tree({**clean, **extra})
        try:
            faults = check(root)
        finally:
            shutil.rmtree(root)
        if len(faults) != expected:
            print(f"self-test {label}: expected {expected} fault(s), found {faults}")
            failed += 1
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
