#!/usr/bin/env python3
"""Fake HTTP/1.1 web service (and forward proxy) on 127.0.0.1 for the online-service tests.

Answers GET and POST from a JSON route table. It prints "PORT <n>" as its first line on
stdout, logs every request as a JSON line (--log) and exits by itself at --time-limit.
With --proxy it is a forward proxy instead: requests must use the absolute form
("GET http://host/path"), are answered from the same routes by their path and never
forwarded; CONNECT is tunnelled to loopback ports only, so nothing leaves the machine.
"""

import argparse
import json
import os
import select
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOOPBACK_HOSTS = ("127.0.0.1", "localhost")
MAX_BODY = 1 << 20      # POST bodies read at most
TUNNEL_IDLE = 10.0      # seconds a quiet CONNECT tunnel is kept open

# A route: {"status": 200, "body": "text" | "body_hex": "00ff", "repeat": ["a", 1000],
# "headers": {"Name": "value"}, "location": "/elsewhere" (sets status 302 by default),
# "stall_after": n (sends the headers and the first n body bytes, then nothing more),
# "delay": seconds (before answering, at most 10)}.
ROUTE_KEYS = {"status", "body", "body_hex", "repeat", "headers", "location", "stall_after",
              "delay"}


class Service:
    def __init__(self, routes, log_path, proxy, time_limit):
        self.routes = routes
        self.proxy = proxy
        self.stop = threading.Event()
        self.deadline = time.monotonic() + time_limit
        self.start = time.monotonic()
        self.log_lock = threading.Lock()
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None

    def log(self, event, **fields):
        if not self.log_file:
            return
        entry = dict({"t": round(time.monotonic() - self.start, 3), "event": event}, **fields)
        with self.log_lock:
            self.log_file.write(json.dumps(entry) + "\n")
            self.log_file.flush()

    def route(self, target):
        """The route of the target's path with its query, else of its path alone."""
        parts = urllib.parse.urlsplit(target)
        with_query = parts.path + ("?" + parts.query if parts.query else "")
        return self.routes.get(with_query, self.routes.get(parts.path))

    def hold(self):
        """Waits until the service ends (time limit or shutdown)."""
        self.stop.wait(max(0.0, self.deadline - time.monotonic()))


def route_body(route):
    if "body_hex" in route:
        return bytes.fromhex(route["body_hex"])
    if "repeat" in route:
        text, count = route["repeat"]
        return text.encode() * int(count)
    return route.get("body", "").encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeHttp/1"

    @property
    def service(self):
        return self.server.service

    def log_message(self, format, *args):  # the JSON log replaces the default stderr lines
        pass

    def do_GET(self):
        self.answer(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            self.reply(413, b"body too large\n")
            return
        self.answer(self.rfile.read(length))

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        self.service.log("connect", target=self.path, headers=dict(self.headers))
        if not self.service.proxy or host not in LOOPBACK_HOSTS or not port.isdigit():
            self.reply(403, b"tunnels lead to loopback ports only\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=5)
        except OSError:
            self.reply(502, b"upstream refused\n")
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.tunnel(upstream)

    def tunnel(self, upstream):
        sockets = [self.connection, upstream]
        try:
            while not self.service.stop.is_set():
                ready, _, _ = select.select(sockets, [], [], TUNNEL_IDLE)
                if not ready:
                    break
                for source in ready:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
            self.close_connection = True

    def answer(self, body):
        absolute = "://" in self.path
        self.service.log("request", method=self.command, target=self.path,
                         path=urllib.parse.urlsplit(self.path).path,
                         host=self.headers.get("Host", ""), proxied=absolute,
                         headers=dict(self.headers), body=body.decode("latin-1"))
        if self.service.proxy and not absolute:
            self.reply(400, b"a proxy request needs an absolute address\n")
            return
        route = self.service.route(self.path)
        if route is None:
            self.reply(404, b"not found\n")
            return
        time.sleep(min(float(route.get("delay", 0)), 10.0))
        status = int(route.get("status", 302 if "location" in route else 200))
        headers = dict(route.get("headers", {}))
        if "location" in route:
            headers["Location"] = route["location"]
        payload = route_body(route)
        if "stall_after" in route:
            self.stall(status, headers, payload, int(route["stall_after"]))
            return
        self.reply(status, payload, headers)

    def reply(self, status, payload, headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def stall(self, status, headers, payload, count):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload[:count])
        self.wfile.flush()
        self.service.log("stalled", target=self.path, sent=min(count, len(payload)))
        self.service.hold()
        self.close_connection = True


def load_routes(path):
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        routes = json.load(f)
    if not isinstance(routes, dict):
        raise ValueError("the routes file holds one JSON object: path -> route")
    for target, route in routes.items():
        unknown = set(route) - ROUTE_KEYS
        if unknown:
            raise ValueError(f"route {target}: unknown keys {sorted(unknown)}")
    return routes


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--routes", help="JSON object: path -> route")
    parser.add_argument("--log", help="JSON-lines log of every request")
    parser.add_argument("--proxy", action="store_true", help="act as a forward proxy")
    parser.add_argument("--port", type=int, default=0, help="fixed port (default: ephemeral)")
    parser.add_argument("--time-limit", type=float, default=30.0,
                        help="seconds until the service exits by itself")
    return parser.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    try:
        routes = load_routes(args.routes)
    except (OSError, ValueError) as error:
        print(f"fake_http: {error}", file=sys.stderr)
        return 2
    service = Service(routes, args.log, args.proxy, args.time_limit)
    ThreadingHTTPServer.allow_reuse_address = True
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.service = service
    port = server.server_address[1]
    service.log("listening", port=port, proxy=args.proxy)
    sys.stdout.write(f"PORT {port}\n")
    sys.stdout.flush()
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05})
    thread.start()
    service.hold()
    service.stop.set()
    server.shutdown()
    thread.join()
    server.server_close()
    service.log("exit", reason="time limit")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
