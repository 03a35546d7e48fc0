"""Pixels of a PNG screenshot for program-level checks (standard library only): a point, a row,
the colours of a box, and how well one colour reads on another.

    shot = Picture(run.screenshot("first_screen"))
    shot.pixel(x, y)                        # (r, g, b)
    shot.colours((x0, y0, x1, y1))          # collections.Counter of the box's colours
    shot.bounds(box, predicate)             # the smallest box around the matching pixels
    shot.bands(box, predicate)              # runs of rows of box with a matching pixel
    contrast_ratio(a, b)                    # 1 .. 21; text needs at least 4.5
"""
import array
import collections
import sys

from screenshot import read_png

TEXT_CONTRAST = 4.5  # the least contrast ratio at which text reads


def relative_luminance(rgb):
    """0 (black) .. 1 (white), as accessibility guidelines weigh the sRGB channels."""
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(a, b):
    la, lb = sorted((relative_luminance(a), relative_luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def is_grey(rgb, spread=24):
    """No hue to speak of: the channels lie within spread of each other."""
    return max(rgb) - min(rgb) < spread


class Picture:
    """A PNG that screenshot.write_png wrote; boxes are (left, top, right, bottom), exclusive.

    Boxes are read as rows of packed colours (0xRRGGBB), which the interpreter counts and
    compares in C, and a predicate is asked once per distinct colour: the program tests look at
    hundreds of pictures of 800 x 600 pixels, and pixel by pixel that took longer than what they
    waited for."""

    def __init__(self, path):
        self.path = path
        self.width, self.height, self._rgb = read_png(path)
        words = bytearray(len(self._rgb) // 3 * 4)
        # One 32-bit word per pixel, 0xRRGGBB in the machine's byte order.
        r, g, b = (0, 1, 2) if sys.byteorder == "big" else (2, 1, 0)
        offset = 1 if sys.byteorder == "big" else 0
        words[offset + r::4], words[offset + g::4], words[offset + b::4] = (
            self._rgb[0::3], self._rgb[1::3], self._rgb[2::3])
        self._packed = array.array("I", bytes(words))

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self._rgb[i:i + 3])

    def row(self, y, left=0, right=None):
        right = self.width if right is None else right
        return [self.pixel(x, y) for x in range(left, right)]

    def points(self, box):
        left, top, right, bottom = box
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                yield x, y

    def _lines(self, box):
        """(y, left, packed colours of the row) for each row of box, clipped to the picture."""
        left, top, right, bottom = box
        left, right = max(left, 0), min(right, self.width)
        if left >= right:
            return
        for y in range(max(top, 0), min(bottom, self.height)):
            start = y * self.width
            yield y, left, self._packed[start + left:start + right]

    def _matching(self, box, predicate):
        """The packed colours of box for which predicate(rgb) holds."""
        distinct = set()
        for _, _, line in self._lines(box):
            distinct.update(line)
        return {c for c in distinct if predicate(_unpack(c))}

    def colours(self, box):
        counts = collections.Counter()
        for _, _, line in self._lines(box):
            counts.update(line)
        return collections.Counter({_unpack(c): n for c, n in counts.items()})

    def commonest(self, box):
        return self.colours(box).most_common(1)[0][0]

    def bounds(self, box, predicate):
        """The smallest box around the pixels of box for which predicate(rgb) holds, or None."""
        wanted = self._matching(box, predicate)
        found = None
        for y, left, line in self._lines(box):
            if wanted.isdisjoint(line):
                continue
            first = next(i for i, c in enumerate(line) if c in wanted)
            last = len(line) - next(i for i, c in enumerate(reversed(line)) if c in wanted)
            if found is None:
                found = [left + first, y, left + last, y + 1]
            else:
                found = [min(found[0], left + first), found[1], max(found[2], left + last), y + 1]
        return tuple(found) if found else None

    def bands(self, box, predicate):
        """(top, bottom) of each run of rows of box that holds a pixel for which predicate(rgb)
        holds, top to bottom."""
        wanted = self._matching(box, predicate)
        runs, start, previous = [], None, None
        for y, _, line in self._lines(box):
            hit = not wanted.isdisjoint(line)
            if hit and start is None:
                start = y
            elif not hit and start is not None:
                runs.append((start, y))
                start = None
            previous = y
        if start is not None:
            runs.append((start, previous + 1))
        return runs


def _unpack(colour):
    return colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF
