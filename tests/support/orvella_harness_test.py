#!/usr/bin/env python3
"""Self-test of orvella_harness.py with a stand-in for the program: a small script that maps a
window of the program's class, reports what it was given and ends on the close message."""
import json
import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvella_harness  # noqa: E402
from orvella_harness import SEED_SETTINGS, Desktop, HarnessError, enter_network_namespace  # noqa
from orvella_harness import wait_until  # noqa: E402

STAND_IN = r'''#!%(python)s -B
import ctypes, json, os, socket, subprocess, sys, time
sys.path.insert(0, %(support)r)
from x11_client import X11, XClassHint, XEvent, CLIENT_MESSAGE
if "-exit-at-once" in sys.argv:
    sys.exit(3)
x = X11(os.environ["DISPLAY"])
window = x.create_window(0, 0, 320, 200, background=0x0000FF)
hint = XClassHint(b"vexa-orvella", b"vexa-orvella")
x.lib.XSetClassHint(x.dpy, window, ctypes.byref(hint))
protocols = (ctypes.c_ulong * 1)(x.atom("WM_DELETE_WINDOW"))
x.lib.XSetWMProtocols(x.dpy, window, protocols, 1)
x.lib.XMapRaised(x.dpy, window)
x.lib.XSync(x.dpy, 0)
with open(os.path.join(os.environ["HOME"], "VEXA", ".VexaOrvella.cfg")) as f:
    settings = f.read()
interfaces = sorted(l.split(":")[0].strip() for l in open("/proc/net/dev").readlines()[2:])
subprocess.run(["xdg-open", "https://docs.vexa.invalid/x"], check=True)
subprocess.run(["adb", "devices"], check=True, stdout=subprocess.DEVNULL)
report = {"argv": sys.argv[1:], "env": dict(os.environ), "settings": settings,
          "interfaces": interfaces}
print(json.dumps(report))
sys.stdout.flush()
event = XEvent()
while True:
    x.lib.XNextEvent(x.dpy, ctypes.byref(event))
    if event.type == CLIENT_MESSAGE and event.xclient.data.l[0] == x.atom("WM_DELETE_WINDOW"):
        break
with open(os.path.join(os.environ["HOME"], "VEXA", ".VexaOrvella.cfg"), "a") as f:
    f.write("-- closed\n")
'''


class HarnessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(sys.executable, os.environ.get("VEXA_ARTIFACTS", "/tmp/artifacts"))
        cls.desktop.__enter__()
        cls.desktop.binary = os.path.join(cls.desktop.folder, "stand-in")
        with open(cls.desktop.binary, "w") as f:
            f.write(STAND_IN % {"python": sys.executable, "support": orvella_harness.SUPPORT})
        os.chmod(cls.desktop.binary, stat.S_IRWXU)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def test_a_run_gets_its_environment_window_and_close_message(self):
        run = self.desktop.start("-connect:127.0.0.1:1", extra_settings="perf = true\n")
        window = run.window(timeout=60)
        path = run.screenshot("harness_selftest")
        self.assertTrue(os.path.getsize(path) > 0)
        look = run.screenshot()  # the same picture, in the run's folder
        self.assertEqual(os.path.dirname(look), run.folder)
        with open(path, "rb") as kept, open(look, "rb") as seen:
            self.assertEqual(seen.read(), kept.read())
        run.close()
        self.assertEqual(run.wait(), 0)
        report = json.loads(run.stdout())
        self.assertEqual(report["argv"], ["-disable-usage", "-connect:127.0.0.1:1"])
        env = report["env"]
        self.assertEqual(env["HOME"], run.home)
        self.assertEqual(env["LANG"], "C.UTF-8")
        self.assertEqual(env["LSAN_OPTIONS"], "detect_leaks=0")
        self.assertEqual(env["DISPLAY"], self.desktop.display)
        self.assertEqual(env["PATH"].split(os.pathsep)[0], orvella_harness.SUPPORT)
        self.assertEqual(report["settings"], SEED_SETTINGS + "perf = true\n")
        self.assertEqual(report["interfaces"], ["lo"])
        self.assertEqual(run.xdg_open_calls(), [["https://docs.vexa.invalid/x"]])
        self.assertEqual(run.adb_calls(), [["devices"]])
        self.assertTrue(run.settings().endswith("-- closed\n"))
        self.assertNotEqual(window, 0)

    def test_wait_until_gives_the_first_true_value_or_names_what_never_came(self):
        answers = iter([None, [], ["hello"], ["late"]])
        self.assertEqual(wait_until(lambda: next(answers), "a hello", timeout=10), ["hello"])
        with self.assertRaisesRegex(AssertionError, "^timed out waiting for a hello$"):
            wait_until(lambda: None, "a hello", timeout=0.3)

    def test_fake_server_is_reachable_in_the_namespace(self):
        import socket
        server = self.desktop.fake_server()
        with socket.create_connection(("127.0.0.1", server.port), timeout=10):
            pass
        server.wait_for("accepted", timeout=30)

    def test_a_program_that_ends_early_is_reported_and_bounded(self):
        run = self.desktop.start("-exit-at-once", settings=None)
        with self.assertRaises(HarnessError):
            run.window(timeout=30)
        self.assertEqual(run.wait(), 3)
        self.assertIsNone(run.settings())
        # Up (a loaded machine may take seconds to start it), then never closed: killed at the
        # bound of the wait.
        hung = self.desktop.start()
        hung.window()
        with self.assertRaises(HarnessError):
            hung.wait(timeout=1)
        self.assertFalse(hung.running())

    def test_a_close_after_the_time_limit_has_its_own_bound(self):
        # A test may spend the whole of the run's time limit before it closes the window: the
        # close is still waited for, not killed at once.
        run = self.desktop.start(time_limit=10)
        run.window()
        wait_until(lambda: run.time_left() == 0, "the end of the run's time limit", timeout=60)
        self.assertEqual(run.close_and_wait(), 0)
        self.assertTrue(run.settings().endswith("-- closed\n"))


if __name__ == "__main__":
    enter_network_namespace()
    unittest.main(verbosity=2)
