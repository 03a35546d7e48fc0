#!/usr/bin/env python3
"""Checks every include of the tree's libraries against the layer table of CONTRIBUTING.md.

The table lists each folder with the folders it may include; `include/` and the folder's own
files are always allowed, and `include/` itself includes nothing but `include/`. Tests,
benchmarks and fuzz targets may include anything; no library includes them. Both spellings
(`"..."` and `<...>`) and paths through `..` are judged by the file they name. Every source file
of the work tree counts, whether or not git tracks it yet (ignored files aside). Prints one line
per include that breaks the table and exits 1 when there is any.
"""
import os
import pathlib
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
ROW = re.compile(r"^\s*\|\s*`([^`/]+)/`\s*\|(.*)\|\s*$")
FREE = {"tests", "bench", "fuzz"}  # may include anything; nothing includes them
SOURCES = ["*.h", "*.cpp", "*.h.in", "*.cpp.in"]


def read_table(contributing):
    """Returns {folder: set of folders it may include} from the table's rows."""
    table = {}
    for line in contributing.splitlines():
        row = ROW.match(line)
        if row:
            table[row.group(1)] = set(re.findall(r"`([^`/]+)/`", row.group(2)))
    return table


def folder_of(root, path):
    """The tree's top folder holding `path`, None outside the tree or at its top."""
    try:
        parts = pathlib.Path(os.path.normpath(path)).relative_to(root).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def target_folder(root, source, included, folders):
    """The folder an include names, "include" for the shared interfaces, None for others."""
    if included.startswith("."):
        return folder_of(root, source.parent / included)
    first = included.split("/", 1)[0]
    if "/" in included and first in folders:
        return first
    if (root / "include" / included).exists():
        return "include"
    if (source.parent / included).exists():
        return folder_of(root, source.parent / included)
    return None  # a generated file or a system header


def violations(root, table, files):
    folders = set(table) | FREE | {"include"}
    for name in files:
        source = root / name
        own = pathlib.PurePath(name).parts[0]
        if own in FREE or not (root / own).is_dir():
            continue
        if own != "include" and own not in table:
            yield f"{name}: {own}/ is not in the layer table of CONTRIBUTING.md"
            continue
        allowed = set() if own == "include" else table[own]
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            found = INCLUDE.match(line)
            if not found:
                continue
            included = found.group(1) or found.group(2)
            folder = target_folder(root, source, included, folders)
            if folder in (None, "include", own) or folder in allowed:
                continue
            if own == "include":
                yield f"{name}:{number}: include/ includes {included} (it holds shared interfaces only)"
            else:
                yield f"{name}:{number}: {own}/ includes {included} ({folder}/ is not below it)"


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
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "--"]
                            + SOURCES, cwd=root, check=True, capture_output=True, text=True)
    files = sorted(set(listed.stdout.split()))
    found = list(violations(root, table, (f for f in files if (root / f).is_file())))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
