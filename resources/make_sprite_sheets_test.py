#!/usr/bin/env python3
"""Self-test of make_sprite_sheets.py (standard library only)."""
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_sprite_sheets as sheets  # noqa: E402

# The toolkit's tables and the desktop program's.
TABLE_FILES = (os.path.join(HERE, "SpriteTables.cpp"),
               os.path.join(HERE, os.pardir, "app", "AppSpriteTables.cpp"))


def decode_tga(data):
    """(type, width, height, top-down RGBA tuples) of a 32-bit TGA."""
    kind, width, height, depth = data[2], *struct.unpack_from("<HH", data, 12), data[16]
    assert depth == 32
    pos, count, pixels = 18, width * height, []
    while len(pixels) < count:
        if kind == 2:
            pixels.append(tuple(data[pos:pos + 4]))
            pos += 4
            continue
        header = data[pos]
        pos += 1
        if header & 0x80:
            pixels += [tuple(data[pos:pos + 4])] * ((header & 0x7F) + 1)
            pos += 4
        else:
            for _ in range(header + 1):
                pixels.append(tuple(data[pos:pos + 4]))
                pos += 4
    rows = [pixels[y * width:(y + 1) * width] for y in range(height)][::-1]
    rgba = [(r, g, b, a) for row in rows for (b, g, r, a) in row]
    return kind, width, height, rgba, data[pos:]


class Generator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.TemporaryDirectory()
        cls.tables = {}
        for tables in TABLE_FILES:
            subprocess.run([sys.executable, "-B", os.path.join(HERE, "make_sprite_sheets.py"),
                            "--tables", tables, "--out", cls.out.name], check=True)
            cls.tables.update(sheets.read_tables(tables))

    @classmethod
    def tearDownClass(cls):
        cls.out.cleanup()

    def read(self, name):
        with open(os.path.join(self.out.name, name + ".tga"), "rb") as f:
            return f.read()

    def test_sheets_have_the_stored_formats(self):
        expected = {"widget": (2, 256, 256, 262188), "font": (2, 512, 256, 524332),
                    "toolbar": (10, 256, 512, None), "application": (2, 256, 256, 262188)}
        for name, (kind, width, height, size) in expected.items():
            data = self.read(name)
            if size:
                self.assertEqual(len(data), size, name)
            got_kind, got_w, got_h, _, rest = decode_tga(data)
            self.assertEqual((got_kind, got_w, got_h), (kind, width, height), name)
            self.assertEqual(rest, struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0", name)
            self.assertEqual(data[17], 8, name)  # eight alpha bits, bottom-up rows

    def test_run_length_sheet_decodes_to_the_painting(self):
        painted = sheets.paint_sheet("toolbar", self.tables["toolbar"])
        _, _, _, rgba, _ = decode_tga(self.read("toolbar"))
        self.assertEqual(rgba, painted.px)

    def test_every_row_of_the_table_files_is_read(self):
        listed = {}
        for path in TABLE_FILES:
            text = open(path, encoding="utf-8").read()
            for sheet, (array, _, _, _) in sheets.SHEETS.items():
                body = re.search(array + r"\[\] = \{(.*?)\n\};", text, re.S)
                if body:
                    listed[sheet] = re.findall(r'\{"([^"]+)"', body.group(1))
        self.assertEqual(set(listed), set(sheets.SHEETS))
        read = {name: [row.name for row in rows] for name, rows in self.tables.items()}
        self.assertEqual(read, listed)


class Pieces(unittest.TestCase):
    def test_run_length_rows_round_trip(self):
        rng = random.Random(7)
        for _ in range(200):
            row = [bytes((rng.choice((0, 9)), 1, 2, 3)) for _ in range(rng.randint(1, 300))]
            encoded = sheets.rle_row(row)
            decoded, pos = [], 0
            while pos < len(encoded):
                header = encoded[pos]
                pos += 1
                n = (header & 0x7F) + 1
                if header & 0x80:
                    decoded += [encoded[pos:pos + 4]] * n
                    pos += 4
                else:
                    decoded += [encoded[pos + 4 * i:pos + 4 * i + 4] for i in range(n)]
                    pos += 4 * n
            self.assertEqual(decoded, row)

    @mock.patch.object(sheets, "SHARED", {frozenset(("ui/bar", "ui/editcursor"))})
    def test_first_sprite_owns_shared_pixels_and_edges_are_extended(self):
        text = ('const SpriteRecord kWidgetSprites[] = {\n'
                '    {"ui/bar", 4, 4, 6, 6, 1, 1, {0, 0, 0, 0}},\n'
                '    {"ui/editcursor", 5, 4, 7, 6, 1, 1, {0, 0, 0, 0}},\n};\n')
        with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
            f.write(text)
            for array in ("kFontSprites", "kToolbarSprites", "kApplicationSprites"):
                f.write("const SpriteRecord %s[] = {\n};\n" % array)
        try:
            rows = sheets.read_tables(f.name)["widget"]
        finally:
            os.unlink(f.name)
        canvas = sheets.paint_sheet("widget", rows)
        # The white bar keeps the column the caret shares with it; each is extended outward.
        white, caret = (255, 255, 255, 255), sheets.SELECTION
        for y in range(4, 6):
            for x in range(3, 8):
                self.assertEqual(canvas.get(x, y), white if x <= 5 else caret, (x, y))
        for x in range(3, 6):
            self.assertEqual((canvas.get(x, 3), canvas.get(x, 6)), (white, white), x)
        self.assertEqual(canvas.get(8, 5), (0, 0, 0, 0))

    def test_an_overlap_not_declared_shared_is_refused_with_both_names(self):
        rows = ('    {"ui/editsel", 9, 148, 14, 158, 1, 1, {0, 0, 0, 0}},\n'
                '    {"ui/editcursor", 10, 148, 12, 158, 1, 1, {0, 0, 0, 0}},\n'
                '    {"ui/bar", 20, 20, 30, 30, 1, 1, {0, 0, 0, 0}},\n')
        cases = [("ui/new", 29, 29, 40, 40, "ui/bar"),   # one corner pixel
                 ("ui/new", 0, 150, 10, 152, "ui/editsel"),  # across a shared pair
                 ("ui/new", 20, 20, 30, 30, "ui/bar")]   # the same rectangle
        for name, x0, y0, x1, y1, other in cases:
            planted = '    {"%s", %d, %d, %d, %d, 1, 1, {0, 0, 0, 0}},\n' % (name, x0, y0, x1, y1)
            with self.subTest(planted=planted), self.assertRaises(SystemExit) as refused:
                self.read_widget_rows(rows + planted)
            self.assertIn(name, str(refused.exception))
            self.assertIn(other, str(refused.exception))
        touching = '    {"ui/new", 30, 20, 40, 30, 1, 1, {0, 0, 0, 0}},\n'
        self.assertEqual(len(self.read_widget_rows(rows + touching)), 4)

    @staticmethod
    def read_widget_rows(rows):
        with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
            f.write("const SpriteRecord kWidgetSprites[] = {\n%s};\n" % rows)
        try:
            return sheets.read_tables(f.name)["widget"]
        finally:
            os.unlink(f.name)

    def test_malformed_row_or_file_without_tables_is_refused(self):
        for text in ('const SpriteRecord kWidgetSprites[] = {\n    {"ui/bar", 4, 4},\n};\n',
                     'const SpriteRecord kOtherSprites[] = {\n};\n'):
            with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
                f.write(text)
            try:
                with self.assertRaises(SystemExit, msg=text):
                    sheets.read_tables(f.name)
            finally:
                os.unlink(f.name)


if __name__ == "__main__":
    unittest.main()
