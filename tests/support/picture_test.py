#!/usr/bin/env python3
"""Self-test of picture.py: contrast ratios of known colour pairs and the pixels, colours and
bounds of a small PNG."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture, contrast_ratio, is_grey, relative_luminance  # noqa: E402
from screenshot import write_png  # noqa: E402


class Contrast(unittest.TestCase):
    def test_known_pairs(self):
        cases = [
            ("black on white", (0, 0, 0), (255, 255, 255), 21.0),
            ("a colour on itself", (46, 134, 222), (46, 134, 222), 1.0),
            ("mid grey on white, just short of text", (119, 119, 119), (255, 255, 255), 4.48),
            ("order does not matter", (255, 255, 255), (119, 119, 119), 4.48),
        ]
        for name, a, b, expected in cases:
            with self.subTest(name):
                self.assertAlmostEqual(contrast_ratio(a, b), expected, places=2)

    def test_luminance_weighs_green_most(self):
        self.assertGreater(relative_luminance((0, 255, 0)), relative_luminance((255, 0, 0)))
        self.assertGreater(relative_luminance((255, 0, 0)), relative_luminance((0, 0, 255)))

    def test_grey(self):
        self.assertTrue(is_grey((78, 82, 90)))
        self.assertFalse(is_grey((46, 134, 222)))


class Pixels(unittest.TestCase):
    def setUp(self):
        # 4 x 3: dark, with a white 2 x 1 bar at (1, 1) and one red pixel at (3, 2).
        dark, white, red = b"\x10\x10\x10", b"\xff\xff\xff", b"\xff\x00\x00"
        rows = [dark * 4, dark + white * 2 + dark, dark * 3 + red]
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "p.png")
        write_png(self.path, 4, 3, b"".join(rows))
        self.picture = Picture(self.path)

    def tearDown(self):
        self.folder.cleanup()

    def test_pixel_row_and_colours(self):
        p = self.picture
        self.assertEqual((p.width, p.height), (4, 3))
        self.assertEqual(p.pixel(2, 1), (255, 255, 255))
        self.assertEqual(p.row(2, 2), [(16, 16, 16), (255, 0, 0)])
        self.assertEqual(p.colours((0, 0, 4, 3))[(255, 255, 255)], 2)
        self.assertEqual(p.commonest((0, 0, 4, 3)), (16, 16, 16))
        self.assertEqual(sum(p.colours((-5, -5, 99, 99)).values()), 12)  # clipped to the image

    def test_bounds_of_matching_pixels(self):
        p = self.picture
        self.assertEqual(p.bounds((0, 0, 4, 3), lambda c: min(c) > 200), (1, 1, 3, 2))
        self.assertEqual(p.bounds((0, 0, 4, 3), lambda c: c[0] > c[2] + 100), (3, 2, 4, 3))
        self.assertIsNone(p.bounds((0, 0, 1, 3), lambda c: min(c) > 200))

    def test_bands_of_rows_with_matching_pixels(self):
        p = self.picture
        self.assertEqual(p.bands((0, 0, 4, 3), lambda c: max(c) > 200), [(1, 3)])
        self.assertEqual(p.bands((0, 0, 4, 3), lambda c: c == (255, 255, 255)), [(1, 2)])
        self.assertEqual(p.bands((0, 0, 3, 3), lambda c: c[0] > c[2] + 100), [])
        self.assertEqual(p.bands((0, 0, 4, 3), lambda c: c == (16, 16, 16)), [(0, 3)])


if __name__ == "__main__":
    unittest.main()
