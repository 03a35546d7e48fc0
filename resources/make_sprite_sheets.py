#!/usr/bin/env python3
"""Paints the stored sprite sheets of a table file as 32-bit TGA files.

The layout (sprite rectangles, frame grids, nine-patch margins) is read from the C++ tables
of the file (the toolkit's resources/SpriteTables.cpp, the program's app/AppSpriteTables.cpp),
so the art always matches what the atlas cuts out of it. Each sprite is
painted by a style chosen by its name; the pixels are this program's own.

Art rules the renderer imposes:
- Sprites that share pixels (equal or overlapping rectangles) are painted once: the first
  sprite in table order owns a pixel, later ones see its art there. Only the pairs in SHARED
  may overlap; any other overlap is refused, naming both sprites, as a row placed by mistake.
- Textures are filtered linearly, so a stretched piece samples half a texel beyond its
  edge. After painting, every frame's edge pixels are copied one pixel outward into pixels no
  sprite owns.
- For the same reason a nine-patch's stretched centre blends into the row or column of its
  border next to it, over half the stretch: a border two pixels or wider repeats the centre's
  edge there, so that backgrounds stay even up to their frame line.
- A nine-patch whose centre has no width or height (the splitters, the prompts, the tool-bar
  background) is drawn by sampling the boundary between its two border pieces: both sides
  are painted alike.
- "ui/bar" is opaque white: it is tinted. The edit cursor and selection share pixels and are
  drawn untinted, so both are the selection colour, under which white text reads.
- Lists tint their selection box with the normal list text colour (0xBBBBBB): the box is
  painted light enough that the black text of the current row still reads on it.

usage: make_sprite_sheets.py --tables TABLES.cpp --out DIR
"""
import argparse
import math
import os
import re
import struct
import sys

# Sheet name -> (table array in its table file, width, height, run-length encoded).
SHEETS = {
    "widget": ("kWidgetSprites", 256, 256, False),
    "font": ("kFontSprites", 512, 256, False),
    "toolbar": ("kToolbarSprites", 256, 512, True),
    "application": ("kApplicationSprites", 256, 256, False),
}

# Sprite pairs the tables lay over each other on purpose: they show the same pixels (the caret
# inside the selection, the combo box as a button) or share an edge row or column.
SHARED = {frozenset(pair) for pair in (
    ("ui/button", "ui/combo"),
    ("ui/scroll_up", "ui/scroll_down"),
    ("ui/scroll_left", "ui/scroll_right"),
    ("ui/combo_list", "ui/oscilloscope"),
    ("ui/editcursor", "ui/editsel"),
    ("ui/font/main", "ui/font/fixed"),
    ("orv/toolbar/button_frame", "orv/toolbar/button_frame_act"),
    ("orv/button/stop", "orv/button/settings_error"),
)}

ROW = re.compile(r'\{"([^"]+)",\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+),'
                 r'\s*\{(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\}\}')


class Sprite:
    def __init__(self, m):
        self.name = m.group(1)
        self.x0, self.y0, self.x1, self.y1, self.columns, self.rows = map(int, m.group(*range(2, 8)))
        self.left, self.top, self.right, self.bottom = map(int, m.group(*range(8, 12)))

    def frames(self):
        """Integer frame rectangles (x, y, w, h), row by row, as the atlas cuts them."""
        fw = (self.x1 - self.x0) / self.columns
        fh = (self.y1 - self.y0) / self.rows
        for r in range(self.rows):
            for c in range(self.columns):
                x = round(self.x0 + c * fw)
                y = round(self.y0 + r * fh)
                yield x, y, round(self.x0 + (c + 1) * fw) - x, round(self.y0 + (r + 1) * fh) - y

    def bounds(self):
        """Every pixel the sprite's pieces may sample, including pieces outside the grid."""
        x0 = min(self.x0, self.x1 - self.right - self.left)
        return x0, self.y0, max(self.x1, self.x0 + self.left + self.right), self.y1


def read_tables(path):
    """The sheets whose tables the file holds: the toolkit's and the program's live apart."""
    text = open(path, encoding="utf-8").read()
    tables = {}
    for sheet, (array, _, _, _) in SHEETS.items():
        m = re.search(r"const (?:\w+::)?SpriteRecord " + array + r"\[\] = \{(.*?)\n\};", text, re.S)
        if not m:
            continue
        body = m.group(1)
        rows = [Sprite(r) for r in ROW.finditer(body)]
        if len(rows) != body.count('{"'):
            raise SystemExit("a row of %s does not have the expected form" % array)
        refuse_overlaps(sheet, rows)
        tables[sheet] = rows
    if not tables:
        raise SystemExit("no sprite table found in %s" % path)
    return tables


def refuse_overlaps(sheet, sprites):
    for i, a in enumerate(sprites):
        for b in sprites[i + 1:]:
            apart = a.x1 <= b.x0 or b.x1 <= a.x0 or a.y1 <= b.y0 or b.y1 <= a.y0
            if not apart and frozenset((a.name, b.name)) not in SHARED:
                raise SystemExit("sprites %s (%d, %d, %d, %d) and %s (%d, %d, %d, %d) overlap in the "
                                 "%s sheet" % (a.name, a.x0, a.y0, a.x1, a.y1, b.name, b.x0, b.y0,
                                               b.x1, b.y1, sheet))


class Canvas:
    """Straight-alpha RGBA pixels, top row first."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [(0, 0, 0, 0)] * (width * height)

    def get(self, x, y):
        return self.px[y * self.width + x]

    def set(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y * self.width + x] = c

    def blend(self, x, y, c, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        a = c[3] / 255.0 * min(coverage, 1.0)
        dr, dg, db, da = self.get(x, y)
        da /= 255.0
        out = a + da * (1 - a)
        if out <= 0:
            return
        mix = [(c[i] * a + (dr, dg, db)[i] * da * (1 - a)) / out for i in range(3)]
        self.set(x, y, tuple(int(round(v)) for v in mix) + (int(round(out * 255)),))

    def shape(self, box, inside, color, samples=4):
        """Fills the pixels of box (x0, y0, x1, y1) by the share of samples inside(x, y)."""
        x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                          int(math.ceil(box[2])), int(math.ceil(box[3])))
        step = 1.0 / samples
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = sum(inside(x + (i + 0.5) * step, y + (j + 0.5) * step)
                           for i in range(samples) for j in range(samples))
                self.blend(x, y, color, hits / (samples * samples))

    def fill(self, x, y, w, h, color):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.set(xx, yy, color)

    def rounded(self, x, y, w, h, radius, color):
        def inside(px, py):
            cx = min(max(px, x + radius), x + w - radius)
            cy = min(max(py, y + radius), y + h - radius)
            return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius
        self.shape((x, y, x + w, y + h), inside, color)

    def circle(self, cx, cy, r, color):
        self.shape((cx - r, cy - r, cx + r, cy + r),
                   lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r, color)

    def ring(self, cx, cy, r, width, color):
        inner = r - width
        self.shape((cx - r, cy - r, cx + r, cy + r),
                   lambda px, py: inner * inner <= (px - cx) ** 2 + (py - cy) ** 2 <= r * r, color)

    def line(self, ax, ay, bx, by, width, color):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9

        def inside(px, py):
            t = min(max(((px - ax) * dx + (py - ay) * dy) / length2, 0), 1)
            qx, qy = ax + t * dx - px, ay + t * dy - py
            return qx * qx + qy * qy <= width * width / 4
        pad = width
        self.shape((min(ax, bx) - pad, min(ay, by) - pad, max(ax, bx) + pad, max(ay, by) + pad),
                   inside, color)

    def polygon(self, points, color):
        def inside(px, py):
            result = False
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
                    result = not result
            return result
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.shape((min(xs), min(ys), max(xs), max(ys)), inside, color)


def shade(c, k, alpha=None):
    out = tuple(max(0, min(255, int(v * k))) for v in c[:3])
    return out + ((c[3] if len(c) > 3 else 255) if alpha is None else alpha,)


WHITE = (255, 255, 255, 255)
PANEL = (44, 46, 51, 255)
DARK = (24, 25, 28, 255)
EDGE = (78, 82, 90, 255)
ACCENT = (46, 134, 222, 255)
SELECTION = (38, 110, 196, 255)  # white text on it: 5.1:1
LIST_SELECTION = (100, 176, 255, 255)  # tinted 0xBB: black text on it 5.1:1
GLYPH = (240, 244, 248, 255)
GREEN = (58, 170, 92, 255)
RED = (214, 64, 58, 255)
AMBER = (232, 170, 40, 255)
STATE_LIGHT = [1.0, 1.25, 0.8, 0.55]  # normal, hot, pushed, disabled


def button_face(cv, x, y, w, h, base, state, radius=4):
    k = STATE_LIGHT[state % 4]
    cv.rounded(x, y, w, h, radius, shade(EDGE, k))
    cv.rounded(x + 1, y + 1, w - 2, h - 2, radius - 1, shade(base, k))
    for i in range(1, h // 2):  # a soft highlight on the upper half
        cv.fill(x + radius, y + i, w - 2 * radius, 1, shade(base, k * (1.12 - 0.2 * i / h)))


def panel(cv, x, y, w, h, fill, edge, radius=0, width=1):
    if radius:
        cv.rounded(x, y, w, h, radius, edge)
        cv.rounded(x + width, y + width, w - 2 * width, h - 2 * width, max(radius - width, 0), fill)
    else:
        cv.fill(x, y, w, h, edge)
        cv.fill(x + width, y + width, w - 2 * width, h - 2 * width, fill)


def arrow(cv, x, y, w, h, direction, color):
    cx, cy = x + w / 2, y + h / 2
    s = min(w, h) / 2 - 1
    tips = {
        "up": [(cx - s, cy + s / 2), (cx + s, cy + s / 2), (cx, cy - s / 2)],
        "down": [(cx - s, cy - s / 2), (cx + s, cy - s / 2), (cx, cy + s / 2)],
        "left": [(cx + s / 2, cy - s), (cx + s / 2, cy + s), (cx - s / 2, cy)],
        "right": [(cx - s / 2, cy - s), (cx - s / 2, cy + s), (cx + s / 2, cy)],
    }
    cv.polygon(tips[direction], color)


def shadow(cv, x, y, w, h, inset):
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            d = min(xx - x, yy - y, x + w - 1 - xx, y + h - 1 - yy)
            cv.set(xx, yy, (0, 0, 0, int(110 * min(1.0, (d + 1) / inset))))


# Widget sheet styles: (canvas, sprite, frame rectangle, frame index).
def paint_widget(cv, s, x, y, w, h, f):
    n = s.name
    if n == "ui/window":
        panel(cv, x, y, w, h, PANEL, EDGE)
    elif n in ("ui/dialog", "ui/title"):
        shadow(cv, x, y, w, h, s.left - 2)
        fill = PANEL if n == "ui/dialog" else (58, 62, 70, 255)
        panel(cv, x + s.left - 2, y + s.top - 2, w - 2 * s.left + 4, h - 2 * s.top + 4, fill, EDGE,
              radius=3)
    elif n in ("ui/console", "ui/combo_list", "ui/oscilloscope"):
        panel(cv, x, y, w, h, DARK, EDGE, radius=2)
    elif n in ("ui/button", "ui/combo"):
        button_face(cv, x, y, w, h, (66, 70, 78, 255), f, radius=5)
    elif n == "ui/checkbox":
        state, checked = f % 4, f >= 4
        k = STATE_LIGHT[state]
        panel(cv, x + 2, y + 2, w - 4, h - 4, shade(DARK, k), shade(EDGE, k), radius=2)
        if checked:
            cv.line(x + 4.5, y + 8, x + 7, y + 11, 2, shade(ACCENT, k))
            cv.line(x + 7, y + 11, x + 11.5, y + 4.5, 2, shade(ACCENT, k))
    elif n == "ui/radio":
        cv.circle(x + 8, y + 8, 6, EDGE)
        cv.circle(x + 8, y + 8, 5, DARK)
        if f == 1:
            cv.circle(x + 8, y + 8, 2.5, ACCENT)
    elif n.startswith("ui/scroll_") and not n.startswith("ui/scroll_back") and \
            n not in ("ui/scroll_vert", "ui/scroll_hor"):
        direction = n.split("_")[1]
        # The arrow keeps clear of the two rows or columns the neighbouring arrow shares.
        if direction in ("up", "down"):
            ay = y if direction == "up" else y + 2
            arrow(cv, x, ay, w, h - 2, direction, shade((170, 175, 185, 255), STATE_LIGHT[f]))
        else:
            ax = x if direction == "left" else x + 2
            arrow(cv, ax, y, w - 2, h, direction, shade((170, 175, 185, 255), STATE_LIGHT[f]))
    elif n in ("ui/scroll_vert", "ui/scroll_hor"):
        radius = min(w, h) / 2 - 1
        cv.rounded(x + 1, y + 1, w - 2, h - 2, radius, shade((110, 116, 128, 255), STATE_LIGHT[f]))
    elif n in ("ui/scroll_back_vert", "ui/scroll_back_hor"):
        fits, disabled = f % 2, f >= 2
        fill = shade(DARK, 0.7 if disabled else 1.0)
        cv.rounded(x, y, w, h, min(w, h) / 2, fill if not fits else shade(fill, 0.85))
    elif n == "ui/list":
        # Frame lines left and right only: without top and bottom margins, anything at the
        # top or bottom rows would be stretched down the list.
        cv.fill(x, y, w, h, DARK)
        cv.fill(x, y, 1, h, EDGE)
        cv.fill(x + w - 1, y, 1, h, EDGE)
    elif n == "ui/listsel":
        cv.rounded(x, y, w, h, 2, LIST_SELECTION)
    elif n == "ui/list_group":
        arrow(cv, x, y, w, h, "right" if f == 0 else "down", (180, 184, 192, 255))
    elif n == "ui/edit":
        # Frame 1 is the disabled edit: its frame line fades; the focus shows by the caret.
        panel(cv, x, y, w, h, DARK, shade(EDGE, STATE_LIGHT[3]) if f == 1 else EDGE, radius=4)
    elif n in ("ui/editcursor", "ui/editsel"):
        cv.fill(x, y, w, h, SELECTION)
    elif n == "ui/bar":
        cv.fill(x, y, w, h, WHITE)
    elif n == "ui/rect":
        panel(cv, x, y, w, h, (255, 255, 255, 0), WHITE)
    elif n in ("ui/vsplit", "ui/hsplit"):
        cv.fill(x, y, w, h, shade((96, 102, 112, 255), STATE_LIGHT[f]))
    elif n == "ui/slider":
        cv.fill(x, y + 2, w, 3, EDGE)
    elif n in ("ui/lthumb", "ui/rthumb"):
        k = STATE_LIGHT[f]
        pointer_left = n == "ui/rthumb"
        body = (x + 12, y + 2, w - 14, h - 4) if pointer_left else (x + 2, y + 2, w - 14, h - 4)
        cv.rounded(*body, 3, shade((120, 126, 140, 255), k))
        tip_x = x + 1 if pointer_left else x + w - 1
        base_x = x + 13 if pointer_left else x + w - 13
        cv.polygon([(base_x, y + 2), (base_x, y + h - 2), (tip_x, y + h / 2)],
                   shade((120, 126, 140, 255), k))
    elif n in ("ui/lthumb_shadow", "ui/rthumb_shadow"):
        shadow(cv, x, y, w, h, 4)
    else:
        raise SystemExit("no style for sprite " + n)


# A 3 x 5 pixel pattern per character cell of the bitmap-font grids; nothing draws them, the
# glyph fonts carry the same names.
def paint_font(cv, s, x, y, w, h, f):
    code = 32 + f
    scale = max(1, min(w // 5, h // 7))
    for bit in range(15):
        if code * 2654435761 >> (bit + 7) & 1:
            cv.fill(x + 1 + (bit % 3) * scale, y + 1 + (bit // 3) * scale, scale, scale, WHITE)


def icon(cv, kind, x, y, w, h, k=1.0, color=(215, 220, 228, 255)):
    c = shade(color, k)
    cx, cy, s = x + w / 2, y + h / 2, min(w, h) / 2
    if kind == "return":
        cv.line(cx + s * 0.4, cy - s * 0.3, cx + s * 0.4, cy + s * 0.2, 2, c)
        cv.line(cx + s * 0.4, cy + s * 0.2, cx - s * 0.3, cy + s * 0.2, 2, c)
        cv.polygon([(cx - s * 0.5, cy + s * 0.2), (cx - s * 0.2, cy - s * 0.05),
                    (cx - s * 0.2, cy + s * 0.45)], c)
    elif kind == "frame":
        cv.rounded(cx - s * 0.5, cy - s * 0.4, s, s * 0.7, 1.5, c)
        cv.rounded(cx - s * 0.4, cy - s * 0.3, s * 0.8, s * 0.5, 1, shade(DARK, 1.0))
        cv.fill(int(cx - 1), int(cy + s * 0.3), 2, 3, c)
    elif kind == "trace":
        cv.circle(cx, cy, s * 0.4, shade(RED, k))
    elif kind == "pause":
        cv.fill(int(cx - s * 0.35), int(cy - s * 0.4), 3, int(s * 0.8), c)
        cv.fill(int(cx + s * 0.35) - 3, int(cy - s * 0.4), 3, int(s * 0.8), c)
    elif kind == "unpause":
        cv.polygon([(cx - s * 0.3, cy - s * 0.4), (cx - s * 0.3, cy + s * 0.4),
                    (cx + s * 0.4, cy)], c)
    elif kind == "nextframe":
        cv.polygon([(cx - s * 0.4, cy - s * 0.4), (cx - s * 0.4, cy + s * 0.4), (cx + s * 0.2, cy)], c)
        cv.fill(int(cx + s * 0.25), int(cy - s * 0.4), 2, int(s * 0.8), c)
    elif kind == "csvexport":
        for i in range(3):
            cv.fill(int(cx - s * 0.45), int(cy - s * 0.35 + i * s * 0.3), int(s * 0.9), 2, c)
        cv.line(cx + s * 0.1, cy + s * 0.2, cx + s * 0.45, cy + s * 0.45, 2, shade(GREEN, k))
    elif kind == "stopexport":
        cv.rounded(cx - s * 0.35, cy - s * 0.35, s * 0.7, s * 0.7, 1.5, shade(RED, k))
    elif kind == "gear":
        for i in range(8):
            a = i * math.pi / 4
            cv.line(cx, cy, cx + math.cos(a) * s * 0.75, cy + math.sin(a) * s * 0.75, 2.5, c)
        cv.circle(cx, cy, s * 0.5, c)
        cv.circle(cx, cy, s * 0.2, shade(DARK, 1.0))
    elif kind == "check":
        cv.line(cx - s * 0.45, cy, cx - s * 0.1, cy + s * 0.35, 2.5, c)
        cv.line(cx - s * 0.1, cy + s * 0.35, cx + s * 0.5, cy - s * 0.4, 2.5, c)
    elif kind == "cross":
        cv.line(cx - s * 0.4, cy - s * 0.4, cx + s * 0.4, cy + s * 0.4, 2, c)
        cv.line(cx - s * 0.4, cy + s * 0.4, cx + s * 0.4, cy - s * 0.4, 2, c)
    elif kind == "linechart":
        cv.line(x + 2, y + h - 4, cx - 1, cy, 1.5, c)
        cv.line(cx - 1, cy, cx + 2, cy + 3, 1.5, c)
        cv.line(cx + 2, cy + 3, x + w - 2, y + 3, 1.5, c)
    elif kind == "stackchart":
        cv.polygon([(x + 2, y + h - 2), (x + 2, cy + 2), (cx, cy - 2), (x + w - 2, y + 3),
                    (x + w - 2, y + h - 2)], c)
    else:
        raise SystemExit("no icon " + kind)


TOOLBAR_ICONS = {"return": "return", "frame": "frame", "frame_act": "frame", "trace": "trace",
                 "trace_act": "trace", "pause": "pause", "unpause": "unpause",
                 "nextframe": "nextframe", "csvexport": "csvexport", "stopexport": "stopexport"}


def paint_toolbar(cv, s, x, y, w, h, f):
    n = s.name
    if n.startswith("orv/toolbar/button_"):
        kind = n[len("orv/toolbar/button_"):]
        if kind.endswith("_act"):
            button_face(cv, x + 2, y + 2, w - 4, h - 4, (40, 88, 140, 255), f)
        elif f != 0:
            button_face(cv, x + 2, y + 2, w - 4, h - 4, (66, 70, 78, 255), f)
        icon(cv, TOOLBAR_ICONS[kind], x + 2, y + 2, w - 4, h - 4, STATE_LIGHT[f])
    elif n == "orv/toolbar/background":
        # Zero-width grid: the two border pieces lie left and right of x0, and the centre
        # spans both backwards and samples a column beyond each: all alike.
        bx0, _, bx1, _ = s.bounds()
        for yy in range(s.y0, s.y1):
            cv.fill(bx0, yy, bx1 - bx0, 1, shade(PANEL, 1.1 - 0.3 * yy / s.y1))
    elif n == "orv/toolbar/window":
        panel(cv, x, y, w, h, PANEL, EDGE, radius=2)
    else:
        raise SystemExit("no style for sprite " + n)


def paint_application(cv, s, x, y, w, h, f):
    n = s.name
    if n == "orv/icon/rec":
        cv.circle(x + 8, y + 8, 5, RED)
    elif n == "orv/icon/error":
        cv.circle(x + 8, y + 8, 7, RED)
        icon(cv, "cross", x + 3, y + 3, 10, 10, 1.0, WHITE)
    elif n == "orv/icon/hint":
        cv.circle(x + 8, y + 8, 7, ACCENT)
        cv.fill(x + 7, y + 7, 2, 5, WHITE)
        cv.fill(x + 7, y + 4, 2, 2, WHITE)
    elif n == "orv/icon/capture":
        cv.rounded(x + 1, y + 4, 14, 10, 2, (190, 196, 206, 255))
        cv.circle(x + 8, y + 9, 3, DARK)
        cv.fill(x + 5, y + 2, 6, 2, (190, 196, 206, 255))
    elif n == "orv/icon/progress":
        cx, cy = x + w / 2, y + h / 2
        for i in range(12):  # a spinner: the bright dot moves one step per frame
            a = (i - f) * math.pi / 6
            bright = 0.35 + 0.65 * (((i - f) % 12) == 0)
            cv.circle(cx + math.cos(a) * 6, cy + math.sin(a) * 6, 1.6, shade(WHITE, bright))
    elif n == "orv/title":
        panel(cv, x, y, w, h, (58, 62, 70, 255), EDGE)
    elif n == "orv/connection_dlg":
        cv.fill(x, y, w - 2, h, PANEL)
        cv.fill(x + w - 2, y, 2, h, EDGE)
    elif n in ("orv/applist", "orv/chart"):
        panel(cv, x, y, w, h, DARK, EDGE, radius=3)
    elif n == "orv/badge":
        # Charts lay it untinted under their label rows and at 0x8F over a chart a drop would go
        # to. A faint panel: the series names on it take the palette's colours, which only a dark
        # ground lets read (the chart lifts a colour until it reads, and the darker the ground,
        # the less); its corners stay within the nine-patch's 5-pixel margins.
        cv.rounded(x, y, w, h, 4, shade(WHITE, 1, alpha=26))
    elif n == "orv/rounded_rect":
        cv.rounded(x, y, w, h, min(w, h) / 2 - 1, WHITE)
    elif n == "orv/address/bkgr":
        panel(cv, x, y, w, h, DARK, EDGE, radius=2)
    elif n in ("orv/button/connect", "orv/button/stop"):
        connect = n.endswith("connect")
        button_face(cv, x + 1, y + 1, w - 2, h - 2, shade(GREEN if connect else RED, 0.8), f,
                    radius=5)
        # A play triangle starts, a square stops; dimmed with the face in every state.
        glyph = shade(GLYPH, min(1.0, STATE_LIGHT[f]))
        cx, cy = x + w / 2, y + h / 2
        if connect:
            cv.polygon([(cx - 5, cy - 7), (cx - 5, cy + 7), (cx + 7, cy)], glyph)
        else:
            cv.rounded(cx - 6, cy - 6, 12, 12, 1.5, glyph)
    elif n in ("orv/button/settings", "orv/button/settings_error"):
        # Kept clear of its right-hand columns: the stop button's grid begins there.
        icon(cv, "gear", x + 1, y + 4, w - 6, h - 8, STATE_LIGHT[f])
        if n.endswith("error"):
            cv.circle(x + w - 8, y + 7, 3, RED)
    elif n in ("orv/button/ok", "orv/button/cancel"):
        button_face(cv, x + 1, y + 1, w - 2, h - 2, (66, 70, 78, 255), f)
        icon(cv, "check" if n.endswith("ok") else "cross", x + (w - 16) // 2, y + 3, 16, h - 6,
             STATE_LIGHT[f])
    elif n in ("orv/vprompt", "orv/hprompt"):
        cv.fill(x, y, w, h, shade(ACCENT, STATE_LIGHT[f]))
    elif n == "orv/close":
        icon(cv, "cross", x + 3, y + 3, w - 6, h - 6, STATE_LIGHT[f])
    elif n in ("orv/linechart", "orv/stackchart"):
        icon(cv, n.split("/")[1], x, y, w, h, STATE_LIGHT[f], ACCENT)
    else:
        raise SystemExit("no style for sprite " + n)


PAINTERS = {"widget": paint_widget, "font": paint_font, "toolbar": paint_toolbar,
            "application": paint_application}


def paint_sheet(sheet, sprites):
    _, width, height, _ = SHEETS[sheet]
    out = Canvas(width, height)
    owned = bytearray(width * height)
    for s in sprites:
        layer = Canvas(width, height)
        for f, (x, y, w, h) in enumerate(s.frames()):
            PAINTERS[sheet](layer, s, x, y, w, h, f)
        seal_centres(layer, s)
        bx0, by0, bx1, by1 = s.bounds()
        for y in range(max(by0, 0), min(by1, height)):
            for x in range(max(bx0, 0), min(bx1, width)):
                if not owned[y * width + x]:
                    owned[y * width + x] = 1
                    out.set(x, y, layer.get(x, y))
    add_gutters(out, owned, sprites)
    return out


def seal_centres(cv, s):
    """Repeats each frame's centre edge into the border row or column next to it, on sides
    whose border is at least two pixels wide (a one-pixel border is all frame line)."""
    for x, y, w, h in s.frames():
        cx0, cy0, cx1, cy1 = x + s.left, y + s.top, x + w - s.right, y + h - s.bottom
        if cx1 <= cx0 or cy1 <= cy0:
            continue  # zero-size centres: their styles paint both border pieces alike
        for yy in range(cy0, cy1):
            if s.left >= 2:
                cv.set(cx0 - 1, yy, cv.get(cx0, yy))
            if s.right >= 2:
                cv.set(cx1, yy, cv.get(cx1 - 1, yy))
        for xx in range(cx0, cx1):
            if s.top >= 2:
                cv.set(xx, cy0 - 1, cv.get(xx, cy0))
            if s.bottom >= 2:
                cv.set(xx, cy1, cv.get(xx, cy1 - 1))


def add_gutters(cv, owned, sprites):
    """Copies each sprite's edge pixels one pixel outward into pixels no sprite owns."""
    w, h = cv.width, cv.height
    for s in sprites:
        x0, y0, x1, y1 = s.bounds()
        for y in range(y0 - 1, y1 + 1):
            for x in range(x0 - 1, x1 + 1):
                if not (0 <= x < w and 0 <= y < h) or owned[y * w + x]:
                    continue
                sx, sy = min(max(x, x0), x1 - 1), min(max(y, y0), y1 - 1)
                if 0 <= sx < w and 0 <= sy < h:
                    cv.set(x, y, cv.get(sx, sy))
                    owned[y * w + x] = 2


def encode_tga(cv, run_length):
    """A 32-bit TGA, bottom-up rows, descriptor 8 (eight alpha bits), TGA 2.0 footer."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if run_length else 2, 0, 0, 0, 0, 0,
                         cv.width, cv.height, 32, 8)
    rows = []
    for y in range(cv.height - 1, -1, -1):
        rows.append([bytes((b, g, r, a)) for (r, g, b, a) in cv.px[y * cv.width:(y + 1) * cv.width]])
    if run_length:
        data = b"".join(rle_row(row) for row in rows)
    else:
        data = b"".join(b"".join(row) for row in rows)
    footer = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0"
    return header + data + footer


def rle_row(pixels):
    """Run packets for repeated pixels, raw packets otherwise; at most 128 pixels a packet."""
    out = bytearray()
    i, n = 0, len(pixels)
    while i < n:
        run = 1
        while i + run < n and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out.append(0x80 | (run - 1))
            out += pixels[i]
            i += run
            continue
        start = i
        while i < n and i - start < 128 and (i + 1 >= n or pixels[i + 1] != pixels[i]):
            i += 1
        if i == start:  # the next pixel starts a run
            i += 1
        out.append(i - start - 1)
        out += b"".join(pixels[start:i])
    return bytes(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tables", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    tables = read_tables(args.tables)
    os.makedirs(args.out, exist_ok=True)
    for sheet, sprites in tables.items():
        data = encode_tga(paint_sheet(sheet, sprites), SHEETS[sheet][3])
        path = os.path.join(args.out, sheet + ".tga")
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
