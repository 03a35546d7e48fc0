#!/usr/bin/env python3
"""Self-test of x11_client.py against a private Xvfb: the close message arrives as a window
manager sends it, windows are found by class, a window that is gone is reported without ending
the process, and the cover obscures a window fully."""
import ctypes
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_client import (CLIENT_MESSAGE, STRUCTURE_NOTIFY_MASK, VISIBILITY_CHANGE_MASK,  # noqa
                        VISIBILITY_NOTIFY, X11, X11Error, XClassHint, XEvent, send_delete_window)
from xvfb import Xvfb  # noqa: E402

FULLY_OBSCURED = 2


class X11ClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()

    def setUp(self):
        self.x = X11(self.xvfb.display)
        self.addCleanup(self.x.close)

    def client_window(self, wm_class):
        """A mapped window of our own with WM_DELETE_WINDOW among its protocols."""
        x = self.x
        window = x.create_window(10, 10, 200, 100)
        hint = XClassHint(wm_class.encode(), wm_class.encode())
        x.lib.XSetClassHint(x.dpy, window, ctypes.byref(hint))
        protocols = (ctypes.c_ulong * 1)(x.atom("WM_DELETE_WINDOW"))
        x.lib.XSetWMProtocols(x.dpy, window, protocols, 1)
        x.lib.XSelectInput(x.dpy, window, VISIBILITY_CHANGE_MASK | STRUCTURE_NOTIFY_MASK)
        x.lib.XMapRaised(x.dpy, window)
        x.lib.XSync(x.dpy, 0)
        self.addCleanup(x.destroy_window, window)
        return window

    def next_event(self, event_type, timeout=10.0):
        deadline = time.monotonic() + timeout
        event = XEvent()
        while time.monotonic() < deadline:
            while self.x.lib.XPending(self.x.dpy):
                self.x.lib.XNextEvent(self.x.dpy, ctypes.byref(event))
                if event.type == event_type:
                    return event
            time.sleep(0.01)
        self.fail("no event of type %d" % event_type)

    def test_the_close_message_is_the_window_managers(self):
        window = self.client_window("harness-close")
        self.assertEqual(send_delete_window(self.xvfb.display, "harness-close", timeout=10),
                         window)
        event = self.next_event(CLIENT_MESSAGE)
        self.assertEqual(event.xclient.window, window)
        self.assertEqual(event.xclient.message_type, self.x.atom("WM_PROTOCOLS"))
        self.assertEqual(event.xclient.format, 32)
        self.assertEqual(event.xclient.data.l[0], self.x.atom("WM_DELETE_WINDOW"))

    def test_windows_are_found_by_class_with_their_size(self):
        window = self.client_window("harness-find")
        self.assertEqual(self.x.wait_for_window("harness-find", timeout=10), window)
        self.assertEqual(self.x.window_class(window), ("harness-find", "harness-find"))
        attributes = self.x.attributes(window)
        self.assertEqual((attributes.width, attributes.height), (200, 100))
        with self.assertRaises(X11Error):
            self.x.wait_for_window("no-such-class", timeout=0.2)

    def test_a_window_that_is_gone_is_an_answer(self):
        window = self.client_window("harness-gone")
        self.assertTrue(self.x.viewable(window))
        self.x.destroy_window(window)
        self.assertFalse(self.x.viewable(window))
        with self.assertRaises(X11Error):
            self.x.attributes(window)

    def test_the_cover_obscures_a_window_fully(self):
        window = self.client_window("harness-cover")
        cover = self.x.cover_screen()
        try:
            deadline = time.monotonic() + 10
            while True:
                event = self.next_event(VISIBILITY_NOTIFY)
                if event.xvisibility.window == window and \
                        event.xvisibility.state == FULLY_OBSCURED:
                    break
                self.assertLess(time.monotonic(), deadline)
        finally:
            self.x.destroy_window(cover)


if __name__ == "__main__":
    unittest.main(verbosity=2)
