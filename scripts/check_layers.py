#!/usr/bin/env python3
"""Checks every include of the tree's libraries against the layer table of CONTRIBUTING.md.

The table lists each folder with the folders it may include; `include/` and the folder's own
files are always allowed. Tests, benchmarks and fuzz targets may include anything. Prints one
line per include that breaks the table and exits 1 when there is any.
"""
import pathlib
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r"^\s*\|\s*`([^`/]+)/`\s*\|(.*)\|\s*$")
FREE = {"tests", "bench", "fuzz"}  # may include anything


def read_table(contributing):
    """Returns {folder: set of folders it may include} from the table's rows."""
    table = {}
    for line in contributing.splitlines():
        row = ROW.match(line)
        if row:
            table[row.group(1)] = set(re.findall(r"`([^`/]+)/`", row.group(2)))
    return table


def target_folder(root, source, included, folders):
    """The folder an include names, "include" for the shared interfaces, None for others."""
    first = included.split("/", 1)[0]
    if "/" in included and first in folders:
        return first
    if first == "include" or (root / "include" / included).exists():
        return "include"
    if (source.parent / included).exists():
        return source.relative_to(root).parts[0]
    return None  # a generated file or a system header spelled with quotes


def violations(root, table, files):
    for name in files:
        source = root / name
        own = pathlib.PurePath(name).parts[0]
        if own in FREE or own == "include":
            continue
        if own not in table:
            yield f"{name}: {own}/ is not in the layer table of CONTRIBUTING.md"
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            found = INCLUDE.match(line)
            if not found:
                continue
            folder = target_folder(root, source, found.group(1), table)
            if folder in (None, "include", own) or folder in table[own]:
                continue
            yield f"{name}:{number}: {own}/ includes {found.group(1)} ({folder}/ is not below it)"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    table = read_table((root / "CONTRIBUTING.md").read_text())
    if not table:
        print("check_layers: CONTRIBUTING.md holds no layer table", file=sys.stderr)
        return 1
    missing = sorted(f for f in table if not (root / f).is_dir())
    if missing:
        print(f"check_layers: the layer table names missing folders: {missing}", file=sys.stderr)
        return 1
    files = subprocess.run(["git", "ls-files", "*.h", "*.cpp", "*.h.in", "*.cpp.in"], cwd=root,
                           check=True, capture_output=True, text=True).stdout.split()
    found = list(violations(root, table, files))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
