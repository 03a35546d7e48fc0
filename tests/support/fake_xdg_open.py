"""The fake desktop URL opener, run as `xdg-open` (its wrapper in this folder).

Appends its arguments (without the program name) as one JSON array per line to the file named by
FAKE_XDG_OPEN_LOG, or writes that line to standard output when the variable is unset, and ends
with status 0 (FAKE_XDG_OPEN_EXIT sets another). Opens nothing.
"""
import json
import os
import sys


def main(argv):
    line = json.dumps(argv) + "\n"
    log = os.environ.get("FAKE_XDG_OPEN_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write(line)
    else:
        sys.stdout.write(line)
    return int(os.environ.get("FAKE_XDG_OPEN_EXIT", "0"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
