#!/usr/bin/env python3
"""What many metrics named at the start cost the desktop program before any sample arrives:
for each count, `-subscribe` with that many distinct URIs (four a chart, no server connected),
the seconds from the start to the mapped window and the peak resident memory of the run, which
ends with the close message once the window has shown. Under a private Xvfb.

Usage: orvella_subscribe.py BINARY [--counts 3000,10000] [--runs N]
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from orvella_harness import SEED_SETTINGS, SETTINGS_NAME, WM_CLASS  # noqa: E402
from x11_client import X11  # noqa: E402
from xvfb import Xvfb  # noqa: E402

TIME_LIMIT = 300  # seconds one run may take


def subscribe_option(count):
    charts = []
    for first in range(0, count, 4):
        charts.append("+".join("m%d" % i for i in range(first, min(first + 4, count))))
    return "-subscribe:" + ";".join(charts)


def one_run(binary, display_env, count):
    home = tempfile.mkdtemp(prefix="orvella-subscribe-")
    try:
        os.makedirs(os.path.join(home, os.path.dirname(SETTINGS_NAME)))
        with open(os.path.join(home, SETTINGS_NAME), "w") as f:
            f.write(SEED_SETTINGS)
        env = dict(display_env, HOME=home, LANG="C.UTF-8")
        start = time.monotonic()
        process = subprocess.Popen([binary, "-disable-usage", subscribe_option(count)], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        with X11(env["DISPLAY"]) as x:
            deadline = start + TIME_LIMIT
            window = None
            while window is None:
                if process.poll() is not None:
                    raise RuntimeError("the program ended before its window showed")
                if time.monotonic() > deadline:
                    process.kill()
                    raise RuntimeError("no window within %d s" % TIME_LIMIT)
                found = [w for w in x.find_windows(WM_CLASS) if x.viewable(w)]
                window = found[0] if found else None
                if window is None:
                    time.sleep(0.02)
            shown = time.monotonic() - start
            x.send_delete_window(window)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = status
        return shown, usage.ru_maxrss / 1024.0
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--counts", default="3000,10000")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    with Xvfb() as xvfb:
        env = xvfb.env(os.environ)
        for count in (int(c) for c in args.counts.split(",")):
            for run in range(args.runs):
                shown, rss = one_run(args.binary, env, count)
                print("%6d metrics: window after %6.2f s, peak RSS %8.1f MiB" % (count, shown, rss),
                      flush=True)


if __name__ == "__main__":
    main()
