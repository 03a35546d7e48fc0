#!/usr/bin/env python3
"""Self-test of the fake measurement server: it must speak the documented bytes.

Expected frames are written out here from the protocol's tables, not built with
the server's own encoders, so that an encoding slip there shows up.
"""

import json
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import port_process

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_server.py")
HELLO = bytes.fromhex("42564558500000001401") + bytes(54)


def header(code, length=0, magic=b"FSCR"):
    return magic + struct.pack("<III", code, 0, length)


def msg(code, payload=b""):
    return header(code, len(payload)) + payload


def f_u32(value):
    return struct.pack("<II", 4, value)


def f_bytes(data):
    return struct.pack("<I", len(data)) + data


def sample(value, minimum, maximum, time_ns, index):
    return struct.pack("<I", 36) + struct.pack("<ddd", value, minimum, maximum) + \
        struct.pack("<QI", time_ns, index)


class FakeServer:
    """One server process; ended and waited for on close, always."""

    def __init__(self, scenario=None, args=()):
        self.dir = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.dir.name, "log.jsonl")
        command = [sys.executable, "-B", SERVER, "--log", self.log_path]
        if scenario is not None:
            path = os.path.join(self.dir.name, "scenario.json")
            with open(path, "w") as f:
                json.dump(dict({"time_limit": 10}, **scenario), f)
            command += ["--scenario", path]
        else:
            command += ["--time-limit", "10"]
        try:
            self.process, self.port = port_process.start(command + list(args))
        except AssertionError:
            self.dir.cleanup()
            raise

    def connect(self, hello=HELLO):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        if hello:
            sock.sendall(hello)
        return sock

    def log(self):
        with open(self.log_path) as f:
            return [json.loads(line) for line in f]

    def wait_for_log(self, predicate, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            entries = [e for e in self.log() if predicate(e)]
            if entries:
                return entries
            time.sleep(0.02)
        raise AssertionError("log entry not seen in time")

    def close(self):
        port_process.stop(self.process)
        self.dir.cleanup()


def read_until_closed(sock, timeout=5.0):
    data = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ready, _, _ = select.select([sock], [], [], end - time.monotonic())
        if not ready:
            break
        chunk = sock.recv(1 << 16)
        if not chunk:
            return data
        data += chunk
    raise AssertionError(f"connection not closed in time; got {data.hex()}")


def read_frames(sock, count, timeout=5.0):
    """Reads exactly count frames as (code, payload) pairs."""
    data, frames = b"", []
    end = time.monotonic() + timeout
    while len(frames) < count:
        while len(data) >= 16:
            magic, code, _, length = struct.unpack_from("<4sIII", data)
            assert magic == b"FSCR", data.hex()
            if len(data) < 16 + length:
                break
            frames.append((code, data[16:16 + length]))
            data = data[16 + length:]
        if len(frames) >= count:
            break
        ready, _, _ = select.select([sock], [], [], max(0.0, end - time.monotonic()))
        chunk = sock.recv(1 << 16) if ready else b""
        if not chunk:
            raise AssertionError(f"{len(frames)} of {count} frames before the end")
        data += chunk
    return frames


class FakeServerTest(unittest.TestCase):
    def server(self, scenario=None, args=()):
        server = FakeServer(scenario, args)
        self.addCleanup(server.close)
        return server

    def test_handshake_then_offer_is_byte_exact(self):
        server = self.server({
            "metrics": [{"uri": "m.a", "name": "A", "units": "ms", "group": "", "public": True,
                         "value1": 5, "value2": 0x01020304, "sets": [3]}],
            "metric_sets": [{"id": 3, "name": "Basic"}],
            "applications": [{"id": 7, "pid": 1234, "name": "Game", "category": "Games"}],
            "current_application": {"id": 7, "pid": 1234},
            "actions": None, "disconnect_after": 0.2,
        })
        sock = server.connect()
        self.addCleanup(sock.close)
        record = (b"m.a" + bytes(253) + b"A" + bytes(383) + b"ms" + bytes(30) + bytes(136)
                  + struct.pack("<II", 1, 5) + b"\0" + struct.pack("<I", 0x01020304) + bytes(128))
        self.assertEqual(len(record), 949)
        metric_list = (f_u32(1) + f_bytes(record) + f_u32(1) + f_u32(3)
                       + f_u32(1) + f_u32(3) + f_bytes(b"Basic"))
        app_list = f_u32(1) + f_u32(7) + f_u32(1234) + f_bytes(b"Game") + f_bytes(b"Games")
        expected = (header(0) + header(290) + msg(291, metric_list) + msg(304, app_list)
                    + msg(305, f_u32(7) + f_u32(1234)))
        self.assertEqual(read_until_closed(sock).hex(), expected.hex())
        hello = server.wait_for_log(lambda e: e["event"] == "hello")[0]
        self.assertEqual((hello["hex"], hello["valid"]), (HELLO.hex(), True))
        # One write for the handshake, one for the rest; each logged once it has been made.
        sent = [e["bytes"] for e in server.log() if e["event"] == "sent"]
        self.assertEqual(sent, [32, len(expected) - 32])

    def test_sample_batches_are_byte_exact(self):
        expected = msg(298, f_u32(2) + sample(1.5, 1.5, 1.5, 5_000_000_000, 0)
                       + sample(1.5, 1.5, 1.5, 5_000_000_000, 1)) + \
            msg(298, f_u32(2) + sample(2.5, 2.5, 2.5, 5_001_000_000, 0)
                + sample(2.5, 2.5, 2.5, 5_001_000_000, 1))
        server = self.server({
            "after_handshake": [], "disconnect_after": 0.5,
            "samples": {"start": "handshake", "rate": 100, "count": 2, "values": [1.5, 2.5],
                        "time_start_ns": 5_000_000_000, "time_step_ns": 1_000_000,
                        "metrics": 2},
        })
        sock = server.connect()
        self.addCleanup(sock.close)
        self.assertEqual(read_until_closed(sock).hex(), (header(0) + header(290) + expected).hex())

    def test_fast_stream_is_byte_exact_across_chunks(self):
        # Two metrics, two samples each per batch, three batches in chunks of two.
        expected = b""
        for batch in range(3):
            body = f_u32(4)
            for j in range(2):
                tick = batch * 2 + j
                for index in range(2):
                    value = float(tick + 1)
                    body += sample(value, value, value, 1_000_000_000 + tick * 1000, index)
            expected += msg(298, body)
        server = self.server({
            "after_handshake": [], "disconnect_after": 0.5,
            "samples": {"start": "handshake", "rate": 0, "count": 3, "per_metric": 2,
                        "metrics": 2, "time_step_ns": 1000, "chunk_batches": 2},
        })
        sock = server.connect()
        self.addCleanup(sock.close)
        self.assertEqual(read_until_closed(sock).hex(), (header(0) + header(290) + expected).hex())
        end = server.wait_for_log(lambda e: e["event"] == "stream_end")[0]
        self.assertEqual((end["batches"], end["samples"]), (3, 12))

    def test_stream_waits_for_a_full_subscription_and_closes_after_the_last_batch(self):
        server = self.server({
            "after_handshake": [], "actions": None,
            "samples": {"rate": 0, "count": 2, "metrics": 2, "close_at_end": True},
        })
        sock = server.connect()
        self.addCleanup(sock.close)
        read_frames(sock, 2)
        uris = [b"metric.dx.fps", b"metric.cpu.load"]
        sock.sendall(msg(293, f_u32(1) + f_bytes(uris[0])))
        self.assertEqual(read_frames(sock, 1), [(293, f_u32(1) + f_bytes(uris[0]))])
        sock.sendall(msg(293, f_u32(2) + b"".join(f_bytes(u) for u in uris)))
        batches = b"".join(
            msg(298, f_u32(2) + sample(k + 1, k + 1, k + 1, 1_000_000_000 + k * 1_000_000, 0)
                + sample(k + 1, k + 1, k + 1, 1_000_000_000 + k * 1_000_000, 1))
            for k in range(2))
        self.assertEqual(read_until_closed(sock).hex(),
                         (msg(293, f_u32(2) + b"".join(f_bytes(u) for u in uris)) + batches).hex())
        closed = server.wait_for_log(lambda e: e["event"] == "closed")[0]
        self.assertEqual(closed["reason"], "samples sent")
        events = [(e["event"], len(e.get("uris", [])), e.get("batches_before", e.get("batches")))
                  for e in server.log() if e["event"] in ("subscribed", "stream_start",
                                                          "stream_end")]
        self.assertEqual(events, [("subscribed", 1, 0), ("stream_start", 2, None),
                                  ("subscribed", 2, 0), ("stream_end", 0, 2)])

    def test_subscription_to_a_running_stream_logs_the_batches_sent_before(self):
        server = self.server({"after_handshake": ["metric_list"], "actions": None,
                              "samples": {"start": "handshake", "rate": 1000, "metrics": 1}})
        sock = server.connect()
        self.addCleanup(sock.close)
        read_frames(sock, 6)  # 0, 290, the metric list, then batches
        sock.sendall(msg(293, f_u32(1) + f_bytes(b"metric.dx.fps")))
        entry = server.wait_for_log(lambda e: e["event"] == "subscribed")[0]
        self.assertGreaterEqual(entry["batches_before"], 3)

    def test_answers_and_records_client_messages(self):
        server = self.server({"actions": None, "current_application": None,
                              "samples": {"rate": 1000, "count": 1}})
        sock = server.connect()
        self.addCleanup(sock.close)
        self.assertEqual([code for code, _ in read_frames(sock, 4)], [0, 290, 291, 304])
        uris = [b"metric.dx.fps", b"unknown", b"metric.dx.frame_number"]
        sock.sendall(msg(305, f_u32(2) + f_u32(4343))
                     + msg(309, struct.pack("<IHH", 4, 1, 0))
                     + msg(292, struct.pack("<III", 8, 1000, 20000))
                     + msg(293, f_u32(3) + b"".join(f_bytes(u) for u in uris)))
        frames = read_frames(sock, 4)
        self.assertEqual(frames[0], (305, f_u32(2) + f_u32(4343)))
        self.assertEqual(frames[1], (292, b""))
        self.assertEqual(frames[2], (293, f_u32(2) + f_bytes(uris[0]) + f_bytes(uris[2])))
        self.assertEqual(frames[3], (298, f_u32(2) + sample(1, 1, 1, 1_000_000_000, 0)
                                     + sample(1, 1, 1, 1_000_000_000, 1)))
        entries = server.wait_for_log(lambda e: e["event"] == "message" and e["code"] == 293)
        self.assertEqual(entries[0]["fields"], {"uris": [u.decode() for u in uris]})
        decoded = {e["code"]: e.get("fields") for e in server.log() if e["event"] == "message"}
        self.assertEqual(decoded[305], {"id": 2, "pid": 4343})
        self.assertEqual(decoded[309], {"stdout": 1, "stderr": 0})
        self.assertEqual(decoded[292], {"tag": 1000, "interval": 20000})

    def test_brief_log_counts_uris_instead_of_listing_them(self):
        server = self.server({"actions": None, "current_application": None},
                             args=["--brief-log"])
        sock = server.connect()
        self.addCleanup(sock.close)
        read_frames(sock, 4)
        payload = f_u32(2) + f_bytes(b"metric.dx.fps") + f_bytes(b"unknown")
        sock.sendall(msg(293, payload))
        self.assertEqual(read_frames(sock, 1), [(293, f_u32(1) + f_bytes(b"metric.dx.fps"))])
        entry = server.wait_for_log(lambda e: e["event"] == "message" and e["code"] == 293)[0]
        self.assertEqual({k: entry[k] for k in ("bytes", "count")}, {"bytes": len(payload),
                                                                     "count": 2})
        self.assertNotIn("payload", entry)
        self.assertNotIn("fields", entry)
        subscribed = server.wait_for_log(lambda e: e["event"] == "subscribed")[0]
        self.assertEqual(subscribed["count"], 1)
        self.assertNotIn("uris", subscribed)

    def test_refusal_codes(self):
        for code in (1, 3, 4):
            with self.subTest(code=code):
                server = self.server(args=["--refuse", str(code)])
                sock = server.connect()
                self.addCleanup(sock.close)
                self.assertEqual(read_until_closed(sock), header(code))

    def test_malformed_frames(self):
        cases = [
            ("wrong_magic", header(290, magic=b"XXXX")),
            ("huge_length", header(298, 0xFFFFFFF0)),
            ("close_mid_frame", header(307, 100) + bytes(10)),
            ("short_sample", msg(298, f_u32(1) + f_bytes(bytes(35)))),
        ]
        for fault, expected in cases:
            with self.subTest(fault=fault):
                server = self.server(args=["--fault", fault, "--disconnect-after", "0.3"])
                sock = server.connect()
                self.addCleanup(sock.close)
                self.assertEqual(read_until_closed(sock), header(0) + header(290) + expected)

    def test_wrong_hello_is_refused_with_code_3(self):
        server = self.server()
        sock = server.connect(hello=b"BVEX" + bytes(60))
        self.addCleanup(sock.close)
        self.assertEqual(read_until_closed(sock), header(3))
        self.assertFalse(server.wait_for_log(lambda e: e["event"] == "hello")[0]["valid"])

    def test_silent_after_hello_still_records(self):
        server = self.server(args=["--silent"])
        sock = server.connect()
        self.addCleanup(sock.close)
        sock.sendall(msg(321, f_u32(9)))
        entry = server.wait_for_log(lambda e: e["event"] == "message")[0]
        self.assertEqual((entry["code"], entry["fields"]), (321, {"set": 9}))
        ready, _, _ = select.select([sock], [], [], 0.3)
        self.assertEqual(ready, [])

    def test_second_client_is_told_another_is_connected(self):
        server = self.server()
        first = server.connect()
        self.addCleanup(first.close)
        read_frames(first, 2)
        second = server.connect()
        self.addCleanup(second.close)
        self.assertEqual(read_until_closed(second), header(4))

    def test_a_client_that_reconnects_at_once_is_served_again(self):
        # The first session is still asleep when its client leaves: ending, not busy.
        server = self.server({"after_handshake": [{"sleep": 1.0}]})
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                sock = server.connect()
                self.assertEqual(read_frames(sock, 2), [(0, b""), (290, b"")])
                sock.close()
        self.assertEqual(len(server.wait_for_log(lambda e: e["event"] == "accepted")), 2)
        self.assertFalse([e for e in server.log() if e["event"] == "refused_busy"])

    def test_capture_frame_action(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        capture = os.path.join(folder.name, "frame.bin")
        server = self.server({"capture": {"path": capture, "text": "Frame captured"},
                              "after_handshake": []})
        sock = server.connect()
        self.addCleanup(sock.close)
        read_frames(sock, 2)
        sock.sendall(msg(303, f_u32(0)))
        frames = read_frames(sock, 3)
        states = lambda flags: (303, f_u32(1) + f_bytes(struct.pack("<II", 0, flags)))
        self.assertEqual(frames, [states(3),
                                  (307, f_u32(5) + f_bytes(b"Frame captured\n" + capture.encode())),
                                  states(1)])
        self.assertTrue(os.path.exists(capture))

    def test_capture_trace_action(self):
        def states(*entries):
            return (303, f_u32(len(entries))
                    + b"".join(f_bytes(struct.pack("<II", i, f)) for i, f in entries))

        trace = {"blocks": ["0102", "030405"], "text": "Trace done"}
        message = (307, f_u32(5) + f_bytes(b"Trace done"))
        cases = [
            # Offered beside the listed actions; answered with active, the blocks, the message,
            # then available again.
            ("offered", {"trace": trace}, states((0, 1), (1, 1)),
             [states((0, 1), (1, 3)), (310, f_bytes(b"\x01\x02")),
              (310, f_bytes(b"\x03\x04\x05")), message, states((0, 1), (1, 1))]),
            ("listed unavailable", {"trace": trace, "actions": [{"id": 1, "flags": 0}]},
             states((1, 0)), [states((1, 0))]),
            ("left out", {}, states((0, 1)), [states((0, 1))]),
        ]
        for name, scenario, offer, answer in cases:
            with self.subTest(name):
                server = self.server(dict(scenario, after_handshake=["actions"]))
                sock = server.connect()
                self.addCleanup(sock.close)
                self.assertEqual(read_frames(sock, 3), [(0, b""), (290, b""), offer])
                # The averaging request's answer comes after everything the trace request got.
                sock.sendall(msg(303, f_u32(1)) + msg(292, struct.pack("<III", 8, 1, 0)))
                self.assertEqual(read_frames(sock, len(answer) + 1), answer + [(292, b"")])
                requests = [e.get("fields") for e in server.log() if e["event"] == "message"]
                self.assertEqual(requests[0], {"action": 1})

    def test_exits_by_itself_at_the_time_limit(self):
        server = self.server(args=["--time-limit", "0.3"])
        self.assertEqual(server.process.wait(5), 0)
        self.assertEqual(server.log()[-1]["reason"], "time limit")

    def test_exits_after_the_given_connections(self):
        server = self.server(args=["--connections", "1"])
        sock = server.connect()
        read_frames(sock, 2)
        sock.close()
        self.assertEqual(server.process.wait(5), 0)
        self.assertEqual(server.log()[-1]["reason"], "connections served")

    def test_port_range_skips_taken_ports(self):
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        first = taken.getsockname()[1]
        server = self.server(args=["--port-range", f"{first}-{first + 50}"])
        self.assertGreater(server.port, first)
        self.assertLessEqual(server.port, first + 50)

    def test_bad_scenarios_are_rejected(self):
        cases = [
            ({"current_application": {"id": 0, "pid": 1}}, "must not be 0"),
            ({"handshake": [0, {"fault": "nonsense"}]}, "not a message"),
            ({"after_handshake": ["metric_lists"]}, "unknown message name"),
            ({"sample": {}}, "unknown scenario keys: sample"),
            ({"samples": {"rates": 1}}, "unknown sample keys: rates"),
            ({"trace": {"block": []}}, "unknown trace keys: block"),
        ]
        for scenario, error in cases:
            with self.subTest(error=error), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "s.json")
                with open(path, "w") as f:
                    json.dump(scenario, f)
                result = subprocess.run([sys.executable, "-B", SERVER, "--scenario", path],
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertIn(error, result.stderr)


if __name__ == "__main__":
    unittest.main()
