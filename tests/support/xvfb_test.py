#!/usr/bin/env python3
"""Self-test of xvfb.py."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb  # noqa: E402


def reachable(display):
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=30).returncode == 0


class XvfbTest(unittest.TestCase):
    def test_two_servers_get_their_own_displays_and_stop(self):
        with Xvfb() as a, Xvfb() as b:
            servers = (a.process, b.process)
            self.assertNotEqual(a.display, b.display)
            self.assertTrue(reachable(a.display))
            self.assertTrue(reachable(b.display))
            self.assertEqual(a.env({"PATH": "/bin"}), {"PATH": "/bin", "DISPLAY": a.display})
        # Both ended; the display numbers may already serve other tests' servers.
        self.assertTrue(all(p.poll() is not None for p in servers))
        self.assertIsNone(a.process)


if __name__ == "__main__":
    unittest.main()
