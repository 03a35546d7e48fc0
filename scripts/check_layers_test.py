#!/usr/bin/env python3
"""Self-test of check_layers.py: every include form planted at once in a scratch CMake + Ninja
project, built, then judged from what the compiler opened.

Each form's files carry its tag (`f07`, `ok03`): a form that breaks the table must be reported
(a line naming what it opened), no line may name a form that holds, and every line must belong
to a form that breaks it. None of the scratch files is tracked by git.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

SCRIPT = pathlib.Path(__file__).resolve().parent / "check_layers.py"

CONTRIBUTING = """
  | folder | may include |
  | --- | --- |
  | `config/` | |
  | `resources/` | |
  | `ui/` | `config/` `resources/` |
  | `services/` | `config/` |
  | `views/` | `config/` `ui/` |
  | `app/` | `config/` `resources/` `ui/` `services/` `views/` |
"""

BASE = {
    "config/C.h": "#pragma once\n",
    "config/C.cpp": '#include "config/C.h"\n',
    "resources/R.h": "#pragma once\n",
    "resources/R.cpp": '#include "resources/R.h"\n',
    "ui/U.h": '#pragma once\n#include "resources/R.h"\n#include "config/C.h"\n',
    "ui/U.cpp": '#include "ui/U.h"\n',
    "services/S.h": '#pragma once\n#include "config/C.h"\n',
    "services/S.cpp": '#include "services/S.h"\n',
    "views/V.h": '#pragma once\n#include "ui/U.h"\n',
    "views/V.cpp": '#include "views/V.h"\n',
    "app/A.cpp": '#include "views/V.h"\n#include "services/S.h"\n',
    "include/ServerAPI/I.h": '#pragma once\n#include "ServerAPI/J.h"\n#include <cstdint>\n',
    "include/ServerAPI/J.h": "#pragma once\n",
    "tests/support/T.h": "",
    "tests/X.cpp": '#include "app/A.cpp"\n#include <bench/B.h>\n',
    "bench/B.h": "",
}

CMAKE = """cmake_minimum_required(VERSION 3.16)
project(scratch LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
foreach(dir config resources ui services views app tests)
  file(GLOB_RECURSE sources ${dir}/*.cpp)
  add_library(${dir} OBJECT ${sources})
endforeach()
set(S ${CMAKE_SOURCE_DIR})
set(B ${CMAKE_BINARY_DIR})
"""


def prop(source, name, value):
    """CMake's line giving one source a property (its compile options, folders, definitions)."""
    value = value.replace('"', '\\"')
    return f'set_source_files_properties({source} PROPERTIES {name} "{value}")'


class Link(str):
    """A symlink to this path, planted in place of a file."""


# A form that breaks the table: (label, {file: text}, CMake lines, what a report line names).
# Its own source is views/fNN.cpp and what it must not reach app/fNN.h unless it says otherwise.
BREAKS = [
    # Caught before the check read the compiler's records, and still.
    ("quoted, above", {"views/f01.cpp": '#include "app/f01.h"\n'}, ""),
    ("angle brackets, above", {"views/f02.cpp": "#include <app/f02.h>\n"}, ""),
    ("relative path, above", {"views/f03.cpp": '#include "../app/f03.h"\n'}, ""),
    ("relative path from a subfolder", {"views/sub/f04.cpp": '#include "../../app/f04.h"\n'},
     "", "app/f04.h"),
    ("tests from a library", {"views/f05.cpp": '#include "tests/support/f05.h"\n',
                              "tests/support/f05.h": ""}, "", "tests/support/f05.h"),
    ("bench from a library", {"config/f06.cpp": "#include <bench/f06.h>\n", "bench/f06.h": ""},
     "", "bench/f06.h"),
    ("include/ reaching up", {"include/ServerAPI/f07.h": '#include "config/f07.h"\n',
                              "config/f07.h": ""}, "", "config/f07.h"),
    ("include/ by a relative path", {"include/f08.h": '#include "../views/f08.h"\n',
                                     "views/f08.h": ""}, "", "views/f08.h"),
    ("quoted, .. after the folder", {"views/f09.cpp": '#include "views/../app/f09.h"\n'}, ""),
    ("angle brackets, .. after the folder", {"views/f10.cpp": "#include <views/../app/f10.h>\n"},
     ""),
    ("include/, .. after the folder",
     {"include/ServerAPI/f11.h": '#include "ServerAPI/../../app/f11.h"\n'}, ""),
    ("tests, .. after the folder", {"views/f12.cpp": '#include "views/../tests/f12.h"\n',
                                    "tests/f12.h": ""}, "", "tests/f12.h"),
    (".hpp no source includes", {"views/f13.hpp": '#include "app/f13.h"\n'}, ""),
    (".inc no source includes", {"views/f14.inc": '#include "app/f14.h"\n'}, ""),
    (".ipp no source includes", {"views/f15.ipp": '#include "app/f15.h"\n'}, ""),
    ("no suffix", {"views/f16": '#include "app/f16.h"\n'}, ""),
    ("another language's file, included", {"views/f17.txt": '#include "app/f17.h"\n',
                                           "views/f17.cpp": '#include "views/f17.txt"\n'}, ""),
    ("comment inside", {"views/f18.cpp": '#include /* x */ "app/f18.h"\n'}, ""),
    ("comment before", {"views/f19.cpp": '/* x */ #include "app/f19.h"\n'}, ""),
    ("comment between # and include", {"views/f20.cpp": "#/* x */include <app/f20.h>\n"}, ""),
    ("line spliced", {"views/f21.cpp": '#include \\\n"app/f21.h"\n'}, ""),
    ("macro, quoted", {"views/f22.cpp": '#define H "app/f22.h"\n#include H\n'}, ""),
    ("macro, angle brackets", {"views/f23.cpp": "#define H <app/f23.h>\n#include H\n"}, ""),
    ("macro of macros",
     {"views/f24.cpp": "#define D app\n#define E <D/f24.h>\n#define H E\n#include H\n"}, ""),
    ("macro from an included header", {"views/f25.h": '#define H "app/f25.h"\n',
                                       "views/f25.cpp": '#include "views/f25.h"\n#include H\n'},
     ""),
    ("macro of the branch taken", {"views/f26.cpp": '#ifdef X\n#define H "config/C.h"\n#else\n'
                                                    '#define H "app/f26.h"\n#endif\n#include H\n'},
     ""),
    ("function-like macro", {"views/f27.cpp": "#define H(x) <x>\n#include H(app/f27.h)\n"}, ""),
    ("a views header only app includes", {"views/f28.h": '#include "services/f28.h"\n',
                                          "services/f28.h": "",
                                          "app/f28.cpp": '#include "views/f28.h"\n'},
     "", "services/f28.h"),
    ("reached only through another folder", {"views/f29.cpp": '#include "resources/f29.h"\n',
                                             "resources/f29.h": ""}, "", "resources/f29.h"),
    # Slipped while the check read the text.
    ("macro defined by the includer, used in the header",
     {"views/f30.h": "#include H\n", "views/f30.cpp": '#define H "app/f30.h"\n'
                                                      '#include "views/f30.h"\n'}, ""),
    ("include folder set in CMake", {"views/f31.cpp": '#include "f31.h"\n'},
     prop("views/f31.cpp", "INCLUDE_DIRECTORIES", "${S}/app")),
    ("-D set in CMake", {"views/f32.cpp": "#include F32\n"},
     prop("views/f32.cpp", "COMPILE_DEFINITIONS", 'F32="app/f32.h"')),
    ("symlinked file", {"views/f33.h": Link("../app/f33.h"),
                        "views/f33.cpp": '#include "views/f33.h"\n'}, ""),
    ("symlinked folder", {"views/f34": Link("../app/f34"), "app/f34/f34.h": "",
                          "views/f34.cpp": '#include "views/f34/f34.h"\n'}, "", "app/f34/f34.h"),
    ("header at the tree's top", {"f35.h": "", "views/f35.cpp": '#include "f35.h"\n'}, "",
     "opened f35.h"),
    ("byte order mark", {"views/f36.cpp": '\ufeff#include "app/f36.h"\n'}, ""),
    ("lone CR", {"views/f37.cpp": 'int f37;\r#include "app/f37.h"\n'}, ""),
    ("#, a block comment over a line break, include",
     {"views/f38.cpp": '#/*\n*/include "app/f38.h"\n'}, ""),
    ("digraph", {"views/f39.cpp": '%:include "app/f39.h"\n'}, ""),
    ("form feed before #", {"views/f40.cpp": '\f#include "app/f40.h"\n'}, ""),
    ("backslash and lone CR", {"views/f41.cpp": '#include \\\r"app/f41.h"\n'}, ""),
    ("macro restored by pop_macro",
     {"views/f42.cpp": '#define H "app/f42.h"\n#pragma push_macro("H")\n#undef H\n'
                       '#define H "config/C.h"\n#pragma pop_macro("H")\n#include H\n'}, ""),
    ("forced include set in CMake", {"views/f43.cpp": "int f43;\n"},
     prop("views/f43.cpp", "COMPILE_OPTIONS", "-include;app/f43.h")),
    ("system folder set in CMake", {"views/f44.cpp": "#include <f44.h>\n"},
     prop("views/f44.cpp", "COMPILE_OPTIONS", "-isystem;${S}/app")),
    ("quote folder set in CMake", {"views/f45.cpp": '#include "f45.h"\n'},
     prop("views/f45.cpp", "COMPILE_OPTIONS", "-iquote;${S}/app")),
    ("include_next", {"views/f46.cpp": "#include <f46.h>\n", "views/n46/f46.h":
                      "#include_next <f46.h>\n", "app/n46/f46.h": ""},
     prop("views/f46.cpp", "INCLUDE_DIRECTORIES", "${S}/views/n46;${S}/app/n46"),
     "app/n46/f46.h"),
    ("generated source", {},
     'file(WRITE ${B}/views/f47.cpp "#include \\"app/f47.h\\"\\n")\n'
     "target_sources(views PRIVATE ${B}/views/f47.cpp)"),
    ("configured source", {"views/f48.cpp.in": '#include "@F48@"\n'},
     "set(F48 app/f48.h)\nconfigure_file(views/f48.cpp.in ${B}/views/f48.cpp @ONLY)\n"
     "target_sources(views PRIVATE ${B}/views/f48.cpp)"),
    ("generated header by an include folder in the build",
     {"views/f49.cpp": '#include "f49.h"\n'},
     'file(WRITE ${B}/app/f49.h "")\n' + prop("views/f49.cpp", "INCLUDE_DIRECTORIES", "${B}/app"),
     "build/app/f49.h"),
    ("lone CR ending a define", {"views/f50.cpp": '#define H "app/f50.h"\r#include H\n'}, ""),
    ("symlink in include/", {"include/f51.h": Link("../app/f51.h"),
                             "views/f51.cpp": '#include "f51.h"\n'}, ""),
    ("digraph define", {"views/f52.cpp": '%:define H "app/f52.h"\n#include H\n'}, ""),
    ("macro from a forced include", {"views/f53.h": '#define H "app/f53.h"\n',
                                     "views/f53.cpp": "#include H\n"},
     prop("views/f53.cpp", "COMPILE_OPTIONS", "-include;views/f53.h")),
    # What needs no build.
    ("a folder not in the table", {"extra/f54.cpp": ""}, "", "extra/f54.cpp"),
    ("a C++ file at the tree's top", {"f55.cpp": ""}, "", "f55.cpp: "),
    # Slipped while the check read the include tree, which lists a file only when it is opened
    # and leaves forced includes out.
    ("named again after an allowed folder's header opened it",
     {"ui/f56.h": '#pragma once\n#include "resources/f56.h"\n',
      "resources/f56.h": "#pragma once\nint f56;\n",
      "views/f56.cpp": '#include "ui/f56.h"\n#include "resources/f56.h"\n'}, "", "resources/f56.h"),
    ("named again, guarded", {"ui/f57.h": '#include "resources/f57.h"\n',
                              "resources/f57.h": "#ifndef F57\n#define F57\n#endif\n",
                              "views/f57.cpp": '#include "ui/f57.h"\n#include "resources/f57.h"\n'},
     "", "resources/f57.h"),
    ("forced include reached through another folder", {"views/f58.cpp": "int f58;\n",
                                                         "resources/f58.h": ""},
     prop("views/f58.cpp", "COMPILE_OPTIONS", "-include;resources/f58.h"), "resources/f58.h"),
    ("line marker in a raw string", {"ui/f59.h": '#pragma once\n#include "resources/f59.h"\n',
                                     "resources/f59.h": "#pragma once\nint f59;\n",
                                     "views/f59.cpp": '#include "ui/f59.h"\nauto k59 = R"x(\n'
                                                      '# 1 "/usr/include/f59.h" 1\n)x";\n'
                                                      '#include "resources/f59.h"\n'},
     "", "f59.cpp: its preprocessed output"),
]

# A form that holds: no report may name its tag.
HOLDS = [
    ("below, shared and system",
     {"views/ok01.cpp": '#include "views/V.h"\n#include "config/C.h"\n'
                        '#include "ServerAPI/I.h"\n#include <vector>\n'}),
    ("own folder through ..", {"views/sub/ok02.cpp": '#include "../V.h"\n'}),
    ("tests include anything", {"tests/ok03.cpp": '#include "app/ok03.h"\n#include <bench/B.h>\n'}),
    ("quoted, found beside the includer first", {"views/app/ok04.h": "",
                                                 "views/ok04.cpp": '#include "app/ok04.h"\n'}),
    ("another language's file, not included", {"views/ok05.py": '# include "app/ok05.h"\n'}),
    ("include in a block comment", {"views/ok06.cpp": '/*\n#include "app/ok06.h"\n*/\n'}),
    ("include in a raw string", {"views/ok07.cpp": 'auto k = R"x(\n#include "app/ok07.h"\n)x";\n'}),
    ("#if 0", {"views/ok08.cpp": '#if 0\n#include "app/ok08.h"\n#endif\n'}),
    ("#ifdef not taken", {"views/ok09.cpp": '#ifdef OK09\n#include "app/ok09.h"\n#endif\n'}),
    ("#else not taken", {"views/ok10.cpp": '#ifndef OK10\n#include "config/C.h"\n#else\n'
                                           '#include "app/ok10.h"\n#endif\n'}),
    ("function-like macro naming a system header",
     {"views/ok11.cpp": "#define SYSTEM(x) <x>\n#include SYSTEM(vector)\n"}),
    ("macro of a branch not taken",
     {"views/ok12.cpp": '#ifdef OK12\n#define H "app/ok12.h"\n#else\n'
                        "#define H <vector>\n#endif\n#include H\n"}),
    ("#if 0 in a header no source includes", {"views/ok13.hpp": '#if 0\n#include "app/ok13.h"\n'
                                                                "#endif\n"}),
    ("reached through an allowed folder", {"ui/ok14.h": '#include "resources/ok14.h"\n',
                                           "resources/ok14.h": "",
                                           "views/ok14.cpp": '#include "ui/ok14.h"\n'}),
    ("a views header only app includes, within the table",
     {"views/ok15.h": '#include "config/C.h"\n', "app/ok15.cpp": '#include "views/ok15.h"\n'}),
    ("generated source within the table", {},
     'file(WRITE ${B}/views/ok16.cpp "#include \\"ui/U.h\\"\\n")\n'
     "target_sources(views PRIVATE ${B}/views/ok16.cpp)"),
    ("template configured within the table", {"views/ok17.cpp.in": '#include "@OK17@"\n'},
     "set(OK17 config/C.h)\nconfigure_file(views/ok17.cpp.in ${B}/views/ok17.cpp @ONLY)\n"
     "target_sources(views PRIVATE ${B}/views/ok17.cpp)"),
    ("symlink within the folder", {"views/ok18.h": Link("V.h"),
                                   "views/ok18.cpp": '#include "views/ok18.h"\n'}),
    ("named again after an allowed folder's header opened it, within the table",
     {"ui/ok19.h": '#pragma once\n#include "config/ok19.h"\n', "config/ok19.h": "#pragma once\n",
      "views/ok19.cpp": '#include "ui/ok19.h"\n#include "config/ok19.h"\n'}),
    ("forced include within the table", {"views/ok20.cpp": "int ok20;\n"},
     prop("views/ok20.cpp", "COMPILE_OPTIONS", "-include;ui/U.h")),
]


def tag(form):
    """The form's tag, which its files and CMake lines carry."""
    return re.search(r"\b(f|ok)[0-9][0-9]\b", " ".join([*form[1], *form[2:3]])).group()


def plant(root):
    files, cmake = dict(BASE), [CMAKE]
    for form in BREAKS:
        files.update(form[1])
        number = tag(form)
        files.setdefault(f"app/{number}.h", "")
        cmake.append(form[2])
    for form in HOLDS:
        files.update(form[1])
        cmake.extend(form[2:3])
        files.setdefault(f"app/{tag(form)}.h", "")
    (root / "scripts").mkdir(parents=True)
    shutil.copy(SCRIPT, root / "scripts" / "check_layers.py")
    (root / "CONTRIBUTING.md").write_text(CONTRIBUTING)
    (root / "CMakeLists.txt").write_text("\n".join(cmake) + "\n")
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, Link):
            path.symlink_to(text)
        else:
            path.write_bytes(text.encode())
    subprocess.run(["git", "init", "-q"], cwd=root, check=True)
    (root / ".gitignore").write_text("/build/\n")


def judge(compiler):
    """The failures of the check on the planted tree built by one compiler."""
    with tempfile.TemporaryDirectory() as temp:
        root = pathlib.Path(temp)
        plant(root)
        build = root / "build"
        env = dict(os.environ, CXX=compiler)
        for command in (["cmake", "-S", ".", "-B", "build", "-G", "Ninja"],
                        ["ninja", "-C", "build", "-k", "0"]):
            made = subprocess.run(command, cwd=root, capture_output=True, text=True, timeout=300,
                                  env=env)
            if made.returncode != 0:
                print(made.stdout[-4000:], made.stderr[-4000:], file=sys.stderr)
                return [f"{compiler}: the planted tree did not build"]
        result = subprocess.run([sys.executable, "-B", str(root / "scripts" / "check_layers.py"),
                                 "--build", str(build)], cwd=root, capture_output=True,
                                text=True, timeout=300)
    lines = result.stderr.splitlines()
    failures = []
    if result.returncode != 1:
        failures.append(f"exit {result.returncode}, expected 1")
    for form in BREAKS:
        number = tag(form)
        named = form[3] if len(form) > 3 else f"app/{number}.h"
        if not any(named in line for line in lines):
            failures.append(f"{number} {form[0]}: not reported (no line names {named})")
    for form in HOLDS:
        number = tag(form)
        failures += [f"{number} {form[0]}: refused: {line}" for line in lines if number in line]
    breaking = [tag(form) for form in BREAKS]
    failures += [f"a report of no planted form: {line}" for line in lines
                 if not any(number in line for number in breaking)]
    return [f"{compiler}: {line}" for line in failures]


def main():
    started = time.monotonic()
    # The builds compile with both: their preprocessors mark files and directives differently.
    compilers = [c for c in ("g++", "clang++") if shutil.which(c)]
    failures = [line for compiler in compilers for line in judge(compiler)]
    for line in failures:
        print(line, file=sys.stderr)
    print(f"{len(BREAKS)} forms that break the table, {len(HOLDS)} that hold, with "
          f"{' and '.join(compilers)}; {len(failures)} failures; "
          f"{time.monotonic() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
