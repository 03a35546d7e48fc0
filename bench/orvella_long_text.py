#!/usr/bin/env python3
"""What one long text from a server costs the desktop program, under a private Xvfb.

The program connects to the stand-in server (tests/support/fake_server.py), which, 3 s after
the handshake, sends one text of --text-mib MiB: as a message (code 307, shown on the status bar
and in the console) or as the name of a second application (code 304, laid out in the
application list). 25 s later the program's peak resident memory (VmHWM), the longest gap
between two of its swapped frames (counted by the preloaded gl_frame_recorder of the benchmark
tree, which notes at most four swaps a second: gaps shorter than 0.25 s do not show), and the
time from the window manager's close message to its exit are reported, with the load average.

Builds nothing: a Release tree with the benchmarks (see the README) gives the program and the
recorder.
  python3 bench/orvella_long_text.py BUILD_DIR [--binary PROGRAM] [--text-mib 25]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from fake_server_process import FakeServer  # noqa: E402
from orvella_harness import SEED_SETTINGS  # noqa: E402
from x11_client import X11  # noqa: E402
from xvfb import Xvfb  # noqa: E402


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return None


def scenario(kind, mib):
    """The server's scenario: the long text 3 s after the handshake, as kind says."""
    text = "x" * (mib << 20)
    apps = [{"id": 1, "pid": 4242, "name": "System View", "category": "System"}]
    after = ["metric_list", "applications", "current_application", {"sleep": 3}]
    if kind == "message":
        after.append({"code": 307, "level": 0, "text": text})
    else:
        after.append({"code": 304, "applications": apps + [
            {"id": 2, "pid": 4343, "name": text, "category": "Games"}]})
    return {"time_limit": 120, "applications": apps, "after_handshake": after}


def frame_gaps(stats):
    """The seconds between the recorder's lines, each at a swap (none from a program that died
    before its first)."""
    if not os.path.exists(stats):
        return []
    with open(stats) as f:
        times = [float(line.split()[0]) for line in f if line.count(" ") == 1]
    return [b - a for a, b in zip(times, times[1:])]


def run(build, binary, kind, mib):
    with tempfile.TemporaryDirectory() as folder, Xvfb() as xvfb:
        home = os.path.join(folder, "home")
        os.makedirs(os.path.join(home, "VEXA"))
        with open(os.path.join(home, "VEXA", ".VexaOrvella.cfg"), "w") as f:
            f.write(SEED_SETTINGS)
        server = FakeServer(folder, scenario(kind, mib), time_limit=120)
        stats = os.path.join(folder, "stats")
        env = dict(os.environ, HOME=home, DISPLAY=xvfb.display, LANG="C.UTF-8",
                   PATH="/usr/bin:/bin",  # no adb here: the device manager finds none
                   LD_PRELOAD=os.path.join(build, "bench", "libgl_frame_recorder.so"),
                   VEXA_GL_STATS=stats)
        program = subprocess.Popen(
            [binary, "-disable-usage", "-connect:127.0.0.1:%d" % server.port], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            with X11(xvfb.display) as x:
                window = x.wait_for_window("vexa-orvella", timeout=60)
                time.sleep(25)
                peak = peak_rss_mib(program.pid)
                gaps = frame_gaps(stats)
                closing = time.monotonic()
                x.send_delete_window(window)
                status = program.wait(120)
                close = time.monotonic() - closing
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            server.close()
    # A program that died early has no peak left to read: its exit status tells why.
    return {"binary": binary, "text": kind, "mib": mib,
            "peak_rss_mib": round(peak, 1) if peak is not None else None,
            "longest_frame_gap_s": round(max(gaps), 2) if gaps else None,
            "close_s": round(close, 2), "status": status, "load": os.getloadavg()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the Release tree with the benchmarks")
    parser.add_argument("--binary", help="the program (default: the tree's)")
    parser.add_argument("--text-mib", type=int, default=25)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    binary = os.path.abspath(args.binary or os.path.join(build, "app", "vexa-orvella"))
    for kind in ("message", "name"):
        print(json.dumps(run(build, binary, kind, args.text_mib)), flush=True)


if __name__ == "__main__":
    main()
