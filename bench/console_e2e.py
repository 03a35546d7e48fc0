#!/usr/bin/env python3
"""End-to-end benchmark of the console client's sampled CSV export.

The replay server (bench/ReplayServer.cpp) records a few sample batches from the fake
measurement server (tests/support/fake_server.py) once, then streams a fixed number of batches
over loopback as fast as the socket takes them and closes the connection: first to a plain
socket reader that only drains the stream, then to the console client exporting every metric
to a CSV file in sampled mode (-fs). A batch holds --per-metric samples of each of --metrics
metrics. Reported: samples/s of both and their ratio, the client's CPU seconds per million
samples (its rusage, start-up included), its peak RSS, its heap allocations per message (when
the allocation counter is built: start-up included), and the rows/s of a loop that only writes
and flushes the same rows (bench/RowWriter.cpp), the floor of an export that flushes every row.

The client runs with the fake adb (tests/support/adb, no devices) as the only program on PATH,
so no adb of the host ever starts.

Nothing may be lost: the server starts a session's stream only once it has accepted the
subscription, so the client receives every batch it was sent, and the export writes one row per
batch except the first two (the first activates the export, the first row after opening the file
is skipped by design). Sample j of a metric in batch k carries the value k * per_metric + j + 1,
and a row holds the first sample of each column in its batch, so the rows must hold exactly the
values k * per_metric + 1 for k = 2 .. N - 1, in order, each row the same value in every column.

Builds nothing: give the binaries of the benchmark tree (see the README). Exit status 0 only
when the run is complete and nothing is lost; --min-rate adds a throughput requirement.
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

BENCH_TREE = os.path.join(ROOT, "build", "bench")
DEFAULT_CLIENT = os.path.join(BENCH_TREE, "console", "vexa_console_client")
DEFAULT_REPLAY = os.path.join(BENCH_TREE, "bench", "replay_server")
ALLOCATION_COUNTER = "libvexa_allocation_counter.so"  # next to the replay server, when built
ROW_WRITER = "row_writer"  # likewise
ROWS_SKIPPED = 2  # the activating batch and the first row after opening the file
RECORDED_BATCHES = 4  # what the replay server learns the stream from
PLAIN_READER_SESSION, CLIENT_SESSION = 1, 2


class BenchError(Exception):
    pass


def recording_scenario(metric_count, per_metric):
    metrics = [{"uri": f"metric.bench.m{i}", "name": f"Metric {i}", "units": "", "group": ""}
               for i in range(metric_count)]
    return {
        "time_limit": 60,
        "connections": 1,
        "after_handshake": ["metric_list", "applications", "current_application"],
        "actions": None,
        "metrics": metrics,
        # Streams start only for a subscription of every metric, and end the session after the
        # last batch.
        "samples": {"rate": 0, "count": RECORDED_BATCHES, "start": "subscribed",
                    "metrics": metric_count, "per_metric": per_metric, "close_at_end": True},
    }


def batch_bytes(metric_count, per_metric):
    return wire.HEADER_BYTES + 8 + metric_count * per_metric * (4 + wire.SAMPLE.size)


def start_with_port(command, workdir, name):
    """A child that prints "PORT <n>" first; returns (process, port)."""
    with open(os.path.join(workdir, name + ".stderr"), "wb") as err:
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=err)
    line = process.stdout.readline().decode()
    if not line.startswith("PORT "):
        stop(process)
        with open(os.path.join(workdir, name + ".stderr"), errors="replace") as f:
            raise BenchError(f"{name} did not start: {line!r} {f.read()}")
    return process, int(line.split()[1])


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait(10)
    process.stdout.close()


class ReplayServer:
    """The fake server records once; the replay server serves the two sessions."""

    def __init__(self, binary, workdir, args):
        path = os.path.join(workdir, "scenario.json")
        with open(path, "w") as f:
            json.dump(recording_scenario(args.metrics, args.per_metric), f)
        fake, fake_port = start_with_port(
            [sys.executable, "-B", os.path.join(SUPPORT, "fake_server.py"), "--scenario", path,
             "--log", os.path.join(workdir, "fake_server.jsonl")], workdir, "fake_server")
        self.log_path = os.path.join(workdir, "replay.jsonl")
        try:
            # Generous: a client at 100 k samples/s still finishes.
            limit = 60 + args.batches * args.metrics * args.per_metric / 100_000
            self.process, self.port = start_with_port(
                [binary, "--record-from", str(fake_port), "--batches", str(args.batches),
                 "--connections", "2", "--time-limit", str(limit), "--log", self.log_path],
                workdir, "replay_server")
        finally:
            stop(fake)

    def log(self):
        with open(self.log_path) as f:
            return [json.loads(line) for line in f]

    def events(self, session, name):
        return [e for e in self.log() if e.get("session") == session and e["event"] == name]

    def close(self):
        stop(self.process)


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
        ended = time.monotonic()
    if received != expected_bytes:
        raise BenchError(f"plain reader: {received} stream bytes, {expected_bytes} sent")
    return ended


def client_environment(workdir, counter):
    """The fake adb with no device first and alone on PATH; the allocation counter if any."""
    adb_scenario = os.path.join(workdir, "adb.json")
    with open(adb_scenario, "w") as f:
        json.dump({"devices": []}, f)
    environment = dict(os.environ, LC_ALL="C",  # "," and decimal points
                       PATH=SUPPORT, FAKE_ADB_SCENARIO=adb_scenario,
                       FAKE_ADB_LOG=os.path.join(workdir, "adb.log"))
    if counter:
        environment["LD_PRELOAD"] = counter
        environment["VEXA_ALLOCATION_LOG"] = os.path.join(workdir, "allocations.txt")
    return environment


def run_client(client, port, cfg, csv, stderr_path, timeout, environment):
    """The client's exit time on our clock, its exit status and its rusage."""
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
    return process.pid, ended, process.returncode, usage


def client_allocations(workdir, pid):
    path = os.path.join(workdir, "allocations.txt")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        counts = dict(line.split() for line in f)
    return int(counts[str(pid)]) if str(pid) in counts else None


def expected_values(streams, per_metric):
    """The value of every row the export writes, in order.

    The client subscribes more than once while it starts; each accepted subscription restarts
    the stream at batch 0.
    """
    values = (k * per_metric + 1 for stream in streams for k in range(stream["batches"]))
    return itertools.islice(values, ROWS_SKIPPED, None)


def check_rows(csv, metric_count, streams, per_metric):
    """Every batch sent, bar the first two, is one row in order; returns the row count."""
    expected = expected_values(streams, per_metric)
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


def streams_of(server, session):
    streams = server.events(session, "stream_end")
    if not streams:
        raise BenchError(f"session {session} has no stream")
    return streams


def write_and_flush_rate(row_writer, csv, workdir):
    """Rows per second of a loop that only writes and flushes the client's rows."""
    if not os.access(row_writer, os.X_OK):
        return None
    out = subprocess.run([row_writer, csv, os.path.join(workdir, "rows.csv")],
                         capture_output=True, text=True, timeout=600, check=True).stdout.split()
    return int(out[0]) / max(float(out[2]), 1e-9)


def run(args):
    for binary in (args.client, args.replay_server):
        if not os.access(binary, os.X_OK):
            raise BenchError(f"no binary at {binary} (build the benchmark tree, see the README)")
    tools = os.path.dirname(args.replay_server)
    counter = os.path.join(tools, ALLOCATION_COUNTER)
    counter = counter if os.path.exists(counter) and not args.no_allocation_count else None
    m, n, pm = args.metrics, args.batches, args.per_metric
    samples = n * m * pm
    with tempfile.TemporaryDirectory(prefix="vexa_e2e_") as workdir:
        server = ReplayServer(args.replay_server, workdir, args)
        try:
            uris = [f"metric.bench.m{i}" for i in range(m)]
            reader_ended = plain_reader(server.port, uris, n * batch_bytes(m, pm))
            reader_start = server.events(PLAIN_READER_SESSION, "stream_start")[-1]["t"]
            reader_seconds = reader_ended - reader_start

            cfg = os.path.join(workdir, "metrics.cfg")
            with open(cfg, "w") as f:
                f.write("".join(uri + "\n" for uri in uris))
            csv = os.path.join(workdir, "export.csv")
            stderr_path = os.path.join(workdir, "client.stderr")
            pid, ended, status, usage = run_client(
                args.client, server.port, cfg, csv, stderr_path, args.timeout,
                client_environment(workdir, counter))
            with open(stderr_path, errors="replace") as f:
                client_err = f.read()
            # A server disconnect after attachment ends the client with "Exit." and status 1.
            if status != 1 or "Exit." not in client_err:
                raise BenchError(f"client ended with status {status}:\n{client_err}")

            streams = streams_of(server, CLIENT_SESSION)
            reader_streams = streams_of(server, PLAIN_READER_SESSION)
            if [e["batches"] for e in reader_streams] != [n] or streams[-1]["batches"] != n:
                raise BenchError("the server did not send every batch")
            start = server.events(CLIENT_SESSION, "stream_start")[-1]["t"]
            rows = check_rows(csv, m, streams, pm)
            allocations = client_allocations(workdir, pid)
            row_rate = write_and_flush_rate(os.path.join(tools, ROW_WRITER), csv, workdir)
        finally:
            server.close()

    # The last stream carries the run; the ones that the client's own later subscriptions cut
    # short last a millisecond or so.
    client_seconds = ended - start
    received = sum(stream["batches"] for stream in streams)
    cpu = usage.ru_utime + usage.ru_stime
    result = {
        "metrics": m, "per_metric": pm, "batches": n, "samples": samples, "rows": rows,
        "streams": [stream["batches"] for stream in streams],
        "client_samples_per_s": samples / client_seconds,
        "client_rows_per_s": rows / client_seconds,
        "client_cpu_s_per_1M_samples": cpu / (received * m * pm) * 1e6,
        "client_cpu_user_s": usage.ru_utime, "client_cpu_system_s": usage.ru_stime,
        "client_max_rss_kib": usage.ru_maxrss,
        "client_allocations_per_message": None if allocations is None else allocations / received,
        "plain_reader_samples_per_s": samples / reader_seconds,
        "write_and_flush_rows_per_s": row_rate,
    }
    result["client_to_reader"] = result["client_samples_per_s"] / \
        result["plain_reader_samples_per_s"]
    result["client_to_write_and_flush"] = None if row_rate is None else \
        result["client_rows_per_s"] / row_rate
    return result


def report(result):
    print(f"{result['samples']:,} samples ({result['batches']:,} batches of "
          f"{result['metrics']} metrics x {result['per_metric']}), {result['rows']:,} CSV rows: "
          "nothing lost")
    allocations = result["client_allocations_per_message"]
    print(f"console client   {result['client_samples_per_s'] / 1e6:6.2f} M samples/s "
          f"({result['client_rows_per_s'] / 1e3:,.0f} k rows/s), "
          f"{result['client_cpu_s_per_1M_samples']:.3f} CPU s per million samples "
          f"(user {result['client_cpu_user_s']:.2f} s, system "
          f"{result['client_cpu_system_s']:.2f} s), max RSS "
          f"{result['client_max_rss_kib'] / 1024:.0f} MiB, " +
          ("allocations not counted" if allocations is None else
           f"{allocations:.3f} heap allocations per message (start-up included)"))
    print(f"plain reader     {result['plain_reader_samples_per_s'] / 1e6:6.2f} M samples/s; "
          f"client/reader {result['client_to_reader']:.2f}")
    if result["write_and_flush_rows_per_s"] is not None:
        print(f"write and flush  {result['write_and_flush_rows_per_s'] / 1e3:6.0f} k rows/s; "
              f"client/write-and-flush {result['client_to_write_and_flush']:.2f}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("client", nargs="?", default=DEFAULT_CLIENT,
                        help="console client binary (default: the benchmark tree's)")
    parser.add_argument("--replay-server", default=DEFAULT_REPLAY,
                        help="replay server binary (default: the benchmark tree's)")
    parser.add_argument("--metrics", type=int, default=4, help="exported metrics (default 4)")
    parser.add_argument("--per-metric", type=int, default=1,
                        help="samples per metric in one batch (default 1)")
    parser.add_argument("--batches", type=int, default=None,
                        help="sample batches streamed (default 1,000,000, or 40 M samples' "
                             "worth for batches of more than 16 samples)")
    parser.add_argument("--timeout", type=float, default=120.0,
                        help="seconds after which the client is killed")
    parser.add_argument("--min-rate", type=float, default=0.0,
                        help="fail below this many samples/s end to end")
    parser.add_argument("--no-allocation-count", action="store_true",
                        help="run the client without the allocation counter")
    parser.add_argument("--json", action="store_true", help="print the result as JSON")
    args = parser.parse_args(argv)
    if args.batches is None:
        per_batch = args.metrics * args.per_metric
        args.batches = 1_000_000 if per_batch <= 16 else max(1000, 40_000_000 // per_batch)
    if args.metrics < 1 or args.per_metric < 1 or args.batches <= ROWS_SKIPPED:
        parser.error(f"need at least one metric and sample, and more than {ROWS_SKIPPED} batches")
    try:
        result = run(args)
    except BenchError as error:
        print(f"console_e2e: FAILED: {error}", file=sys.stderr)
        return 1
    if args.json:
        print(json.dumps(result, indent=1))
    else:
        report(result)
    if result["client_samples_per_s"] < args.min_rate:
        print(f"console_e2e: FAILED: below {args.min_rate:,.0f} samples/s", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
