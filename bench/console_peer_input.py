#!/usr/bin/env python3
"""What large inputs from a server cost the console client.

The stand-in server (tests/support/fake_server.py, with its brief log) serves the console
client, which runs without -cfg: its built-in script subscribes to every public metric and
exports them as CSV to a file, for -ct seconds. No samples are streamed.

  subscriptions: the server lists --metrics public metrics. Reported per count: the subscription
    messages (code 293) the client sent and their bytes, the seconds from the metric list's write
    to the first and to the last of them.
  long-text: the server sends one text of --text-mib MiB, as a message (code 307) or as the
    application's name (code 304).

Reported for every run as well: the run's wall time against its -ct, the client's exit status
and peak RSS, and the load average. Builds nothing: give the client binary (the benchmark
tree's by default).
  python3 bench/console_peer_input.py subscriptions [client] [--metrics 10000,100000] [--ct 10]
  python3 bench/console_peer_input.py long-text [client] [--text-mib 25] [--ct 20]
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUPPORT = os.path.join(ROOT, "tests", "support")
sys.path.insert(0, SUPPORT)
from fake_server_process import FakeServer  # noqa: E402

DEFAULT_CLIENT = os.path.join(ROOT, "build", "bench", "console", "vexa_console_client")


def scenario(metric_count, application="Bench", message=None):
    metrics = [{"uri": "metric.bench.m%d" % i, "name": "Metric %d" % i, "units": "",
                "group": "", "public": True} for i in range(metric_count)]
    after = ["metric_list", "applications", "current_application"]
    if message is not None:
        after.append({"code": 307, "level": 0, "text": message})
    return {
        "metrics": metrics,
        "applications": [{"id": 7, "pid": 100, "name": application, "category": "Games"}],
        "current_application": {"id": 7, "pid": 100},
        "actions": None,
        "after_handshake": after,
        # A stream would need more URIs than there are: none starts.
        "samples": {"rate": 1, "metrics": metric_count + 1},
    }


def run_client(client, served, collect_seconds, limit):
    """Runs the client against a server of the scenario; (wall seconds, exit status or a text,
    rusage, server events, the last line of standard error)."""
    folder = tempfile.mkdtemp(prefix="vexa-peer-input-bench-")
    try:
        home, path = os.path.join(folder, "home"), os.path.join(folder, "bin")
        os.makedirs(home)
        os.makedirs(path)
        # The fake adb (no devices) is the only program the client finds.
        for name in ("adb", "fake_adb.py", "scenario_file.py"):
            shutil.copy(os.path.join(SUPPORT, name), path)
        server = FakeServer(folder, served, ["--brief-log"],
                            time_limit=limit + 60, start_limit=120)
        try:
            command = [client, "-ip", "127.0.0.1", "-p", str(server.port),
                       "-csv", os.path.join(folder, "out.csv"), "-ct", str(collect_seconds)]
            env = {"HOME": home, "PATH": path, "LC_ALL": "C"}
            started = time.monotonic()
            with open(os.path.join(folder, "client.err"), "wb") as err:
                process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err,
                                           stdin=subprocess.DEVNULL, env=env)
                status, rusage = None, None
                while time.monotonic() - started < limit:
                    pid, wait_status, rusage = os.wait4(process.pid, os.WNOHANG)
                    if pid:
                        status = os.waitstatus_to_exitcode(wait_status)
                        break
                    time.sleep(0.05)
                wall = time.monotonic() - started
                if status is None:
                    process.kill()
                    _, wait_status, rusage = os.wait4(process.pid, 0)
            process.returncode = status  # reaped by wait4 above: not to be waited for again
            events = server.events()
        finally:
            server.close()
        with open(os.path.join(folder, "client.err"), encoding="utf-8", errors="replace") as f:
            tail = f.read()[-300:]
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    last = tail.strip().splitlines()[-1:] if tail.strip() else []
    return wall, status if status is not None else "killed at %d s" % limit, rusage, events, last


def common(result, wall, status, rusage, last):
    result.update({"wall_s": round(wall, 2), "status": status,
                   "peak_rss_mib": round(rusage.ru_maxrss / 1024, 1) if rusage else None,
                   "load": os.getloadavg(), "stderr_tail": last})
    return result


def subscriptions(client, metric_count, collect_seconds, limit):
    wall, status, rusage, events, last = run_client(client, scenario(metric_count),
                                                    collect_seconds, limit)
    sent = [e for e in events if e["event"] == "sent"]
    # The handshake is one write, the metric list's sequence the next.
    listed_at = sent[1]["t"] if len(sent) > 1 else None
    subscriptions = [e for e in events if e["event"] == "message" and e["code"] == 293]
    result = {
        "metrics": metric_count,
        "ct": collect_seconds,
        "subscription_messages": len(subscriptions),
        "subscription_bytes": sum(e["bytes"] for e in subscriptions),
        "largest_list": max((e.get("count", 0) for e in subscriptions), default=0),
        "first_after_list_s": None,
        "last_after_list_s": None,
    }
    if listed_at is not None and subscriptions:
        result["first_after_list_s"] = round(subscriptions[0]["t"] - listed_at, 3)
        result["last_after_list_s"] = round(subscriptions[-1]["t"] - listed_at, 3)
    return common(result, wall, status, rusage, last)


def long_text(client, kind, mib, collect_seconds, limit):
    text = "x" * (mib << 20)
    served = scenario(3, message=text) if kind == "message" else scenario(3, application=text)
    wall, status, rusage, _, last = run_client(client, served, collect_seconds, limit)
    return common({"text": kind, "mib": mib, "ct": collect_seconds}, wall, status, rusage, last)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=("subscriptions", "long-text"))
    parser.add_argument("client", nargs="?", default=DEFAULT_CLIENT)
    parser.add_argument("--metrics", default="10000,100000",
                        help="subscriptions: comma-separated metric counts, one run each")
    parser.add_argument("--text-mib", type=int, default=25, help="long-text: the text's MiB")
    parser.add_argument("--ct", type=int, default=10, help="the client's -ct seconds")
    parser.add_argument("--limit", type=int, default=300,
                        help="seconds after which a run is killed and reported so")
    args = parser.parse_args()
    if not os.path.exists(args.client):
        sys.exit("no client binary at %s (build the benchmark tree)" % args.client)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    client = os.path.abspath(args.client)
    if args.what == "subscriptions":
        runs = [lambda c=int(c): subscriptions(client, c, args.ct, args.limit)
                for c in args.metrics.split(",")]
    else:
        runs = [lambda k=k: long_text(client, k, args.text_mib, args.ct, args.limit)
                for k in ("message", "name")]
    for run in runs:
        print(json.dumps(run()), flush=True)


if __name__ == "__main__":
    main()
