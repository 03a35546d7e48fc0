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

- CPU and frame rate while connected to nothing with the default settings (max_fps 0: paced to
  the display's refresh rate where the swap does not wait for it, as on Xvfb);
- frame rates while connected to a fake server streaming 1 kHz (and 10 kHz) series into charts
  (LAYOUTS), with `max_fps` high enough not to limit: the program's swaps counted by the
  preloaded gl_frame_recorder, which also keeps one of the program's frames; gl_frame_replay then
  replays that frame's GL calls on the same X server, and the program's rate is reported as a
  share of the replay's (the pace its own GL calls allow); and the heap-resize (brk) calls per
  frame in the steady state, counted with strace over a few seconds.

Usage: orvella_desktop.py BUILD_DIR (a Release build with -DVEXA_BUILD_BENCH=ON) [--runs N]
                          [--only start|idle|charts] [--layouts NAME,...]
"""
import contextlib
import json
import os
import re
import shutil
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


@contextlib.contextmanager
def running(program):
    """The started program for the block; then it is waited for (60 s at most; the block ends
    it), or killed."""
    try:
        yield program
        program.wait(60)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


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
        with running(program), X11(display) as x:
            window = x.wait_for_window("vexa-orvella", timeout=60)
            time.sleep(2)
            rss = rss_kib(program.pid)
            idle = cpu_share(program.pid, CPU_SECONDS)
            cover = x.cover_screen()
            time.sleep(0.5)
            obscured = cpu_share(program.pid, CPU_SECONDS)
            x.destroy_window(cover)
            x.send_delete_window(window)
        status = program.returncode
        return {"idle_cpu_percent (all, llvmpipe)": idle,
                "obscured_cpu_percent (all, llvmpipe)": obscured,
                "rss_mib": round(rss / 1024, 1), "status": status}


# name, charts, series per chart, samples per second per series, window width and height, and
# the distinct metrics the charts' series take in turn (None: every series a metric of its own)
LAYOUTS = [
    ("16x4@1kHz 800x600", 16, 4, 1000, 800, 600, None),
    ("16x4@1kHz 1280x1024", 16, 4, 1000, 1280, 1024, None),
    ("4x4@1kHz 800x600", 4, 4, 1000, 800, 600, None),
    ("1x4@1kHz 800x600", 1, 4, 1000, 800, 600, None),
    ("1x4@10kHz 800x600", 1, 4, 10000, 800, 600, None),
    # Saved presets of thousands of charts, a few of them in view.
    ("1x1 of 16@1kHz 800x600", 1, 1, 1000, 800, 600, 16),
    ("4000x1 of 16@1kHz 800x600", 4000, 1, 1000, 800, 600, 16),
    ("10000x1 of 16@1kHz 800x600", 10000, 1, 1000, 800, 600, 16),
]
WARM_UP = float(os.environ.get("WARM_UP", "22"))  # the 1280-pixel plot fills in ~20 s at 60 px/s
MEASURE = float(os.environ.get("MEASURE", "8"))
BRK_SECONDS = 3
REPLAY_SECONDS = 5
# Charts slide at 60 pixels a second; values wander so that each pixel column spans a range.
VALUES = [round(50 + 30 * ((i * 37) % 101) / 101 - 15 * ((i * 11) % 7) / 7, 3) for i in range(997)]


def program_env(home, display, stats=None, frame=None, frame_after=None, build=None):
    env = dict(os.environ, HOME=home, DISPLAY=display, LANG="C.UTF-8",
               PATH="/usr/bin:/bin")  # no adb here: the device manager finds none
    if stats:
        env["LD_PRELOAD"] = os.path.join(build, "bench", "libgl_frame_recorder.so")
        env["VEXA_GL_STATS"] = stats
    if frame:
        env["VEXA_GL_FRAME"] = frame
        env["VEXA_GL_FRAME_AFTER"] = str(frame_after)
    return env


def swap_stats(path):
    """(seconds, swaps) lines the recorder wrote."""
    try:
        with open(path) as f:
            return [tuple(float(v) for v in line.split()) for line in f if line.count(" ") == 1]
    except FileNotFoundError:
        return []


def swaps_at(path, t, started):
    """The swap count at the first line at or after t (seconds from the program's start, which
    was at `started` on this process's monotonic clock)."""
    deadline = started + t + 60
    while True:
        for seconds, swaps in swap_stats(path):
            if seconds >= t:
                return seconds, swaps
        if time.monotonic() > deadline:
            raise RuntimeError("no frames counted after %.1f s" % t)
        time.sleep(0.1)


def frame_rate(path, begin, end, started):
    (t0, n0), (t1, n1) = swaps_at(path, begin, started), swaps_at(path, end, started)
    return (n1 - n0) / (t1 - t0) if t1 > t0 else 0.0


def brk_calls(pid, seconds):
    """Heap-resize calls of the whole process over the interval, from the kernel's tracepoint
    (perf), else from strace (which slows the program while it counts)."""
    if shutil.which("perf"):
        result = subprocess.run(["perf", "stat", "-x", ",", "-e", "syscalls:sys_enter_brk",
                                 "-p", str(pid), "--", "sleep", str(seconds)],
                                capture_output=True, text=True)
        for line in result.stderr.splitlines():
            if "sys_enter_brk" in line and line.split(",")[0].isdigit():
                return int(line.split(",")[0])
    result = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-f", "-c",
                             "-e", "trace=brk", "-p", str(pid)], capture_output=True, text=True)
    match = re.search(r"\s(\d+)\s+(?:\d+\s+)?brk$", result.stderr, re.M)
    return int(match.group(1)) if match else 0


def chart_settings(charts, series, distinct):
    rows = []
    for c in range(charts):
        metrics = ", ".join('{ name = "Series %d", uri = "metric.bench.%d" }' % (m % distinct,
                                                                                 m % distinct)
                            for m in range(c * series, (c + 1) * series))
        rows.append("      { %s },\n" % metrics)
    return ("max_fps = 1000\nsoftware_update = {\n  enabled = false,\n}\n"
            "presets = {\n  tcp = {\n    charts = {\n" + "".join(rows) + "    },\n  },\n}\n")


def chart_scenario(metrics, rate):
    batches = 100  # per second, each with rate / 100 consecutive samples of every metric
    return {
        "time_limit": 600,
        "metrics": [{"uri": "metric.bench.%d" % m, "name": "Series %d" % m, "units": "ms",
                     "group": "Bench"} for m in range(metrics)],
        "samples": {"rate": batches, "per_metric": rate // batches, "metrics": metrics,
                    "time_step_ns": 1_000_000_000 // rate, "values": VALUES},
    }


def chart_run(build, server_display, layout, folder):
    name, charts, series, rate, width, height, distinct = layout
    distinct = distinct or charts * series
    binary = os.path.join(build, "app", "vexa-orvella")
    replay = os.path.join(build, "bench", "gl_frame_replay")
    home = os.path.join(folder, "home")
    os.makedirs(os.path.join(home, "VEXA"))
    with open(os.path.join(home, "VEXA", ".VexaOrvella.cfg"), "w") as f:
        f.write(chart_settings(charts, series, distinct))
    server = FakeServer(folder, chart_scenario(distinct, rate), time_limit=600)
    stats, frame = os.path.join(folder, "swaps.txt"), os.path.join(folder, "frame.glf")
    record_at = WARM_UP + MEASURE + BRK_SECONDS + 1
    env = program_env(home, server_display, stats, frame, record_at, build)
    started = time.monotonic()
    program = subprocess.Popen([binary, "-disable-usage", "-connect:127.0.0.1:%d" % server.port],
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        with running(program), X11(server_display) as x:
            window = x.wait_for_window("vexa-orvella", timeout=60)
            if (width, height) != (800, 600):
                subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                               env=dict(os.environ, DISPLAY=server_display), check=True)
            fps = frame_rate(stats, WARM_UP, WARM_UP + MEASURE, started)
            t0, n0 = swaps_at(stats, WARM_UP + MEASURE, started)
            brk = brk_calls(program.pid, BRK_SECONDS)
            t1, n1 = swaps_at(stats, t0 + BRK_SECONDS, started)
            deadline = time.monotonic() + 60
            while not os.path.exists(frame) and time.monotonic() < deadline:
                time.sleep(0.2)
            time.sleep(0.5)  # the file is written whole at the swap that ends the frame
            x.send_delete_window(window)
    finally:
        server.close()
    result = subprocess.run([replay, frame, str(REPLAY_SECONDS)], env=dict(
        os.environ, DISPLAY=server_display), capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("replay failed: " + result.stderr)
    replay_fps = float(result.stdout.split()[-1])
    return {"layout": name, "program_fps": round(fps, 1), "replay_fps": round(replay_fps, 1),
            "ratio": round(fps / replay_fps, 2), "frame_ms": round(1000 / fps, 1) if fps else None,
            "brk_per_frame": round(brk / max(1, n1 - n0), 2)}


def default_settings_run(build, display):
    """Connected to nothing with no max_fps in the settings: CPU and frame rate."""
    binary = os.path.join(build, "app", "vexa-orvella")
    with tempfile.TemporaryDirectory() as home:
        os.makedirs(os.path.join(home, "VEXA"))
        with open(os.path.join(home, "VEXA", ".VexaOrvella.cfg"), "w") as f:
            f.write("software_update = {\n  enabled = false,\n}\n")
        stats = os.path.join(home, "swaps.txt")
        started = time.monotonic()
        program = subprocess.Popen([binary, "-disable-usage"],
                                   env=program_env(home, display, stats, build=build),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        with running(program), X11(display) as x:
            window = x.wait_for_window("vexa-orvella", timeout=60)
            time.sleep(2)
            t0, n0 = swaps_at(stats, time.monotonic() - started, started)
            idle = cpu_share(program.pid, CPU_SECONDS)
            t1, n1 = swaps_at(stats, t0 + CPU_SECONDS, started)
            x.send_delete_window(window)
        return {"default_settings_cpu_percent (all, llvmpipe)": idle,
                "frames_per_second": round((n1 - n0) / (t1 - t0), 1)}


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
    only = argv[argv.index("--only") + 1] if "--only" in argv else None
    names = argv[argv.index("--layouts") + 1].split(",") if "--layouts" in argv else None
    binary = os.path.join(build, "app", "vexa-orvella")
    bench = os.path.join(build, "bench", "desktop_startup_bench")
    with Xvfb() as server:
        if only in (None, "start"):
            print("process start (exec to first X call), ms:",
                  ["%.1f" % t for t in process_start_ms(binary, runs)])
            # One repetition per process: a later one in the same process finds the GL driver
            # and fontconfig already loaded, which no real start does.
            for name in ("BM_WindowAndContext", "BM_StartToFirstFrame"):
                print(name, "ms (wall/main thread's CPU):",
                      [cold_ms(bench, name, server) for _ in range(runs)])
        if only in (None, "idle"):
            for i in range(runs):
                print("run %d:" % (i + 1), one_run(binary, server.display), flush=True)
                print("run %d, default settings:" % (i + 1),
                      default_settings_run(build, server.display), flush=True)
        if only in (None, "charts"):
            for i in range(runs):
                for layout in LAYOUTS:
                    if names and layout[0] not in names:
                        continue
                    with tempfile.TemporaryDirectory() as folder:
                        print("run %d:" % (i + 1), chart_run(build, server.display, layout, folder),
                              flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
