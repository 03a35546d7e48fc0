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

# (name, planted file, its text, tracked by git, the check passes[, other files planted with it])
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
    # Judged by the file the compiler opens, whatever the path walks through.
    ("quoted, .. after the folder", "views/A.cpp", '#include "views/../app/M.h"\n', True, False),
    ("angle brackets, .. after the folder", "views/A.cpp", "#include <views/../app/M.h>\n", True,
     False),
    ("include/, .. after the folder", "include/ServerAPI/K.h",
     '#include "ServerAPI/../../app/M.h"\n', True, False),
    ("tests, .. after the folder", "views/A.cpp", '#include "views/../tests/support/T.h"\n', True,
     False),
    ("quoted, found beside the includer first", "views/A.cpp", '#include "app/M.h"\n', True, True,
     {"views/app/M.h": ""}),
    # Every file of a library folder is read.
    (".hpp", "views/A.hpp", '#include "app/M.h"\n', True, False),
    (".inc", "views/A.inc", '#include "app/M.h"\n', True, False),
    (".ipp", "views/A.ipp", '#include "app/M.h"\n', True, False),
    ("no suffix", "views/Parts", '#include "app/M.h"\n', True, False),
    ("another language's file, included", "views/Parts.txt", '#include "app/M.h"\n', True, False,
     {"views/A.cpp": '#include "views/Parts.txt"\n'}),
    ("another language's file, not included", "views/make.py", '# include "app/M.h"\n', True, True),
    # Comments and splices as the compiler sees them.
    ("comment inside", "views/A.cpp", '#include /* x */ "app/M.h"\n', True, False),
    ("comment before", "views/A.cpp", '/* x */ #include "app/M.h"\n', True, False),
    ("comment between # and include", "views/A.cpp", '#/* x */include <app/M.h>\n', True, False),
    ("line spliced", "views/A.cpp", '#include \\\n"app/M.h"\n', True, False),
    ("include in a block comment", "views/A.cpp", '/*\n#include "app/M.h"\n*/\n', True, True),
    ("include in a raw string", "views/A.cpp", 'auto k = R"x(\n#include "app/M.h"\n)x";\n', True,
     True),
    # Through macros.
    ("macro, quoted", "views/A.cpp", '#define H "app/M.h"\n#include H\n', True, False),
    ("macro, angle brackets", "views/A.cpp", "#define H <app/M.h>\n#include H\n", True, False),
    ("macro of macros", "views/A.cpp",
     "#define D app\n#define E <D/M.h>\n#define H E\n#include H\n", True, False),
    ("macro from an included header", "views/A.cpp", '#include "views/P.h"\n#include H\n', True,
     False, {"views/P.h": '#define H "app/M.h"\n'}),
    ("macro of either branch", "views/A.cpp",
     '#ifdef X\n#define H "config/C.h"\n#else\n#define H "app/M.h"\n#endif\n#include H\n', True,
     False),
    ("function-like macro", "views/A.cpp", "#define H(x) <x>\n#include H(app/M.h)\n", True, False),
    ("macro from a system header", "views/A.cpp", "#include <ft2build.h>\n#include FT_FREETYPE_H\n",
     True, True),
]

# A report names the line where its directive starts, whatever was joined or commented above it.
LINES_TEXT = ('#define X \\\n  1\n/* a\n b */ #include "app/M.h"\nauto k = R"(\n)";\n'
              "#include \\\n  <app/M.h>\n")
LINES = ["views/A.cpp:4", "views/A.cpp:7"]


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
        for index, (label, name, text, tracked, passes, *beside) in enumerate(CASES):
            planted = {name: text, **(beside[0] if beside else {})}
            result = check_case(pathlib.Path(temp) / str(index), (planted, tracked))
            if passes and result.returncode != 0:
                failures.append(f"{label}: refused: {result.stderr.strip()}")
            if not passes and (result.returncode != 1 or name not in result.stderr):
                failures.append(f"{label}: not reported (exit {result.returncode}, "
                                f"{result.stderr.strip()!r})")
        result = check_case(pathlib.Path(temp) / "lines", ({"views/A.cpp": LINES_TEXT}, True))
        reported = [line.split(": ", 1)[0] for line in result.stderr.splitlines()]
        if reported != LINES:
            failures.append(f"lines: reported {reported}, expected {LINES}")
    for line in failures:
        print(line, file=sys.stderr)
    print(f"{len(CASES) + 2 - len(failures)} of {len(CASES) + 2} cases hold")
    return 1 if failures else 0


def check_case(root, planted):
    root.mkdir()
    make_tree(root)
    if planted:
        files, tracked = planted
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
            if tracked:
                git(root, "add", name)
    return check(root)


if __name__ == "__main__":
    sys.exit(main())
