#!/usr/bin/env python3
"""Checks that the game's includes point one way: down the layers of docs/DESIGN.md.

    check_layers.py [root]
    check_layers.py --back-edges [root]   prints today's upward includes in the list's form

Reads every source file of the folders below (under root, the repository by default) and each of
its quoted includes. An include breaks the rules when the layer of the including folder may not
include the layer of the included one, or when a simulation folder includes one above it in
SIMULATION_ORDER and the include is not among the known ones in tools/layer_back_edges.txt; each
such include is printed as

    <file>:<line>: includes "<header>": <folder> (<layer>) may not include <folder> (<layer>)

and the script exits with 1. A known include that is gone from its file is named too (the list only
shrinks), and the script exits with 1. It exits with 0 when every include keeps the rules.
"""

import os
import re
import sys

# Layers, each with the lower layers its folders may include. A folder includes its own files
# freely; folders of one layer include each other only where the layer says so (the simulation's
# folders in the order below).
LAYERS = {
    "platform": {"includes": [], "siblings": False},
    "core": {"includes": ["platform"], "siblings": False},
    "renderer": {"includes": ["core", "platform"], "siblings": False},
    "network": {"includes": ["core", "platform"], "siblings": False},
    "sound": {"includes": ["core", "platform"], "siblings": False},
    "toolkit": {"includes": ["renderer", "core", "platform"], "siblings": False},
    "simulation": {"includes": ["network", "sound", "renderer", "core", "platform"], "siblings": True},
    "shell": {
        "includes": ["simulation", "toolkit", "network", "sound", "renderer", "core", "platform"],
        "siblings": True,
    },
    # The device chooser is a program of its own on the platform layer alone.
    "chooser": {"includes": ["platform"], "siblings": False},
    # The data writers build files with the game's own types.
    "writers": {"includes": ["simulation", "renderer", "core", "platform"], "siblings": False},
}

# Each folder's layer, one line a folder: a new folder is one more line.
FOLDERS = {
    "platform": "platform",
    "core": "core",
    "common": "renderer",
    "net": "network",
    "sound": "sound",
    "ui": "toolkit",
    "world": "simulation",
    "objects": "simulation",
    "session": "simulation",
    "units": "simulation",
    "vehicles": "simulation",
    "effects": "simulation",
    "mapobjects": "simulation",
    "multiplayer": "simulation",
    "battle": "simulation",
    "screens": "shell",
    "app": "shell",
    "pellicor": "chooser",
    "tools": "writers",
}
# tests/, bench/ and fuzz/ reach into whatever they test and are not checked.

# The simulation's folders from the bottom up: each may include the folders before it. The base
# classes live low and never include what derives from them.
SIMULATION_ORDER = [
    "world", "objects", "effects", "mapobjects", "vehicles", "units", "session", "multiplayer", "battle"
]

# The includes of a simulation folder that still point up the order, one "<file> <header>" a line:
# each goes from the list when the file stops needing it, and no new one joins it.
BACK_EDGES_FILE = os.path.join("tools", "layer_back_edges.txt")

# Includes that break the rules and stay for now, by the including layer and the header, each
# with why (none at present).
EXCEPTIONS = {}

# Files that still include a header of a layer above, each with why (none at present: the
# simulation asks the application for what it needs through world/GameServices.h and
# session/MissionFlow.h).
FILE_EXCEPTIONS = {}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_back_edges(root):
    """The known upward includes of the simulation under root, as (file, header) pairs."""
    edges = set()
    path = os.path.join(root, BACK_EDGES_FILE)
    if not os.path.isfile(path):
        return edges
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.split("#", 1)[0].strip()
            if line:
                where, header = line.split()
                edges.add((where, header))
    return edges


def allowed(from_folder, header, used=None, path=None, back_edges=frozenset()):
    """None when the include keeps the rules, else why not. Exceptions that allow it go into used."""
    from_layer = FOLDERS[from_folder]
    to_folder = header.split("/", 1)[0] if "/" in header else from_folder
    if to_folder == from_folder:
        return None
    to_layer = FOLDERS.get(to_folder)
    if to_layer is None:
        return "%s (%s) may not include %s, which no layer holds" % (from_folder, from_layer, to_folder)
    if to_layer == from_layer and from_folder in SIMULATION_ORDER and to_folder in SIMULATION_ORDER:
        if SIMULATION_ORDER.index(to_folder) < SIMULATION_ORDER.index(from_folder):
            return None
        if (path, header) in back_edges:
            if used is not None:
                used.add((path, header))
            return None
        return "%s may not include %s, above it in the simulation's order" % (from_folder, to_folder)
    if to_layer == from_layer and LAYERS[from_layer]["siblings"]:
        return None
    if to_layer in LAYERS[from_layer]["includes"]:
        return None
    for key in ((from_layer, header), (path, header)):
        if key in EXCEPTIONS or key in FILE_EXCEPTIONS:
            if used is not None:
                used.add(key)
            return None
    return "%s (%s) may not include %s (%s)" % (from_folder, from_layer, to_folder, to_layer)


def check(root, used=None, back_edges=frozenset()):
    """The broken includes under root, as printed lines, in path order."""
    broken = []
    for folder in sorted(FOLDERS):
        top = os.path.join(root, folder)
        for directory, subfolders, files in os.walk(top):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if match is None:
                            continue
                        why = allowed(folder, match.group(1), used, shown, back_edges)
                        if why is not None:
                            broken.append('%s:%d: includes "%s": %s' % (shown, number, match.group(1), why))
    return broken


def main(argv):
    listing = len(argv) > 1 and argv[1] == "--back-edges"
    if listing:
        argv = argv[:1] + argv[2:]
    if len(argv) > 2:
        print("usage: check_layers.py [--back-edges] [root]", file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(root):
        print("check_layers.py: no folder %s" % root, file=sys.stderr)
        return 2
    unknown = sorted({layer for layer in FOLDERS.values() if layer not in LAYERS} |
                     {lower for rule in LAYERS.values() for lower in rule["includes"] if lower not in LAYERS})
    if unknown:
        print("check_layers.py: the rules name layers they do not define: %s" % ", ".join(unknown), file=sys.stderr)
        return 2
    if listing:
        for line in check(root):
            if "above it in the simulation's order" in line:
                where, rest = line.split(":", 1)
                print("%s %s" % (where, rest.split('"')[1]))
        return 0
    used = set()
    back_edges = read_back_edges(root)
    broken = check(root, used, back_edges)
    for line in broken:
        print(line)
    # An exception nothing needs any more can go from the list.
    for where, header in sorted((set(EXCEPTIONS) | set(FILE_EXCEPTIONS)) - used):
        print('note: no %s file includes "%s" any more: its exception can go' % (where, header))
    # The list of upward includes only shrinks: one that is gone leaves it.
    stale = sorted(back_edges - used)
    for where, header in stale:
        broken.append('%s: no longer includes "%s": take the line from %s' % (where, header, BACK_EDGES_FILE))
        print(broken[-1])
    if back_edges:
        print("%d include(s) still point up the simulation's order (%s)" % (len(back_edges & used), BACK_EDGES_FILE))
    if broken:
        print("%d include(s) break the layer rules (tools/check_layers.py, docs/DESIGN.md)" % len(broken))
        return 1
    print("Every include keeps the layer rules.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
