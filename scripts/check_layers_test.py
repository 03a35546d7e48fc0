#!/usr/bin/env python3
"""Self-test of check_layers.py: each planted include form is judged in a small tree of its own."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent / "check_layers.py"

CONTRIBUTING = """
  | folder | may include |
  | --- | --- |
  | `config/` | |
  | `views/` | `config/` |
  | `app/` | `config/` `views/` |
"""

BASE = {
    "config/C.h": "",
    "views/V.h": '#include "config/C.h"\n',
    "views/sub/S.h": '#include "../V.h"\n',
    "app/M.h": '#include "views/V.h"\n#include <string>\n',
    "include/ServerAPI/I.h": '#include "ServerAPI/J.h"\n#include <cstdint>\n',
    "include/ServerAPI/J.h": "",
    "tests/support/T.h": "",
    "bench/B.h": "",
}

# (name, planted file, its text, tracked by git, the check passes)
CASES = [
    ("below, shared and system", "views/A.cpp",
     '#include "views/A.h"\n#include "config/C.h"\n#include "ServerAPI/I.h"\n#include <vector>\n',
     True, True),
    ("own folder through ..", "views/sub/A.cpp", '#include "../V.h"\n', True, True),
    ("tests include anything", "tests/X.cpp", '#include "app/M.h"\n#include <bench/B.h>\n', True, True),
    ("quoted, above", "views/A.cpp", '#include "app/M.h"\n', True, False),
    ("angle brackets, above", "views/A.cpp", "#include <app/M.h>\n", True, False),
    ("relative path, above", "views/A.cpp", '#include "../app/M.h"\n', True, False),
    ("relative path from a subfolder", "views/sub/A.cpp", '#include "../../app/M.h"\n', True, False),
    ("tests from a library", "views/A.cpp", '#include "tests/support/T.h"\n', True, False),
    ("bench from a library", "config/A.cpp", "#include <bench/B.h>\n", True, False),
    ("include/ reaching up", "include/ServerAPI/K.h", '#include "config/C.h"\n', True, False),
    ("include/ by a relative path", "include/K.h", '#include "../views/V.h"\n', True, False),
    ("a file git does not track yet", "views/New.cpp", '#include "app/M.h"\n', False, False),
    ("a folder not in the table", "extra/E.cpp", '#include "config/C.h"\n', True, False),
]


def make_tree(root):
    (root / "scripts").mkdir()
    shutil.copy(SCRIPT, root / "scripts" / "check_layers.py")
    (root / "CONTRIBUTING.md").write_text(CONTRIBUTING)
    for name, text in BASE.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    git(root, "init", "-q")
    git(root, "add", ".")


def git(root, *args):
    subprocess.run(["git", *args], cwd=root, check=True, capture_output=True)


def check(root):
    return subprocess.run([sys.executable, "-B", str(root / "scripts" / "check_layers.py")],
                          capture_output=True, text=True, timeout=60)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as temp:
        clean = check_case(pathlib.Path(temp) / "clean", None)
        if clean.returncode != 0:
            failures.append(f"the clean tree fails: {clean.stderr.strip()}")
        for index, (label, name, text, tracked, passes) in enumerate(CASES):
            result = check_case(pathlib.Path(temp) / str(index), (name, text, tracked))
            if passes and result.returncode != 0:
                failures.append(f"{label}: refused: {result.stderr.strip()}")
            if not passes and (result.returncode != 1 or name not in result.stderr):
                failures.append(f"{label}: not reported (exit {result.returncode}, "
                                f"{result.stderr.strip()!r})")
    for line in failures:
        print(line, file=sys.stderr)
    print(f"{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} cases hold")
    return 1 if failures else 0


def check_case(root, planted):
    root.mkdir()
    make_tree(root)
    if planted:
        name, text, tracked = planted
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
        if tracked:
            git(root, "add", name)
    return check(root)


if __name__ == "__main__":
    sys.exit(main())
