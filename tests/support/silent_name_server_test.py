#!/usr/bin/env python3
"""Self-test of silent_name_server.py, inside the harness's private namespaces."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from orvella_harness import enter_network_namespace  # noqa: E402
from silent_name_server import UNNAMED_ADDRESS, RESOLV_CONF, MOUNTS_VARIABLE  # noqa: E402

SERVER = os.path.join(HERE, "silent_name_server.py")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class SilentNameServerTest(unittest.TestCase):
    def start(self, *args, env=None):
        process = subprocess.Popen([sys.executable, "-B", SERVER] + list(args),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=env)
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)  # cleanups run last first
        return process

    def test_lookups_of_the_unnamed_address_wait_for_the_time_outs_and_all_is_undone(self):
        before = read(RESOLV_CONF)
        log = os.path.join(tempfile.mkdtemp(), "log.jsonl")
        process = self.start("--options", "timeout:1 attempts:2", "--log", log)
        self.assertEqual(process.stdout.readline(), "PORT 53\n")
        self.assertIn("nameserver 127.0.0.1", read(RESOLV_CONF))
        start = time.monotonic()
        with self.assertRaises(socket.gaierror):  # the resolver gives up: try again later
            socket.getnameinfo((UNNAMED_ADDRESS, 443), socket.NI_NUMERICSERV)
        self.assertGreaterEqual(time.monotonic() - start, 1.8)  # two tries of a second each
        with open(log, encoding="utf-8") as f:
            queries = [json.loads(line) for line in f]
        self.assertGreaterEqual(len(queries), 2)
        process.terminate()
        self.assertEqual(process.wait(30), 0)
        self.assertEqual(read(RESOLV_CONF), before)
        addresses = subprocess.run(["ip", "-4", "addr", "show", "dev", "lo"], text=True,
                                   capture_output=True).stdout
        self.assertNotIn(UNNAMED_ADDRESS, addresses)

    def test_refuses_outside_a_recorded_mount_namespace(self):
        env = dict(os.environ)
        env.pop(MOUNTS_VARIABLE, None)
        process = self.start(env=env)
        self.assertEqual(process.wait(30), 2)
        self.assertIn("refusing", process.stderr.read())


if __name__ == "__main__":
    enter_network_namespace()
    unittest.main()
