#!/usr/bin/env python3
"""Checks every include of the tree's libraries against the layer table of CONTRIBUTING.md.

The table lists each folder with the folders it may include; `include/` and the folder's own
files are always allowed, and `include/` itself includes nothing but `include/`. Tests,
benchmarks and fuzz targets may include anything; no library includes them. An include is judged
by the file the compiler would open (the including file's folder first for the quoted form, then
the tree's root and `include/`, paths through `..` normalised), or, for a file not there yet, by
the folder its normalised name starts with. Comments and line splices count as the compiler
counts them, and `#include MACRO` is expanded with the object-like macros the file and the tree's
headers it includes define (every branch's definition; an include through a function-like macro
of the tree is reported, as this check doesn't follow one). Every file of a library folder is read whatever its name (binaries
and the other languages' scripts aside, unless something includes them), whether or not git
tracks it yet (ignored files aside). Prints one line per include that breaks the table and exits
1 when there is any.
"""
import bisect
import collections
import itertools
import os
import pathlib
import re
import subprocess
import sys

ROW = re.compile(r"^\s*\|\s*`([^`/]+)/`\s*\|(.*)\|\s*$")
FREE = {"tests", "bench", "fuzz"}  # may include anything; nothing includes them
# C and C++ by name: a folder outside the table holding one of these is reported.
CXX = {".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tpp", ".tcc", ".def",
       ".c", ".cc", ".cpp", ".cxx", ".c++"}
# Other languages' files in a library folder, read only when an include reaches them.
OTHER = {".py", ".lua", ".cmake", ".txt", ".md", ".sh", ".json", ".xml", ".yml", ".yaml"}

SPLICE = re.compile(r"\\\r?\n")
# What decides where comments are: header names, raw strings, strings, characters, numbers
# with digit separators (no character quotes) and the comments themselves. Each form starts with
# a character of its own, which keeps the scan fast.
LEXEME = re.compile(r"""
    \#[ \t]*(?:include_next|include|import)[ \t]*<[^>\n]*>
  | R"(?P<delim>[^()\\ \t\n]{0,16})\(.*?\)(?P=delim)"
  | "(?:[^"\\\n]|\\.)*"?
  | '(?:[^'\\\n]|\\.)*'?
  | [0-9][\w.]*'[\w.']*
  | (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
""", re.S | re.X)
DIRECTIVE = re.compile(r"^[ \t]*#[ \t]*(include_next|include|import|define|undef)\b[ \t]*(.*)$",
                       re.M)
DEFINE = re.compile(r"([A-Za-z_]\w*)(\()?\s*(.*)", re.S)
HEADER = re.compile(r'"([^"\n]*)"|<([^>\n]*)>')
NAME = re.compile(r"[A-Za-z_]\w*")
UNKNOWN = object()  # an include through a macro of the tree that yields no header name


def read_table(contributing):
    """Returns {folder: set of folders it may include} from the table's rows."""
    table = {}
    for line in contributing.splitlines():
        row = ROW.match(line)
        if row:
            table[row.group(1)] = set(re.findall(r"`([^`/]+)/`", row.group(2)))
    return table


def suffix(name):
    """The file's language suffix: `X.cpp.in` is C++ as `X.cpp` is."""
    path = pathlib.PurePath(name)
    return pathlib.PurePath(path.stem).suffix if path.suffix == ".in" else path.suffix


def strip_comments(text):
    """The text with comments and raw strings' insides blanked, keeping every line where it was."""
    def blank(lexeme):
        if lexeme.group("comment") is not None:
            return "\n" * lexeme.group().count("\n") + " "
        if lexeme.group("delim") is not None:
            return "\n" * lexeme.group().count("\n") + '""'
        return lexeme.group()
    return LEXEME.sub(blank, text)


def directives(data):
    """(kind, line, rest) of each include, define and undef in the file's bytes, in order."""
    text = data.decode(errors="replace")
    splices = []  # the line of the spliced text that each splice joined to the next
    pieces = []
    position = lines = 0
    for join in SPLICE.finditer(text):
        pieces.append(text[position:join.start()])
        lines += text.count("\n", position, join.start())
        splices.append(lines + 1)
        position = join.end()
    pieces.append(text[position:])
    text = strip_comments("".join(pieces))
    found = []
    line, counted = 1, 0
    for directive in DIRECTIVE.finditer(text):
        line += text.count("\n", counted, directive.start())
        counted = directive.start()
        joined = bisect.bisect_left(splices, line)
        found.append((directive.group(1), line + joined, directive.group(2).strip()))
    return found


class Checker:
    def __init__(self, root, table):
        self.root = str(root)
        self.include = os.path.join(self.root, "include")
        self.table = table
        self.folders = set(table) | FREE | {"include"}
        self.files = {}     # normalised path: whether it is a file
        self.parsed = {}    # tree path: its directives, None when it is no text
        self.processed = {}  # tree path: (macros it leaves defined, its includes judged)

    def is_file(self, path):
        if path not in self.files:
            self.files[path] = os.path.isfile(path)
        return self.files[path]

    def relative(self, path):
        """The tree path of an absolute normalised path, None outside the tree."""
        if path.startswith(self.root + os.sep):
            return path[len(self.root) + 1:].replace(os.sep, "/")
        return None

    def resolve(self, source, quoted, included):
        """(tree path of the file the compiler opens or None, the folder the include lands in)."""
        bases = [self.root, self.include]
        if quoted:
            bases.insert(0, os.path.dirname(os.path.join(self.root, source)))
        for base in bases:
            candidate = os.path.normpath(os.path.join(base, included))
            if self.is_file(candidate):
                landed = self.relative(candidate)
                if landed is None or "/" not in landed:
                    return None, None  # outside the tree, or a file at its top
                return landed, landed.split("/", 1)[0]
        # Not there (yet): a generated file or a system header, unless its name says otherwise.
        name = os.path.normpath(included)
        if name.startswith(".."):
            landed = self.relative(os.path.normpath(os.path.join(bases[0], included)))
            return None, landed.split("/", 1)[0] if landed and "/" in landed else None
        first = name.split("/", 1)[0]
        return None, first if "/" in name and first in self.folders else None

    def parse(self, path):
        if path not in self.parsed:
            try:
                with open(os.path.join(self.root, path), "rb") as file:
                    data = file.read()
            except OSError:
                data = b"\0"
            self.parsed[path] = None if b"\0" in data else directives(data)
        return self.parsed[path]

    def expand(self, operand, macros, depth=0):
        """The header names ((quoted, name)) an include's operand can stand for; UNKNOWN for a
        macro of the tree that gives none. A macro the tree doesn't define comes from a system
        header or the build and names no file of the tree."""
        header = HEADER.match(operand)
        if header:
            if header.group(1) is not None:
                return [(True, header.group(1))]
            return [(False, header.group(2))]
        name = NAME.match(operand)
        if not name or depth > 16:
            return [UNKNOWN]
        if name.group() not in macros:
            return []
        results = []
        for body in macros[name.group()]:
            if body is None:  # function-like
                results.append(UNKNOWN)
                continue
            for result in self.expand((body + " " + operand[name.end():]).strip(), macros,
                                      depth + 1):
                if depth == 0 and result is not UNKNOWN and not result[0]:
                    # Tokens between angle brackets from a macro are macros themselves.
                    results.extend((False, text) for text in self.substitute(result[1], macros))
                else:
                    results.append(result)
        return results

    @staticmethod
    def substitute(text, macros):
        parts = NAME.split(text)
        names = NAME.findall(text)
        choices = [[n] if n not in macros or None in macros[n] else list(macros[n]) for n in names]
        for chosen in itertools.islice(itertools.product(*choices), 64):
            yield "".join(p + c for p, c in zip(parts, chosen + ("",))).replace(" ", "")

    def process(self, path):
        """The macros the file leaves defined, and (line, operand, [(included, target path,
        folder) or UNKNOWN]) for each of its includes."""
        if path in self.processed:
            return self.processed[path]
        self.processed[path] = ({}, [])  # an include cycle sees no macros
        macros, includes = {}, []
        for kind, line, rest in self.parse(path) or []:
            if kind == "define":
                define = DEFINE.match(rest)
                if define:
                    body = None if define.group(2) else define.group(3).strip()
                    alternatives = macros.get(define.group(1), ())
                    if body not in alternatives:  # each branch of a conditional may define it
                        macros[define.group(1)] = alternatives + (body,)
            elif kind == "undef":
                macros.pop(rest.split(" ", 1)[0], None)
            else:
                judged = []
                for result in self.expand(rest, macros):
                    if result is UNKNOWN:
                        judged.append(UNKNOWN)
                        continue
                    target, folder = self.resolve(path, *result)
                    judged.append((result[1], target, folder))
                    if target is not None:
                        for name, bodies in self.process(target)[0].items():
                            merged = macros.get(name, ())
                            macros[name] = merged + tuple(b for b in bodies if b not in merged)
                includes.append((line, rest, judged))
        self.processed[path] = (macros, includes)
        return self.processed[path]

    def violations(self, files):
        queue = collections.deque(sorted(files))
        judged = set(queue)
        while queue:
            name = queue.popleft()
            own = name.split("/", 1)[0]
            if own in FREE or "/" not in name:
                continue
            if own != "include" and own not in self.table:
                if suffix(name) in CXX:
                    yield f"{name}: {own}/ is not in the layer table of CONTRIBUTING.md"
                continue
            allowed = set() if own == "include" else self.table[own]
            for number, operand, results in self.process(name)[1]:
                for result in results:
                    if result is UNKNOWN:
                        yield (f"{name}:{number}: {own}/ includes {operand} (a macro that names "
                               "no header this check can follow)")
                        continue
                    included, target, folder = result
                    if target is not None and target not in judged:
                        judged.add(target)  # compiled where it is included: read it too
                        queue.append(target)
                    if folder in (None, "include", own) or folder in allowed:
                        continue
                    if own == "include":
                        yield (f"{name}:{number}: include/ includes {included} (it holds shared "
                               "interfaces only)")
                    else:
                        yield (f"{name}:{number}: {own}/ includes {included} ({folder}/ is not "
                               "below it)")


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
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=root, check=True, capture_output=True, text=True)
    files = set()
    for name in listed.stdout.split("\0"):
        own = name.split("/", 1)[0]
        if own in table or own == "include":
            if suffix(name) not in OTHER:
                files.add(name)
        elif suffix(name) in CXX:
            files.add(name)
    checker = Checker(root, table)
    found = list(checker.violations(f for f in files if os.path.isfile(os.path.join(root, f))))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
