"""Pixels of a PNG screenshot for program-level checks (standard library only): a point, a row,
the colours of a box, and how well one colour reads on another.

    shot = Picture(run.screenshot("first_screen"))
    shot.pixel(x, y)                        # (r, g, b)
    shot.colours((x0, y0, x1, y1))          # collections.Counter of the box's colours
    shot.bounds(box, predicate)             # the smallest box around the matching pixels
    shot.bands(box, predicate)              # runs of rows of box with a matching pixel
    contrast_ratio(a, b)                    # 1 .. 21; text needs at least 4.5
"""
import collections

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
    """A PNG that screenshot.write_png wrote; boxes are (left, top, right, bottom), exclusive."""

    def __init__(self, path):
        self.path = path
        self.width, self.height, self._rgb = read_png(path)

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

    def colours(self, box):
        return collections.Counter(self.pixel(x, y) for x, y in self.points(box))

    def commonest(self, box):
        return self.colours(box).most_common(1)[0][0]

    def bounds(self, box, predicate):
        """The smallest box around the pixels of box for which predicate(rgb) holds, or None."""
        found = [(x, y) for x, y in self.points(box) if predicate(self.pixel(x, y))]
        if not found:
            return None
        xs, ys = [p[0] for p in found], [p[1] for p in found]
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    def bands(self, box, predicate):
        """(top, bottom) of each run of rows of box that holds a pixel for which predicate(rgb)
        holds, top to bottom."""
        left, top, right, bottom = box
        runs, start = [], None
        for y in range(max(top, 0), min(bottom, self.height) + 1):
            hit = y < min(bottom, self.height) and any(
                predicate(c) for c in self.row(y, max(left, 0), min(right, self.width)))
            if hit and start is None:
                start = y
            elif not hit and start is not None:
                runs.append((start, y))
                start = None
        return runs
