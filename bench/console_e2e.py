#!/usr/bin/env python3
"""End-to-end benchmark of the console client's sampled CSV export.

The fake measurement server (tests/support/fake_server.py) streams a fixed number of
pre-encoded sample batches over loopback as fast as the socket takes them, then closes the
connection. Two sessions of one server run in turn: a plain socket reader that only drains the
stream, then the release console client exporting every metric to a CSV file in sampled mode
(-fs). Reported: samples/s of both, the client's CPU seconds per million samples (the child's
rusage, start-up included) and the server's own sending rate.

Nothing may be lost: the server starts a session's stream only once it has accepted the
subscription, so the client receives every batch it was sent, and the export writes one row per
batch except the first two (the first activates the export, the first row after opening the file
is skipped by design). Batch k carries the value k + 1 in every column, so the rows must hold
exactly the values 3 .. N, in order, each row the same value in every column.

Builds nothing: give the release binary (scripts/run.sh builds it). Exit status 0 only when the
run is complete and nothing is lost; --min-rate adds a throughput requirement.
"""

import argparse
import itertools
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUPPORT = os.path.join(ROOT, "tests", "support")
sys.path.insert(0, SUPPORT)
import fake_server as wire  # noqa: E402  (the server's own encoders and constants)

DEFAULT_CLIENT = os.path.join(ROOT, "build", "release", "console", "vexa_console_client")
ROWS_SKIPPED = 2  # the activating batch and the first row after opening the file
PLAIN_READER_SESSION, CLIENT_SESSION = 1, 2


class BenchError(Exception):
    pass


def scenario(metric_count, batches):
    metrics = [{"uri": f"metric.bench.m{i}", "name": f"Metric {i}", "units": "", "group": ""}
               for i in range(metric_count)]
    return {
        # Generous: a client at 100 k samples/s still finishes.
        "time_limit": 60 + batches * metric_count / 100_000,
        "connections": 2,
        "after_handshake": ["metric_list", "applications", "current_application"],
        "actions": None,
        "metrics": metrics,
        # Streams start only for a subscription of every metric, and end the session after the
        # last batch: the client reads everything, then sees the server close.
        "samples": {"rate": 0, "count": batches, "start": "subscribed", "metrics": metric_count,
                    "close_at_end": True},
    }


def batch_bytes(metric_count):
    return wire.HEADER_BYTES + 8 + metric_count * (4 + wire.SAMPLE.size)


class Server:
    """The fake server as a child process; its log times mapped onto our monotonic clock."""

    def __init__(self, workdir, config):
        path = os.path.join(workdir, "scenario.json")
        with open(path, "w") as f:
            json.dump(config, f)
        self.log_path = os.path.join(workdir, "server.jsonl")
        self.process = subprocess.Popen(
            [sys.executable, "-B", os.path.join(SUPPORT, "fake_server.py"), "--scenario", path,
             "--log", self.log_path], stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        seen = time.monotonic()
        if not line.startswith("PORT "):
            self.close()
            raise BenchError(f"fake server did not start: {line!r}")
        self.port = int(line.split()[1])
        # The server logs "listening" right after printing its port.
        deadline = seen + 10
        while not (listening := [e for e in self.log() if e["event"] == "listening"]):
            if time.monotonic() > deadline:
                self.close()
                raise BenchError("fake server logged nothing")
            time.sleep(0.001)
        self.offset = seen - listening[0]["t"]

    def log(self):
        with open(self.log_path) as f:
            return [json.loads(line) for line in f]

    def events(self, session, name):
        return [e for e in self.log() if e.get("session") == session and e["event"] == name]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)
        self.process.stdout.close()


def read_frame(sock, pending):
    """One (code, payload) frame from the socket; pending holds bytes already read."""
    while True:
        if len(pending) >= wire.HEADER_BYTES:
            magic, code, _, length = wire.HEADER.unpack_from(pending)
            if magic != wire.MAGIC:
                raise BenchError(f"plain reader: frame with magic {magic:#x}")
            end = wire.HEADER_BYTES + length
            if len(pending) >= end:
                frame = (code, bytes(pending[wire.HEADER_BYTES:end]))
                del pending[:end]
                return frame
        chunk = sock.recv(1 << 16)
        if not chunk:
            raise BenchError("plain reader: connection closed before the stream")
        pending += chunk


def plain_reader(port, uris, expected_bytes):
    """Subscribes, then only counts the stream's bytes until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        sock.sendall(wire.EXPECTED_HELLO)
        pending = bytearray()
        while read_frame(sock, pending)[0] != wire.IRC_SERVERINFO:
            pass
        start = time.monotonic()
        sock.sendall(wire.frame(293, wire.counted(uris, wire.text)))
        while read_frame(sock, pending)[0] != 293:
            pass
        received = len(pending)
        buffer = bytearray(1 << 20)
        while True:
            n = sock.recv_into(buffer)
            if n == 0:
                break
            received += n
        seconds = time.monotonic() - start
    if received != expected_bytes:
        raise BenchError(f"plain reader: {received} stream bytes, {expected_bytes} sent")
    return seconds


def run_client(client, port, cfg, csv, stderr_path, timeout, empty_folder):
    """The client's exit time on our clock, its exit status and its rusage."""
    # The client looks for adb on PATH even for a TCP target, and polls it once found: an empty
    # PATH keeps the host's adb (and the adb server it would start) out of the run.
    environment = dict(os.environ, LC_ALL="C", PATH=empty_folder)  # "," and decimal points
    with open(stderr_path, "wb") as err:
        process = subprocess.Popen(
            [client, "-ip", "127.0.0.1", "-p", str(port), "-cfg", cfg, "-csv", csv, "-fs"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, env=environment)
    # wait4 blocks without a bound; the timer bounds it.
    killer = threading.Timer(timeout, process.kill)
    killer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        killer.cancel()
    ended = time.monotonic()
    process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    return ended, process.returncode, usage


def expected_values(streams):
    """The value of every row the export writes, in order.

    The client subscribes more than once while it starts; each accepted subscription restarts
    the stream at batch 0, and batch k carries the value k + 1.
    """
    values = (k + 1 for stream in streams for k in range(stream["batches"]))
    return itertools.islice(values, ROWS_SKIPPED, None)


def check_rows(csv, metric_count, streams):
    """Every batch sent, bar the first two, is one row in order; returns the row count."""
    expected = expected_values(streams)
    rows = 0
    with open(csv) as f:
        header = f.readline()
        names = header.rstrip("\n").split(",")
        if names[0] != "Timestamp (ns)" or len(names) != metric_count + 2:
            raise BenchError(f"unexpected header {header!r}")
        for number, line in enumerate(f, start=2):
            want = next(expected, None)
            cells = line.rstrip("\n").split(",")
            text = f"{want}.000000"
            if want is None or len(cells) != metric_count + 2 or \
                    any(value != text for value in cells[1:-1]):
                raise BenchError(f"row {number} of the CSV file reads {line.strip()!r}, expected "
                                 f"{text} in every column: batches lost, repeated or reordered")
            rows += 1
    missing = sum(1 for _ in expected)
    if missing:
        raise BenchError(f"the last {missing} batches sent have no row")
    return rows


def streams_of(server, session, metric_count):
    """The session's streams, each after a subscription of every metric and before the next."""
    streams = server.events(session, "stream_end")
    subscribed = server.events(session, "subscribed")
    if not streams:
        raise BenchError(f"session {session} has no stream")
    for entry in subscribed:
        if len(entry["uris"]) == metric_count and entry["batches_before"] != 0:
            raise BenchError(f"session {session}: {entry['batches_before']} batches sent "
                             "before the subscription was accepted")
    return streams


def run(args):
    if not os.access(args.client, os.X_OK):
        raise BenchError(f"no client binary at {args.client} (build it with scripts/run.sh -h)")
    m, n = args.metrics, args.batches
    samples = n * m
    with tempfile.TemporaryDirectory(prefix="vexa_e2e_") as workdir:
        server = Server(workdir, scenario(m, n))
        try:
            uris = [f"metric.bench.m{i}" for i in range(m)]
            reader_seconds = plain_reader(server.port, uris, n * batch_bytes(m))

            cfg = os.path.join(workdir, "metrics.cfg")
            with open(cfg, "w") as f:
                f.write("".join(uri + "\n" for uri in uris))
            csv = os.path.join(workdir, "export.csv")
            stderr_path = os.path.join(workdir, "client.stderr")
            empty_folder = os.path.join(workdir, "bin")
            os.mkdir(empty_folder)
            ended, status, usage = run_client(args.client, server.port, cfg, csv, stderr_path,
                                              args.timeout, empty_folder)
            with open(stderr_path, errors="replace") as f:
                client_err = f.read()
            # A server disconnect after attachment ends the client with "Exit." and status 1.
            if status != 1 or "Exit." not in client_err:
                raise BenchError(f"client ended with status {status}:\n{client_err}")

            streams = streams_of(server, CLIENT_SESSION, m)
            reader_streams = streams_of(server, PLAIN_READER_SESSION, m)
            if [e["batches"] for e in reader_streams] != [n] or streams[-1]["batches"] != n:
                raise BenchError("the server did not send every batch")
            start = server.events(CLIENT_SESSION, "stream_start")[-1]
            rows = check_rows(csv, m, streams)
        finally:
            server.close()

    # The last stream carries the run; the ones that the client's own later subscriptions cut
    # short last a millisecond or so.
    client_seconds = ended - (server.offset + start["t"])
    received = sum(stream["batches"] for stream in streams) * m
    cpu = usage.ru_utime + usage.ru_stime
    result = {
        "metrics": m, "batches": n, "samples": samples, "rows": rows,
        "streams": [stream["batches"] for stream in streams],
        "client_samples_per_s": samples / client_seconds,
        "client_cpu_s_per_1M_samples": cpu / received * 1e6,
        "client_cpu_user_s": usage.ru_utime, "client_cpu_system_s": usage.ru_stime,
        "client_max_rss_kib": usage.ru_maxrss,
        "plain_reader_samples_per_s": samples / reader_seconds,
        "server_send_samples_per_s": samples / max(streams[-1]["seconds"], 1e-6),
    }
    return result


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("client", nargs="?", default=DEFAULT_CLIENT,
                        help="console client binary (default: the release build)")
    parser.add_argument("--metrics", type=int, default=4, help="exported metrics (default 4)")
    parser.add_argument("--batches", type=int, default=1_000_000,
                        help="sample batches streamed, one sample per metric each")
    parser.add_argument("--timeout", type=float, default=120.0,
                        help="seconds after which the client is killed")
    parser.add_argument("--min-rate", type=float, default=0.0,
                        help="fail below this many samples/s end to end")
    parser.add_argument("--json", action="store_true", help="print the result as JSON")
    args = parser.parse_args(argv)
    if args.metrics < 1 or args.batches <= ROWS_SKIPPED:
        parser.error(f"need at least one metric and more than {ROWS_SKIPPED} batches")
    try:
        result = run(args)
    except BenchError as error:
        print(f"console_e2e: FAILED: {error}", file=sys.stderr)
        return 1
    if args.json:
        print(json.dumps(result, indent=1))
    else:
        print(f"{result['samples']:,} samples ({result['batches']:,} batches of "
              f"{result['metrics']} metrics), {result['rows']:,} CSV rows: nothing lost")
        print(f"console client   {result['client_samples_per_s'] / 1e6:6.2f} M samples/s, "
              f"{result['client_cpu_s_per_1M_samples']:.3f} CPU s per million samples "
              f"(user {result['client_cpu_user_s']:.2f} s, system "
              f"{result['client_cpu_system_s']:.2f} s, max RSS "
              f"{result['client_max_rss_kib'] / 1024:.0f} MiB)")
        print(f"plain reader     {result['plain_reader_samples_per_s'] / 1e6:6.2f} M samples/s")
        print(f"server sending   {result['server_send_samples_per_s'] / 1e6:6.2f} M samples/s "
              f"(to the client)")
    if result["client_samples_per_s"] < args.min_rate:
        print(f"console_e2e: FAILED: below {args.min_rate:,.0f} samples/s", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
