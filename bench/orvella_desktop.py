#!/usr/bin/env python3
"""Figures of the desktop program under a private Xvfb (Mesa's software GL), in three runs each:

- start to first swapped frame: desktop_startup_bench in a fresh process each time (in-process,
  from the entry to the first swap, wall and main-thread CPU time; of it the window and GL
  context) plus the process's own start, timed from outside as a run that ends at its first X
  call (no display);
- CPU while connected to nothing at max_fps 30, over CPU_SECONDS after the start (with the share
  of Mesa's llvmpipe rasteriser threads, which a hardware driver does not have);
- CPU while the window is fully obscured (a screen-sized window on top), over CPU_SECONDS;
- resident memory (VmRSS) two seconds after the window showed.

Usage: orvella_desktop.py BUILD_DIR (a Release build with -DVEXA_BUILD_BENCH=ON) [--runs N]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from orvella_harness import SEED_SETTINGS  # noqa: E402
from x11_client import X11  # noqa: E402
from xvfb import Xvfb  # noqa: E402

CPU_SECONDS = int(os.environ.get("CPU_SECONDS", "10"))


def cpu_seconds(pid):
    """Run time of all the process's threads and of Mesa's llvmpipe rasteriser threads among
    them, in seconds from the scheduler (the tick-based utime and stime miss or overcount short
    bursts such as a wake-up every 100 ms)."""
    total = driver = 0
    folder = "/proc/%d/task" % pid
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "schedstat")) as f:
                ns = int(f.read().split()[0])
            with open(os.path.join(folder, task, "comm")) as f:
                name = f.read()
        except FileNotFoundError:  # a thread that just ended
            continue
        total += ns
        if name.startswith("llvmpipe"):
            driver += ns
    return total / 1e9, driver / 1e9


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_share(pid, seconds):
    """Percent of one core over the interval: the whole process, and llvmpipe's share of it."""
    (total, driver), start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    (total_after, driver_after), elapsed = cpu_seconds(pid), time.monotonic() - start
    return (round((total_after - total) / elapsed * 100, 2),
            round((driver_after - driver) / elapsed * 100, 2))


def one_run(binary, display):
    with tempfile.TemporaryDirectory() as home:
        os.makedirs(os.path.join(home, "VEXA"))
        with open(os.path.join(home, "VEXA", ".VexaOrvella.cfg"), "w") as f:
            f.write(SEED_SETTINGS)
        env = dict(os.environ, HOME=home, DISPLAY=display, LANG="C.UTF-8",
                   PATH="/usr/bin:/bin")  # no adb here: the device manager finds none
        program = subprocess.Popen([binary, "-disable-usage"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            with X11(display) as x:
                window = x.wait_for_window("vexa-orvella", timeout=60)
                time.sleep(2)
                rss = rss_kib(program.pid)
                idle = cpu_share(program.pid, CPU_SECONDS)
                cover = x.cover_screen()
                time.sleep(0.5)
                obscured = cpu_share(program.pid, CPU_SECONDS)
                x.destroy_window(cover)
                x.send_delete_window(window)
            status = program.wait(60)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        return {"idle_cpu_percent (all, llvmpipe)": idle,
                "obscured_cpu_percent (all, llvmpipe)": obscured,
                "rss_mib": round(rss / 1024, 1), "status": status}


def process_start_ms(binary, runs):
    """A run that ends at its first X call: exec, dynamic loading and static set-up."""
    times = []
    env = dict(os.environ, DISPLAY=":65000", HOME=tempfile.gettempdir())
    for _ in range(runs + 1):
        start = time.monotonic()
        subprocess.run([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.monotonic() - start) * 1000)
    return times[1:]


def cold_ms(bench, name, server):
    out = subprocess.run([bench, "--benchmark_filter=" + name, "--benchmark_repetitions=1",
                          "--benchmark_format=json"], env=server.env(), check=True,
                         capture_output=True, text=True).stdout
    result = json.loads(out)["benchmarks"][0]
    return "%.0f/%.0f" % (result["real_time"], result["cpu_time"])


def main(argv):
    build = argv[0]
    runs = int(argv[argv.index("--runs") + 1]) if "--runs" in argv else 3
    binary = os.path.join(build, "app", "vexa-orvella")
    bench = os.path.join(build, "bench", "desktop_startup_bench")
    with Xvfb() as server:
        print("process start (exec to first X call), ms:",
              ["%.1f" % t for t in process_start_ms(binary, runs)])
        # One repetition per process: a later one in the same process finds the GL driver and
        # fontconfig already loaded, which no real start does.
        for name in ("BM_WindowAndContext", "BM_StartToFirstFrame"):
            print(name, "ms (wall/main thread's CPU):",
                  [cold_ms(bench, name, server) for _ in range(runs)])
        for i in range(runs):
            print("run %d:" % (i + 1), one_run(binary, server.display))


if __name__ == "__main__":
    main(sys.argv[1:])
