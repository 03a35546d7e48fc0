#!/usr/bin/env python3
"""Self-test of the fake web service: routes, the log, the proxy mode and the time limit.

Requests are written out as raw bytes here rather than through an HTTP client library, so
that what the service accepts is exactly what a test says.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import port_process

SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_http.py")


class FakeHttp:
    """One service process; ended and waited for on close, always."""

    def __init__(self, routes=None, args=(), time_limit=10):
        self.dir = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.dir.name, "log.jsonl")
        command = [sys.executable, "-B", SERVICE, "--log", self.log_path,
                   "--time-limit", str(time_limit)]
        if routes is not None:
            path = os.path.join(self.dir.name, "routes.json")
            with open(path, "w") as f:
                json.dump(routes, f)
            command += ["--routes", path]
        try:
            self.process, self.port = port_process.start(command + list(args))
        except AssertionError:
            self.dir.cleanup()
            raise

    def log(self, event=None):
        with open(self.log_path) as f:
            entries = [json.loads(line) for line in f]
        return [e for e in entries if event is None or e["event"] == event]

    def close(self):
        port_process.stop(self.process)
        self.dir.cleanup()


def exchange(port, request, timeout=5.0):
    """Sends the raw request and reads until the peer closes or one whole answer arrived."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(request)
        return read_answer(sock)


def read_answer(sock):
    data = b""
    while True:
        head, sep, rest = data.partition(b"\r\n\r\n")
        if sep:
            length = next((int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                           if line.lower().startswith(b"content-length:")), 0)
            if len(rest) >= length:
                return head.decode("latin-1"), rest[:length]
        chunk = sock.recv(65536)
        if not chunk:
            return data.decode("latin-1"), b""
        data += chunk


def get(target, host="127.0.0.1"):
    return f"GET {target} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n".encode()


class FakeHttpTest(unittest.TestCase):
    def start(self, routes=None, args=(), time_limit=10):
        service = FakeHttp(routes, args, time_limit)
        self.addCleanup(service.close)
        return service

    def test_routes_answer_by_path_and_query(self):
        service = self.start({
            "/doc": {"body": "<xml/>", "headers": {"Content-Type": "text/xml"}},
            "/doc?v=0": {"body": "with query"},
            "/nul": {"body_hex": "610062"},
            "/moved": {"location": "/doc"},
            "/big": {"repeat": ["ab", 3], "status": 203},
        })
        cases = [
            ("/doc", "200", b"<xml/>"),
            ("/doc?v=0", "200", b"with query"),
            ("/doc?v=1", "200", b"<xml/>"),
            ("/nul", "200", b"a\x00b"),
            ("/big", "203", b"ababab"),
            ("/missing", "404", b"not found\n"),
        ]
        for target, status, body in cases:
            with self.subTest(target=target):
                head, payload = exchange(service.port, get(target))
                self.assertEqual(head.split(" ")[1], status)
                self.assertEqual(payload, body)
        head, _ = exchange(service.port, get("/moved"))
        self.assertIn(" 302 ", head.splitlines()[0] + " ")
        self.assertIn("Location: /doc", head)
        self.assertIn("Content-Type: text/xml", exchange(service.port, get("/doc"))[0])

    def test_every_request_is_logged_with_its_body(self):
        service = self.start({"/collect": {"body": "ok"}})
        request = (b"POST /collect HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                   b"Content-Type: application/x-www-form-urlencoded\r\n"
                   b"Content-Length: 7\r\n\r\nv=1&t=2")
        self.assertEqual(exchange(service.port, request)[1], b"ok")
        [entry] = service.log("request")
        self.assertEqual((entry["method"], entry["path"], entry["body"], entry["proxied"]),
                         ("POST", "/collect", "v=1&t=2", False))
        self.assertEqual(entry["headers"]["Content-Type"], "application/x-www-form-urlencoded")

    def test_proxy_answers_absolute_addresses_and_refuses_origin_form(self):
        service = self.start({"/services/v/0": {"body": "update"}}, ["--proxy"])
        target = "http://update.vexa.invalid/services/v/0"
        self.assertEqual(exchange(service.port, get(target, "update.vexa.invalid"))[1], b"update")
        head, _ = exchange(service.port, get("/services/v/0"))
        self.assertIn(" 400 ", head.splitlines()[0] + " ")
        entries = service.log("request")
        self.assertEqual([(e["target"], e["host"], e["proxied"]) for e in entries],
                         [(target, "update.vexa.invalid", True), ("/services/v/0", "127.0.0.1",
                                                                  False)])

    def test_proxy_tunnels_to_loopback_ports_only(self):
        upstream = self.start({"/inside": {"body": "tunnelled"}})
        proxy = self.start(None, ["--proxy"])
        with socket.create_connection(("127.0.0.1", proxy.port), timeout=5) as sock:
            sock.sendall(f"CONNECT 127.0.0.1:{upstream.port} HTTP/1.1\r\n"
                         f"Host: 127.0.0.1:{upstream.port}\r\n\r\n".encode())
            head, _ = read_answer(sock)
            self.assertIn(" 200 ", head.splitlines()[0] + " ")
            sock.sendall(get("/inside"))
            self.assertEqual(read_answer(sock)[1], b"tunnelled")
        head, _ = exchange(proxy.port, b"CONNECT example.com:443 HTTP/1.1\r\n"
                                       b"Host: example.com:443\r\n\r\n")
        self.assertIn(" 403 ", head.splitlines()[0] + " ")
        self.assertEqual([e["target"] for e in proxy.log("connect")],
                         [f"127.0.0.1:{upstream.port}", "example.com:443"])

    def test_stalled_route_sends_part_of_the_body_then_holds(self):
        service = self.start({"/slow": {"body": "0123456789", "stall_after": 4}})
        with socket.create_connection(("127.0.0.1", service.port), timeout=5) as sock:
            sock.sendall(get("/slow"))
            data = b""
            while not data.endswith(b"0123"):
                chunk = sock.recv(4096)
                self.assertTrue(chunk, "closed before the first body bytes")
                data += chunk
            sock.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                sock.recv(4096)
        self.assertEqual(service.log("stalled")[0]["sent"], 4)

    def test_exits_at_its_time_limit_and_rejects_bad_routes(self):
        service = self.start({}, time_limit=1)
        self.assertEqual(service.process.wait(timeout=10), 0)
        self.assertEqual(service.log()[-1]["event"], "exit")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "routes.json")
            with open(path, "w") as f:
                json.dump({"/x": {"bodyy": "typo"}}, f)
            result = subprocess.run([sys.executable, "-B", SERVICE, "--routes", path],
                                    capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"unknown keys", result.stderr)


if __name__ == "__main__":
    unittest.main()
