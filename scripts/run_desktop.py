#!/usr/bin/env python3
"""Runs the desktop program against the stand-in measurement server (scripts/run.sh desktop).

    run_desktop.py BINARY [options of vexa-orvella]

Without -connect the program connects to the stand-in server. With $DISPLAY the program runs
there until its window is closed. Without it, a private Xvfb is started, the program runs for a
few seconds, a PNG screenshot of its window is saved and its path printed, and the program is
closed as a window manager closes it.
"""
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from fake_server_process import FakeServer  # noqa: E402
from screenshot import take_screenshot  # noqa: E402
from x11_client import X11  # noqa: E402
from xvfb import Xvfb  # noqa: E402

SCENARIO = os.path.join(ROOT, "tests", "support", "demo_scenario.json")
SHOW_SECONDS = 3


def run_headless(command, screenshot):
    with Xvfb() as server:
        program = subprocess.Popen(command, env=server.env(), stdin=subprocess.DEVNULL)
        try:
            with X11(server.display) as x:
                window = x.wait_for_window("vexa-orvella", timeout=60)
                time.sleep(SHOW_SECONDS)
                take_screenshot(server.display, screenshot, window)
                x.send_delete_window(window)
            status = program.wait(60)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
    print("Screenshot: " + screenshot)
    return status


def main(argv):
    binary, options = argv[0], argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        server = FakeServer(folder, None, ["--scenario", SCENARIO], time_limit=3600)
        try:
            if not any(o.startswith("-connect") for o in options):
                options = ["-connect:127.0.0.1:%d" % server.port] + options
                print("Stand-in measurement server on 127.0.0.1:%d" % server.port, file=sys.stderr)
            command = [binary] + options
            if os.environ.get("DISPLAY"):
                return subprocess.call(command)
            artifacts = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(binary))),
                                     "artifacts")
            os.makedirs(artifacts, exist_ok=True)
            return run_headless(command, os.path.join(artifacts, "vexa-orvella.png"))
        finally:
            server.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
