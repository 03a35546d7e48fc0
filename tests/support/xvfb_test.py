#!/usr/bin/env python3
"""Self-test of xvfb.py."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb  # noqa: E402
from xvfb import Xvfb, XvfbEnded  # noqa: E402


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

    def test_a_server_that_ends_at_start_up_is_started_again(self):
        # A stand-in that ends as Xvfb does when its keyboard map fails, the first `fails` times.
        real = shutil.which("Xvfb")
        with tempfile.TemporaryDirectory() as folder:
            count = os.path.join(folder, "count")
            fake = os.path.join(folder, "Xvfb")
            with open(fake, "w") as f:
                f.write('#!/bin/sh\necho x >> "%s"\n'
                        '[ "$(wc -l < "%s")" -le "$FAILS" ] && { echo "XKB: Failed to compile '
                        'keymap" >&2; exit 1; }\nexec "%s" "$@"\n' % (count, count, real))
            os.chmod(fake, 0o755)
            saved = os.environ.copy()
            os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]
            try:
                for fails, started in ((xvfb.START_ATTEMPTS - 1, True),
                                       (xvfb.START_ATTEMPTS, False)):
                    with self.subTest(fails=fails):
                        open(count, "w").close()
                        os.environ["FAILS"] = str(fails)
                        if started:
                            with Xvfb() as server:
                                self.assertTrue(reachable(server.display))
                        else:
                            with self.assertRaisesRegex(XvfbEnded, "Failed to compile keymap"):
                                Xvfb().__enter__()
                        with open(count) as f:
                            self.assertEqual(len(f.readlines()), min(fails + 1,
                                                                     xvfb.START_ATTEMPTS))
            finally:
                os.environ.clear()
                os.environ.update(saved)


if __name__ == "__main__":
    unittest.main()
