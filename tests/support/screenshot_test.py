#!/usr/bin/env python3
"""Self-test of screenshot.py: XWD dumps of several layouts decode to the right colours, the PNG
reads back, and a real xwd dump of a private Xvfb converts."""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screenshot import (XWD_HEADER, ScreenshotError, read_png, take_screenshot,  # noqa: E402
                        write_png, xwd_to_rgb)
from x11_client import X11  # noqa: E402
from xvfb import Xvfb  # noqa: E402


def xwd(width, height, bpp, byte_order, masks, pixels, pad=0):
    """An XWD dump with the pixels (integers, row by row) and pad bytes after each row."""
    pixel_bytes = bpp // 8
    bytes_per_line = width * pixel_bytes + pad
    name = b"test\0"
    header = [XWD_HEADER.size + len(name), 7, 2, 24, width, height, 0, byte_order, 32, 0, 32,
              bpp, bytes_per_line, 4, masks[0], masks[1], masks[2], 8, 0, 0, width, height, 0, 0,
              0]
    endian = "little" if byte_order == 0 else "big"
    rows = b""
    for y in range(height):
        row = b"".join(p.to_bytes(pixel_bytes, endian) for p in pixels[y * width:(y + 1) * width])
        rows += row + b"\xEE" * pad
    return XWD_HEADER.pack(*header) + name + rows


class ScreenshotTest(unittest.TestCase):
    def test_layouts_decode_to_rgb(self):
        rgb888 = (0xFF0000, 0xFF00, 0xFF)
        bgr888 = (0xFF, 0xFF00, 0xFF0000)
        rgb565 = (0xF800, 0x07E0, 0x001F)
        cases = [
            ("32 bpp LSB (the fast path)", 32, 0, rgb888, [0x112233, 0xFF000000 | 0xA0B0C0]),
            ("32 bpp MSB", 32, 1, rgb888, [0x112233, 0xA0B0C0]),
            ("32 bpp BGR masks", 32, 0, bgr888, [0x332211, 0xC0B0A0]),
            ("24 bpp", 24, 0, rgb888, [0x112233, 0xA0B0C0]),
        ]
        for name, bpp, order, masks, pixels in cases:
            with self.subTest(name):
                data = xwd(2, 1, bpp, order, masks, pixels, pad=3)
                self.assertEqual(xwd_to_rgb(data), (2, 1, bytes([0x11, 0x22, 0x33,
                                                                 0xA0, 0xB0, 0xC0])))
        white_red = xwd(2, 1, 16, 0, rgb565, [0xFFFF, 0xF800])
        self.assertEqual(xwd_to_rgb(white_red), (2, 1, bytes([255, 255, 255, 255, 0, 0])))

    def test_malformed_dumps_are_refused(self):
        good = xwd(2, 2, 32, 0, (0xFF0000, 0xFF00, 0xFF), [0] * 4)
        for name, data in [("short header", good[:50]), ("cut pixels", good[:-1]),
                           ("pseudo colour", good[:52] + struct.pack(">I", 3) + good[56:])]:
            with self.subTest(name), self.assertRaises(ScreenshotError):
                xwd_to_rgb(data)

    def test_png_reads_back(self):
        with tempfile.TemporaryDirectory() as folder:
            rgb = bytes(range(2 * 3 * 3))
            path = write_png(os.path.join(folder, "a.png"), 3, 2, rgb)
            self.assertEqual(read_png(path), (3, 2, rgb))

    def test_a_window_of_the_display_is_captured(self):
        with Xvfb() as server, X11(server.display) as x, tempfile.TemporaryDirectory() as folder:
            window = x.create_window(0, 0, 40, 30, background=0x00FF8000)
            x.lib.XMapRaised(x.dpy, window)
            x.lib.XSync(x.dpy, 0)
            width, height, rgb = read_png(take_screenshot(server.display,
                                                          os.path.join(folder, "w.png"), window))
            self.assertEqual((width, height), (40, 30))
            self.assertEqual(rgb[:3], bytes([0xFF, 0x80, 0x00]))
            width, height, _ = read_png(take_screenshot(server.display,
                                                        os.path.join(folder, "root.png")))
            self.assertEqual((width, height), (1280, 1024))


if __name__ == "__main__":
    unittest.main(verbosity=2)
