#!/usr/bin/env python3
"""Draws the editor's skin bitmaps: a flat dark look made of rounded shapes, strokes and arcs,
written as PNG (and one uncompressed BMP) with zlib and struct only. Deterministic: the same
script always writes the same bytes.

    make_skins.py OUTDIR     writes every skin into OUTDIR
    make_skins.py --list     prints the file names, one a line

Sizes follow the views that draw the pictures: strips hold as many sub-images as their control
steps through, stacked states are as high as the control, caps and tiles are as high as the bars
built from them. Pictures whose colour the editor replaces by tinting ("colorchange", lane
copies) are drawn in white; only their alpha matters."""
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# colours of the look

BASE = (20, 18, 23)
HEAD = (30, 27, 34)
MOD_PANEL = (28, 25, 31)
FX_PANEL = (37, 33, 41)
PANEL_LIGHT = (58, 52, 62)  # the editor's light panel colour; the corners must match it
SELECT_BAR = (43, 40, 47)  # fill of the menus' selection bar between its two caps
TRACK = (50, 45, 56)
CONTROL = (70, 64, 76)
CONTROL_HI = (96, 88, 106)
KEY_WHITE = (88, 80, 96)
KEY_BLACK = (50, 45, 56)
TEXT_SELECT = (233, 223, 249)
TEXT_UNSELECT = (128, 122, 132)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
METER = (120, 214, 150)
CLIP = (203, 101, 101)

# The lane palette of the editor, in index order (the swatch grid shows it).
PALETTE = [
    (135, 23, 69), (205, 24, 104), (252, 68, 111), (249, 86, 153), (245, 119, 141),
    (216, 100, 61), (241, 140, 108), (216, 177, 77), (127, 205, 98), (133, 135, 52),
    (94, 136, 60), (17, 136, 68), (55, 161, 90), (34, 85, 42), (73, 117, 88),
    (27, 203, 140), (8, 135, 124), (13, 178, 172), (37, 146, 179), (7, 101, 122),
    (37, 109, 100), (68, 100, 100), (7, 91, 137), (94, 130, 164), (0, 113, 202),
    (48, 77, 211), (110, 63, 244), (137, 72, 220), (43, 52, 127), (99, 102, 134),
    (72, 42, 128), (97, 56, 130), (140, 22, 159), (130, 40, 130), (170, 72, 166),
    (200, 35, 164), (143, 11, 95), (101, 21, 92), (99, 15, 15), (136, 23, 25),
    (169, 49, 33), (136, 63, 30), (135, 89, 37), (87, 55, 53), (118, 107, 94),
]
DEFAULT_LANE_COLOURS = [32, 35, 3, 4, 6, 7, 8, 15, 17, 18, 24, 25, 26, 27]

# ---------------------------------------------------------------------------------------------
# a small RGBA canvas with anti-aliased shapes (coverage from signed distances)


def clamp01(v):
    return 0.0 if v <= 0.0 else (1.0 if v >= 1.0 else v)


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(w * h * 4)

    def fill(self, colour, alpha=255, box=None):
        """Sets (no blending) the pixels of box (x0, y0, x1, y1) or of the whole image."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(self.w, x1), min(self.h, y1)
        if x1 <= x0:
            return
        run = bytes((colour[0], colour[1], colour[2], alpha)) * (x1 - x0)
        for y in range(y0, y1):
            i = (y * self.w + x0) * 4
            self.px[i:i + len(run)] = run

    def blend(self, x, y, colour, a):
        """Source-over of colour with alpha a (0..1) onto pixel (x, y), straight alpha."""
        if a <= 0.0:
            return
        px = self.px
        i = (y * self.w + x) * 4
        da = px[i + 3] / 255.0
        if a >= 1.0 or da == 0.0:
            px[i], px[i + 1], px[i + 2] = colour
            px[i + 3] = int(a * 255 + 0.5)
            return
        k = da * (1.0 - a)
        oa = a + k
        px[i] = int((colour[0] * a + px[i] * k) / oa + 0.5)
        px[i + 1] = int((colour[1] * a + px[i + 1] * k) / oa + 0.5)
        px[i + 2] = int((colour[2] * a + px[i + 2] * k) / oa + 0.5)
        px[i + 3] = int(oa * 255 + 0.5)

    def span(self, y, xa, xb, colour, a):
        """Full coverage from xa to xb on row y; fast where the result does not depend on the
        destination (opaque source, or a transparent destination)."""
        xa, xb = max(0, xa), min(self.w, xb)
        if xb <= xa:
            return
        i, j = (y * self.w + xa) * 4, (y * self.w + xb) * 4
        if a >= 1.0 or not any(self.px[i + 3:j:4]):
            self.px[i:j] = bytes((colour[0], colour[1], colour[2], int(a * 255 + 0.5))) * (xb - xa)
        else:
            for x in range(xa, xb):
                self.blend(x, y, colour, a)

    def shade(self, box, distance, colour, alpha=1.0):
        """Blends colour over box wherever distance(x, y) (at pixel centres, negative inside)
        gives coverage."""
        x0, y0, x1, y1 = box
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                c = 0.5 - distance(x + 0.5, cy)
                if c > 0.0:
                    self.blend(x, y, colour, alpha * (1.0 if c >= 1.0 else c))

    # shapes -----------------------------------------------------------------------------------

    def rrect(self, x0, y0, x1, y1, r, colour, alpha=1.0):
        """Filled rounded rectangle; interior rows are filled as spans."""
        r = min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0)
        dist = rrect_distance(x0, y0, x1, y1, r)
        for y in range(max(0, int(math.floor(y0))), min(self.h, int(math.ceil(y1)))):
            cy = y + 0.5
            if cy - 0.5 >= y0 + r and cy + 0.5 <= y1 - r:
                # straight sides only: anti-aliased edge pixels, a span between them
                xa, xb = int(math.ceil(x0)), int(math.floor(x1))
                for x in (int(math.floor(x0)), xb):
                    if 0 <= x < self.w and x < math.ceil(x1):
                        c = clamp01(0.5 - dist(x + 0.5, cy))
                        if 0.0 < c < 1.0:
                            self.blend(x, y, colour, alpha * c)
                self.span(y, xa, xb, colour, alpha)
            else:
                for x in range(max(0, int(math.floor(x0))), min(self.w, int(math.ceil(x1)))):
                    c = 0.5 - dist(x + 0.5, cy)
                    if c > 0.0:
                        self.blend(x, y, colour, alpha * (1.0 if c >= 1.0 else c))

    def rrect_outline(self, x0, y0, x1, y1, r, width, colour, alpha=1.0):
        """A stroke of width along the inside of a rounded rectangle."""
        r = min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0)
        d = rrect_distance(x0, y0, x1, y1, r)
        half = width / 2.0
        self.shade((x0, y0, x1, y1), lambda x, y: abs(d(x, y) + half) - half, colour, alpha)

    def disc(self, cx, cy, radius, colour, alpha=1.0):
        self.shade((cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1),
                   lambda x, y: math.hypot(x - cx, y - cy) - radius, colour, alpha)

    def ring(self, cx, cy, radius, width, colour, alpha=1.0):
        half = width / 2.0
        o = radius + half + 1
        self.shade((cx - o, cy - o, cx + o, cy + o),
                   lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) - half, colour, alpha)

    def stroke(self, points, width, colour, alpha=1.0):
        """A polyline with round caps and joins; overlapping segments do not darken."""
        segs = list(zip(points, points[1:])) or [(points[0], points[0])]
        half = width / 2.0
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        box = (min(xs) - half - 1, min(ys) - half - 1, max(xs) + half + 1, max(ys) + half + 1)

        def d(x, y):
            return min(segment_distance(x, y, a, b) for a, b in segs) - half

        self.shade(box, d, colour, alpha)

    def polygon(self, points, colour, alpha=1.0):
        """A filled convex polygon (points clockwise on screen)."""
        edges = []
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            length = math.hypot(bx - ax, by - ay) or 1.0
            # outward normal of a clockwise (screen) polygon
            edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def d(x, y):
            return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)

        self.shade((min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1), d, colour, alpha)

    def paste(self, other, ox, oy):
        """Copies other's pixels (no blending) with its top-left at (ox, oy)."""
        for y in range(other.h):
            if 0 <= oy + y < self.h:
                src = other.px[y * other.w * 4:(y + 1) * other.w * 4]
                i = ((oy + y) * self.w + ox) * 4
                self.px[i:i + len(src)] = src

    def crop(self, x0, y0, x1, y1):
        out = Image(x1 - x0, y1 - y0)
        for y in range(y0, y1):
            i = (y * self.w + x0) * 4
            out.px[(y - y0) * out.w * 4:(y - y0 + 1) * out.w * 4] = self.px[i:i + out.w * 4]
        return out

    def over(self, other, ox, oy):
        """Source-over of other at (ox, oy)."""
        for y in range(other.h):
            for x in range(other.w):
                i = (y * other.w + x) * 4
                a = other.px[i + 3]
                if a:
                    self.blend(ox + x, oy + y, tuple(other.px[i:i + 3]), a / 255.0)


def rrect_distance(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return d


def segment_distance(x, y, a, b):
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def stack(images):
    """States one above the other."""
    out = Image(images[0].w, sum(i.h for i in images))
    y = 0
    for i in images:
        out.paste(i, 0, y)
        y += i.h
    return out


def states(w, h, count, painter):
    return stack([paint(w, h, lambda img, s=s: painter(img, s)) for s in range(count)])


def paint(w, h, painter):
    img = Image(w, h)
    painter(img)
    return img


# ---------------------------------------------------------------------------------------------
# arcs of the knobs: the ring's pixels with their polar coordinates are worked out once and
# reused for every sub-image

SWEEP = 270.0  # degrees, from 7:30 through 12 to 4:30


def knob_angle(value):
    return -SWEEP / 2 + SWEEP * value


class ArcGeometry:
    def __init__(self, cx, cy, radius, width):
        self.cx, self.cy, self.radius, self.half = cx, cy, radius, width / 2.0
        o = int(radius + width) + 2
        self.pixels = []
        for y in range(int(cy) - o, int(cy) + o):
            for x in range(int(cx) - o, int(cx) + o):
                px, py = x + 0.5 - cx, y + 0.5 - cy
                r = math.hypot(px, py)
                if abs(r - radius) - self.half < 1.0:
                    self.pixels.append((x, y, px, py, r, math.degrees(math.atan2(px, -py))))

    def draw(self, img, a0, a1, colour, alpha=1.0):
        """Arc from angle a0 to a1 (degrees clockwise from 12 o'clock) with round ends."""
        if a1 < a0:
            a0, a1 = a1, a0
        if a1 - a0 < 1e-6:
            return
        ends = [(self.radius * math.sin(math.radians(a)), -self.radius * math.cos(math.radians(a)))
                for a in (a0, a1)]
        for x, y, px, py, r, phi in self.pixels:
            if a0 <= phi <= a1:
                d = abs(r - self.radius) - self.half
            else:
                d = min(math.hypot(px - ex, py - ey) for ex, ey in ends) - self.half
            c = 0.5 - d
            if c > 0.0:
                img.blend(x, y, colour, alpha * (1.0 if c >= 1.0 else c))


def pointer(img, cx, cy, angle, r0, r1, width, colour):
    s, c = math.sin(math.radians(angle)), -math.cos(math.radians(angle))
    img.stroke([(cx + s * r0, cy + c * r0), (cx + s * r1, cy + c * r1)], width, colour)


def knob_strip(frame_w, frame_h, frames, painter, base=None):
    """Sub-images side by side; painter(img, value) draws one over a copy of base (the parts that
    do not move)."""
    strip = Image(frame_w * frames, frame_h)
    for f in range(frames):
        frame = Image(frame_w, frame_h)
        if base:
            frame.px[:] = base.px
        painter(frame, f / (frames - 1))
        strip.paste(frame, f * frame_w, 0)
    return strip


BIG = dict(w=88, h=106, cx=44.0, cy=44.0)
SMALL = dict(w=64, h=88, cx=32.0, cy=32.0)
big_ring = ArcGeometry(BIG["cx"], BIG["cy"], 36.0, 4.0)
small_ring = ArcGeometry(SMALL["cx"], SMALL["cy"], 24.0, 3.0)


def big_body_base(img):
    big_ring.draw(img, knob_angle(0), knob_angle(1), TRACK)
    img.disc(BIG["cx"], BIG["cy"], 24.0, CONTROL)
    img.ring(BIG["cx"], BIG["cy"], 23.5, 1.0, CONTROL_HI)


def big_body(img, value):
    pointer(img, BIG["cx"], BIG["cy"], knob_angle(value), 9.0, 19.0, 4.0, TEXT_SELECT)


def small_knob_base(img):
    small_ring.draw(img, knob_angle(0), knob_angle(1), TRACK)
    img.disc(SMALL["cx"], SMALL["cy"], 15.0, CONTROL)


def small_knob(bipolar):
    def draw(img, value):
        small_ring.draw(img, 0.0 if bipolar else knob_angle(0), knob_angle(value), TEXT_SELECT)
        pointer(img, SMALL["cx"], SMALL["cy"], knob_angle(value), 5.0, 12.0, 3.0, TEXT_SELECT)

    return draw


# ---------------------------------------------------------------------------------------------
# three-piece bars: a whole bar is drawn once and cut into its caps and a middle tile


def bar_pieces(height, left, middle, right, painter):
    """painter(img) draws a bar over the whole width of img; returns (left, middle, right)."""
    total = left + middle + right + 48
    whole = paint(total, height, painter)
    mid0 = left + 24
    return (whole.crop(0, 0, left, height), whole.crop(mid0, 0, mid0 + middle, height),
            whole.crop(total - right, 0, total, height))


def column_pieces(width, top, middle, bottom, painter):
    total = top + middle + bottom + 48
    whole = paint(width, total, painter)
    mid0 = top + 24
    return (whole.crop(0, 0, width, top), whole.crop(0, mid0, width, mid0 + middle),
            whole.crop(0, total - bottom, width, total))


# ---------------------------------------------------------------------------------------------
# glyphs: polylines in a unit box (y down), scaled into a rectangle


def place(points, x0, y0, w, h):
    return [(x0 + px * w, y0 + py * h) for px, py in points]


def curve(fn, steps=48):
    return [(i / steps, fn(i / steps)) for i in range(steps + 1)]


MODE_GLYPHS = {
    "value": [[(0.0, 0.5), (1.0, 0.5)]],
    "fromto": [curve(lambda f: 0.85 - 0.7 * (1 - (1 - f) ** 3))],
    "step": [[(0, .8), (.25, .8), (.25, .45), (.5, .45), (.5, .65), (.75, .65), (.75, .2), (1, .2)]],
    "steptrain": [[(0, .85), (.08, .85), (.16, .2), (.3, .85), (.42, .85), (.5, .4), (.62, .85),
                   (.74, .85), (.82, .2), (.94, .85), (1, .85)]],
    "envfol": [[(0, .85), (.12, .3), (.25, .5), (.38, .25), (.5, .55), (.62, .45), (.75, .7),
                (.88, .65), (1, .85)]],
    "attrel": [[(0, .85), (.22, .2), (.78, .2), (1, .85)]],
    "lfosin": [curve(lambda f: 0.5 - 0.35 * math.sin(2 * math.pi * f))],
    "lfosqu": [[(0, .5), (0, .2), (.5, .2), (.5, .8), (1, .8), (1, .5)]],
    "lfotri": [[(0, .5), (.25, .15), (.75, .85), (1, .5)]],
    "lfosaw": [[(0, .2), (.5, .8), (.5, .2), (1, .8)]],
    "lfornd": [[(0, .6), (.2, .6), (.2, .25), (.4, .25), (.4, .75), (.6, .75), (.6, .4), (.8, .4),
                (.8, .85), (1, .85)]],
}


def draw_glyph(img, lines, x0, y0, w, h, width, colour, alpha=1.0):
    for line in lines:
        img.stroke(place(line, x0, y0, w, h), width, colour, alpha)


# Letters of the word marks: strokes on a 4 x 6 grid.
LETTERS = {
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "S": [[(4, 0), (0, 0), (0, 3), (4, 3), (4, 6), (0, 6)]],
    "A": [[(0, 6), (0, 0), (4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "2": [[(0, 0), (4, 0), (4, 3), (0, 3), (0, 6), (4, 6)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "O": [[(0, 0), (4, 0), (4, 6), (0, 6), (0, 0)]],
}


def word(img, text, x0, y0, unit, width, colour, alpha=1.0):
    """Stroke letters of height 6 units; returns the right edge."""
    x = x0
    for ch in text:
        if ch == " ":
            x += 3 * unit
            continue
        for line in LETTERS[ch]:
            img.stroke([(x + px * unit, y0 + py * unit) for px, py in line], width, colour, alpha)
        x += 6 * unit
    return x - 2 * unit


def word_width(text, unit):
    return sum(3 * unit if ch == " " else 6 * unit for ch in text) - 2 * unit


# ---------------------------------------------------------------------------------------------
# buttons: four states stacked (off, off hovered, on, on hovered; a trigger uses the first three
# as normal, hovered, pressed)

BUTTON_STYLE = [
    (None, TEXT_UNSELECT),
    ((46, 42, 51), TEXT_SELECT),
    ((70, 62, 80), WHITE),
    ((86, 76, 98), WHITE),
]


def button(w, h, glyph, radius=6):
    """glyph(img, colour, state) draws the symbol."""

    def draw(img, s):
        back, fore = BUTTON_STYLE[s]
        if back:
            img.rrect(0, 0, w, h, radius, back)
        glyph(img, fore, s)

    return states(w, h, 4, draw)


def icon(lines, inset, width):
    def g(img, colour, s):
        draw_glyph(img, lines, inset, inset, img.w - 2 * inset, img.h - 2 * inset, width, colour)

    return g


def arrow_arc(img, colour, clockwise):
    """A round arrow: most of a circle with a head at its end."""
    cx, cy, r = 16.0, 16.5, 8.0
    a0, a1 = (-150.0, 120.0) if clockwise else (-120.0, 150.0)
    pts = [(cx + r * math.sin(math.radians(a)), cy - r * math.cos(math.radians(a)))
           for a in [a0 + (a1 - a0) * i / 40 for i in range(41)]]
    img.stroke(pts, 2.5, colour)
    end = a1 if clockwise else a0
    ex, ey = cx + r * math.sin(math.radians(end)), cy - r * math.cos(math.radians(end))
    tx, ty = math.cos(math.radians(end)), math.sin(math.radians(end))  # tangent, clockwise
    if not clockwise:
        tx, ty = -tx, -ty
    nx, ny = -ty, tx
    img.polygon(clockwise_points([(ex + tx * 5, ey + ty * 5), (ex - tx * 1 + nx * 4.5, ey - ty * 1 + ny * 4.5),
                                  (ex - tx * 1 - nx * 4.5, ey - ty * 1 - ny * 4.5)]), colour)


def clockwise_points(points):
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1]))
    return points if area > 0 else list(reversed(points))


def undo_glyph(flip):
    def g(img, colour, s):
        # a hook: a half circle ending in an arrow head pointing back
        cx, cy, r = 17.0, 17.0, 7.0
        pts = [(cx + r * math.sin(math.radians(a)), cy - r * math.cos(math.radians(a)))
               for a in [i * 180 / 30 for i in range(31)]]
        pts = [(9.0, 10.0)] + pts + [(12.0, 24.0)]
        if flip:
            pts = [(32 - x, y) for x, y in pts]
        img.stroke(pts, 2.5, colour)
        tip = (5.0, 10.0) if not flip else (27.0, 10.0)
        dx = 5.0 if not flip else -5.0
        img.polygon(clockwise_points([tip, (tip[0] + dx, tip[1] - 5), (tip[0] + dx, tip[1] + 5)]), colour)

    return g


def dice(img, colour, s):
    img.rrect_outline(7, 7, 25, 25, 4, 2.0, colour)
    for x, y in ((12, 12), (16, 16), (20, 20)):
        img.disc(x, y, 1.8, colour)


def sliders(img, colour, s):
    for y, k in ((10, 20), (16, 11), (22, 17)):
        img.stroke([(7, y), (25, y)], 2.0, colour)
        img.disc(k, y, 3.0, colour)


def link(img, colour, s):
    img.rrect_outline(5, 12, 19, 21, 4.5, 2.0, colour)
    img.rrect_outline(13, 12, 27, 21, 4.5, 2.0, colour)


def cross(img, colour, s):
    draw_glyph(img, [[(0, 0), (1, 1)], [(1, 0), (0, 1)]], 10, 10, 12, 12, 2.5, colour)


def dots(horizontal):
    def g(img, colour, s):
        for k in (-6, 0, 6):
            x, y = (16 + k, 16) if horizontal else (16, 16 + k)
            img.disc(x, y, 2.0, colour)

    return g


def chevron(direction):
    def g(img, colour, s):
        pts = [(11, 9), (5, 16), (11, 23)] if direction < 0 else [(5, 9), (11, 16), (5, 23)]
        img.stroke(pts, 2.5, colour)

    return g


def save_glyph(img, colour, s):
    img.stroke([(12, 4), (12, 14)], 2.0, colour)
    img.stroke([(8, 10), (12, 14), (16, 10)], 2.0, colour)
    img.stroke([(5, 15), (5, 19), (19, 19), (19, 15)], 2.0, colour)


def play_glyph(img, colour, s):
    img.polygon(clockwise_points([(31, 14), (47, 24), (31, 34)]), colour)


def host_glyph(img, colour, s):
    unit = 2.6
    x0 = (74 - word_width("HOST", unit)) / 2
    word(img, "HOST", x0, 24 - 3 * unit, unit, 2.2, colour)


def led(img, s):
    if s < 2:
        img.ring(10, 10, 5.5, 2.0, TEXT_UNSELECT if s == 0 else TEXT_SELECT)
    else:
        img.disc(10, 10, 6.5, TEXT_SELECT if s == 2 else WHITE)


def checkbox(img, s):
    if s < 2:
        img.rrect_outline(12, 12, 36, 36, 5, 2.0, TEXT_UNSELECT if s == 0 else TEXT_SELECT)
    else:
        img.rrect(12, 12, 36, 36, 5, TEXT_SELECT if s == 2 else WHITE)
        img.stroke([(17.5, 24), (22, 28.5), (30.5, 19)], 3.0, FX_PANEL)


def folder(img, colour):
    img.rrect(3, 6, 21, 19, 2, colour)
    img.rrect(3, 4, 11, 8, 1.5, colour)


# ---------------------------------------------------------------------------------------------
# the word mark


def logo(img, x0, y0, unit, colour, accent):
    # a small emblem of four step bars, then the name
    for k, hgt in enumerate((0.45, 0.8, 0.6, 1.0)):
        top = y0 + 6 * unit * (1 - hgt)
        img.rrect(x0 + k * 2.6 * unit, top, x0 + k * 2.6 * unit + 1.8 * unit, y0 + 6 * unit, unit * 0.5,
                  accent)
    word(img, "TESSALY2", x0 + 12 * unit, y0, unit, unit * 0.9, colour)


# ---------------------------------------------------------------------------------------------
# the skins, by file name

SKINS = {}


def skin(name):
    def register(fn):
        SKINS[name] = fn
        return fn

    return register


# full-window pictures -------------------------------------------------------------------------

@skin("abdunklung_full_1024x720.png")
def _():
    img = Image(2048, 1440)
    img.fill(BLACK, 150)
    return img


@skin("background.bmp")
def _():
    img = Image(2048, 1440)
    img.fill(BASE)
    img.fill(HEAD, box=(0, 0, 2048, 95))
    img.fill(MOD_PANEL, box=(0, 992, 2048, 1180))
    img.fill(FX_PANEL, box=(0, 1180, 2048, 1440))
    img.fill(TRACK, box=(0, 95, 2048, 96))
    logo(img, 22 + 6, 18 + 8, 4.2, TEXT_UNSELECT, CONTROL_HI)
    for x in (1348, 1794):  # the two faders' tracks
        img.rrect(x, 32, x + 120, 64, 6, TRACK)
    for y in (38, 54):  # the output meters' tracks
        img.rrect(1500, y, 1564, y + 4, 2, TRACK)
    return img


@skin("btn_tessaly2_logo_hover.png")
def _():
    return paint(262, 56, lambda img: logo(img, 6, 8, 4.2, TEXT_SELECT, TEXT_SELECT))


# panels -----------------------------------------------------------------------------------------

def panel(w, h):
    img = Image(w, h)
    img.rrect(0, 0, w, h, 16, PANEL_LIGHT)
    img.rrect(2, 2, w - 2, h - 2, 14, FX_PANEL)
    return img


@skin("browser_bg.png")
def _():
    return panel(1120, 800)


@skin("settings_bg.png")
def _():
    return panel(1120, 640)


@skin("settings_column_divider.png")
def _():
    return paint(4, 458, lambda img: img.rrect(0, 0, 4, 458, 2, PANEL_LIGHT))


def corner(kind, radius=16, colour=PANEL_LIGHT):
    """A quarter disc filling the corner of a panel; transparent outside the rounding."""
    cx = radius if "left" in kind else 0
    cy = radius if "top" in kind else 0
    img = Image(radius, radius)
    img.shade((0, 0, radius, radius), lambda x, y: math.hypot(x - cx, y - cy) - radius, colour)
    return img


for _kind in ("bottom_left", "bottom_right", "top_left", "top_right"):
    skin("panel_bg_corner_%s.png" % _kind)(lambda k=_kind: corner(k))


def corner_mask(kind, size=8, colour=MOD_PANEL):
    """Background colour outside a rounding, transparent inside: rounds the corner of a cell."""
    cx = size if "left" in kind else 0
    cy = size if "top" in kind else 0
    img = Image(size, size)
    img.shade((0, 0, size, size), lambda x, y: size - math.hypot(x - cx, y - cy), colour)
    return img


for _kind in ("bottom_left", "bottom_right", "top_left", "top_right"):
    skin("mod_step_corner_%s.png" % _kind)(lambda k=_kind: corner_mask(k))


@skin("panel_select_margin_left.png")
def _():
    img = Image(8, 44)
    img.rrect(0, 0, 20, 44, 6, SELECT_BAR)
    img.rrect(0, 8, 3, 36, 1.5, TEXT_SELECT)
    return img


@skin("panel_select_margin_right.png")
def _():
    img = Image(8, 44)
    img.rrect(-12, 0, 8, 44, 6, SELECT_BAR)
    return img


# about box --------------------------------------------------------------------------------------

@skin("about_logo.png")
def _():
    img = Image(688, 160)
    logo(img, 20, 30, 11.0, TEXT_SELECT, CONTROL_HI)
    for k, index in enumerate(DEFAULT_LANE_COLOURS):
        x = 20 + k * 46
        img.rrect(x, 126, x + 40, 134, 4, PALETTE[index])
    return img


@skin("about_strip_hover.png")
def _():
    img = Image(80, 526)
    for y in range(142, 526):
        img.span(y, 0, 80, WHITE, 0.22 * (1 - (y - 142) / 384.0))
    return img


@skin("swatches_grid.png")
def _():
    img = Image(1028, 188)
    for i, colour in enumerate(PALETTE):
        x, y = 70 * (i % 15) - 1, 70 * (i // 15)
        img.rrect(x + 2, y + 2, x + 46, y + 46, 6, colour)
    return img


@skin("btn_checkbox_color.png")
def _():
    def draw(img, s):
        if s == 0:  # used by another lane
            img.rrect(2, 2, 46, 46, 6, BLACK, 0.55)
        elif s == 1:  # hovered
            img.rrect_outline(1, 1, 47, 47, 7, 2.0, WHITE)
        else:  # the selected lane's colour
            img.rrect_outline(1, 1, 47, 47, 7, 3.0, WHITE)
            img.stroke([(15, 24), (21, 30), (33, 18)], 3.5, WHITE)

    return states(48, 48, 3, draw)


@skin("swatch_box_deactivated_check.png")
def _():
    return paint(48, 48, lambda img: img.stroke([(15, 24), (21, 30), (33, 18)], 3.5, TEXT_UNSELECT))


for _name, _up in (("btn_arrow_down.png", False), ("btn_arrow_up.png", True)):
    def _arrow(up=_up):
        def draw(img, s):
            colour = TEXT_UNSELECT if s == 0 else WHITE
            pts = [(6, 11), (12, 5), (18, 11)] if up else [(6, 5), (12, 11), (18, 5)]
            img.stroke(pts, 2.5, colour)

        return states(24, 16, 2, draw)

    skin(_name)(_arrow)


# header -----------------------------------------------------------------------------------------

@skin("ani_count_32.png")
def _():
    img = Image(1664, 24)
    for s in range(32):
        img.rrect(52 * s + 2, 9, 52 * s + 46, 15, 3, TEXT_SELECT, 0.85)
    return img


def fader(colour):
    return bar_pieces(32, 8, 8, 8, lambda img: img.rrect(0, 0, img.w, 32, 6, colour))


for _state, _colour in (("default", CONTROL), ("hover", CONTROL_HI)):
    for _k, _side in enumerate(("left", "mid", "right")):
        skin("fader_micro_%s_%s.png" % (_side, _state))(lambda c=_colour, k=_k: fader(c)[k])


for _k, _side in enumerate(("left", "mid", "right")):
    skin("meter_%s.png" % _side)(
        lambda k=_k: bar_pieces(4, 2, 2, 2, lambda img: img.rrect(0, 0, img.w, 4, 2, METER))[k])


@skin("meter_clip.png")
def _():
    return paint(4, 4, lambda img: img.rrect(0, 0, 4, 4, 1, CLIP))


def pattern_key(notch_left, notch_right):
    def draw(img, s):
        content, current, hover = s & 4, s & 2, s & 1
        colour = TEXT_SELECT if current else ((116, 106, 128) if hover else KEY_WHITE)
        if current and hover:
            colour = WHITE
        left, right = (18 if notch_left else 0), (26 if notch_right else 44)
        img.rrect(left, 0, right, 30, 4, colour)
        img.rrect(0, 22, 44, 48, 4, colour)
        if content:
            img.disc(22, 40, 3.0, FX_PANEL if current else TEXT_SELECT)

    return states(44, 48, 8, draw)


def black_key(img, s):
    content, current, hover = s & 4, s & 2, s & 1
    colour = TEXT_SELECT if current else ((70, 64, 78) if hover else KEY_BLACK)
    if current and hover:
        colour = WHITE
    img.rrect(0, 0, 36, 24, 4, colour)
    if content:
        img.disc(18, 16, 2.5, FX_PANEL if current else TEXT_SELECT)


skin("pattern_key_c.png")(lambda: pattern_key(False, True))
skin("pattern_key_d.png")(lambda: pattern_key(True, True))
skin("pattern_key_e.png")(lambda: pattern_key(True, False))
skin("pattern_key_f.png")(lambda: pattern_key(False, True))
skin("pattern_key_h.png")(lambda: pattern_key(True, False))
skin("pattern_key_black.png")(lambda: states(36, 24, 8, black_key))


# buttons ----------------------------------------------------------------------------------------

def plated(glyph):
    """A glyph on a dark plate in every state: the about box's close button sits on the lane
    stripes, whose colours run from dark to light."""
    plates = [(BASE, TEXT_SELECT), ((46, 42, 51), WHITE), ((70, 62, 80), WHITE), ((86, 76, 98), WHITE)]

    def draw(img, s):
        back, fore = plates[s]
        img.disc(16, 16, 15.5, back, 0.9)
        glyph(img, fore, s)

    return states(32, 32, 4, draw)


skin("btn_close.png")(lambda: plated(cross))
skin("btn_close_regular.png")(lambda: button(32, 32, cross))
skin("btn_more.png")(lambda: button(32, 32, dots(True)))
skin("btn_global_actions.png")(lambda: button(32, 32, dots(False)))
skin("btn_next.png")(lambda: button(16, 32, chevron(1), radius=4))
skin("btn_prev.png")(lambda: button(16, 32, chevron(-1), radius=4))
skin("btn_save.png")(lambda: button(24, 24, save_glyph, radius=4))
skin("btn_undo.png")(lambda: button(32, 32, undo_glyph(False)))
skin("btn_redo.png")(lambda: button(32, 32, undo_glyph(True)))
skin("btn_init.png")(lambda: button(32, 32, lambda img, c, s: arrow_arc(img, c, True)))
skin("btn_rnd.png")(lambda: button(32, 32, dice))
skin("btn_settings.png")(lambda: button(32, 32, sliders))
skin("btn_link.png")(lambda: button(32, 32, link))
skin("btn_play.png")(lambda: button(74, 48, play_glyph, radius=8))
skin("btn_host.png")(lambda: button(74, 48, host_glyph, radius=8))
skin("btn_fx_lane_head_led.png")(lambda: states(20, 20, 4, led))
skin("btn_checkbox.png")(lambda: states(48, 48, 4, checkbox))


@skin("btn_play_inactive.png")
def _():
    def draw(img, s):  # stopped, running; the host drives the transport
        img.rrect_outline(1, 1, 73, 47, 8, 2.0, TRACK)
        play_glyph(img, CONTROL_HI if s else CONTROL, s)

    return states(74, 48, 2, draw)


@skin("btn_browser_folder.png")
def _():
    colours = (TEXT_UNSELECT, (196, 188, 206), TEXT_SELECT, WHITE)  # normal, hovered, selected, both
    return states(24, 24, 4, lambda img, s: folder(img, colours[s]))


@skin("btn_knob_setting.png")
def _():
    img = Image(116, 32)
    img.rrect(0, 0, 116, 32, 6, TRACK)
    img.rrect_outline(0, 0, 116, 32, 6, 1.5, CONTROL_HI)
    return img


# lanes ------------------------------------------------------------------------------------------

def dragger(style):
    def draw(img):
        w, h = img.w, img.h
        if style == "lane":
            img.rrect(0, 0, w, h, 6, WHITE, 0.92)
        elif style == "off":
            img.rrect(0, 0, w, h, 6, WHITE, 0.25)
            img.rrect_outline(0, 0, w, h, 6, 2.0, WHITE, 0.6)
        elif style == "active":
            img.rrect_outline(0, 0, w, h, 6, 3.0, TEXT_SELECT)
        elif style == "active_hover":
            img.rrect(0, 0, w, h, 6, WHITE, 0.16)
            img.rrect_outline(0, 0, w, h, 6, 3.0, WHITE)
        else:  # hover
            img.rrect_outline(0, 0, w, h, 6, 2.0, WHITE, 0.6)

    return bar_pieces(52, 12, 8, 12, draw)


for _style, _suffix in (("lane", ""), ("active", "_active"), ("active_hover", "_active_hover"),
                        ("hover", "_hover"), ("off", "_off")):
    for _k, _side in enumerate(("left", "mid", "right")):
        skin("dragger_%s%s.png" % (_side, _suffix))(lambda st=_style, k=_k: dragger(st)[k])


def loop_bar(hover_left, hover_right):
    def draw(img):
        img.rrect(6, 20, img.w - 6, 28, 4, CONTROL_HI)
        img.rrect(2, 8, 12, 40, 5, TEXT_SELECT if hover_left else CONTROL_HI)
        img.rrect(img.w - 12, 8, img.w - 2, 40, 5, TEXT_SELECT if hover_right else CONTROL_HI)

    return bar_pieces(48, 16, 8, 16, draw)


skin("loop_dragger_left.png")(lambda: loop_bar(False, False)[0])
skin("loop_dragger_left_hover.png")(lambda: loop_bar(True, True)[0])
skin("loop_dragger_mid.png")(lambda: loop_bar(False, False)[1])
skin("loop_dragger_right.png")(lambda: loop_bar(False, False)[2])
skin("loop_dragger_right_hover.png")(lambda: loop_bar(True, True)[2])


@skin("fx_lane_head_default.png")
def _():
    img = Image(268, 52)
    img.rrect(0, 0, 268, 52, 8, WHITE, 0.32)
    img.rrect(0, 0, 6, 52, 3, WHITE)
    return img


@skin("fx_lane_head_active.png")
def _():
    img = Image(268, 52)
    img.rrect(0, 0, 268, 52, 8, WHITE, 0.08)
    img.rrect_outline(0, 0, 268, 52, 8, 2.0, TEXT_SELECT, 0.9)
    return img


@skin("fx_lane_head_active_hover.png")
def _():
    img = Image(268, 52)
    img.rrect(0, 0, 268, 52, 8, WHITE, 0.16)
    img.rrect_outline(0, 0, 268, 52, 8, 2.0, WHITE)
    return img


@skin("fx_lane_head_hover.png")
def _():
    return paint(268, 52, lambda img: img.rrect(0, 0, 268, 52, 8, WHITE, 0.09))


@skin("fx_lane_drag.png")
def _():
    return paint(1944, 4, lambda img: img.rrect(0, 0, 1944, 4, 2, TEXT_SELECT, 0.8))


@skin("fx_lane_drag_colorchange.png")
def _():
    return paint(268, 8, lambda img: img.rrect(0, 2, 268, 6, 2, WHITE))


@skin("grid_column_playposition.png")
def _():
    return paint(48, 784, lambda img: img.rrect(0, 0, 48, 784, 6, WHITE, 0.12))


@skin("grid_row_colorchange.png")
def _():
    img = Image(1664, 52)
    for s in range(32):
        img.rrect(52 * s, 0, 52 * s + 48, 52, 5, WHITE, 0.55 if s % 4 == 0 else 0.4)
    return img


# effect parameter panel ---------------------------------------------------------------------------

@skin("knob_big_uni127_body.png")
def _():
    return knob_strip(BIG["w"], BIG["h"], 127, big_body, paint(BIG["w"], BIG["h"], big_body_base))


@skin("knob_big_uni127_ring_colorchange.png")
def _():
    return knob_strip(BIG["w"], BIG["h"], 127,
                      lambda img, v: big_ring.draw(img, knob_angle(0), knob_angle(v), WHITE))


@skin("knob_big_bi127_ring_colorchange.png")
def _():
    return knob_strip(BIG["w"], BIG["h"], 127, lambda img, v: big_ring.draw(img, 0.0, knob_angle(v), WHITE))


@skin("knob_active_underlay_colorchange.png")
def _():
    return paint(60, 60, lambda img: img.ring(30, 30, 28.0, 3.0, WHITE))


@skin("knob_big_hover_underlay.png")
def _():
    return paint(60, 60, lambda img: img.disc(30, 30, 30.0, WHITE, 0.11))


@skin("knob_small_uni127.png")
def _():
    return knob_strip(SMALL["w"], SMALL["h"], 127, small_knob(False),
                      paint(SMALL["w"], SMALL["h"], small_knob_base))


@skin("knob_small_bi127.png")
def _():
    return knob_strip(SMALL["w"], SMALL["h"], 127, small_knob(True),
                      paint(SMALL["w"], SMALL["h"], small_knob_base))


@skin("knob_small_hover_underlay.png")
def _():
    return paint(36, 36, lambda img: img.disc(18, 18, 18.0, WHITE, 0.11))


@skin("knob_spacer.png")
def _():
    return paint(4, 64, lambda img: img.rrect(0, 0, 4, 64, 2, PANEL_LIGHT))


@skin("knob_uni_marker.png")
def _():
    return paint(4, 4, lambda img: img.disc(2, 2, 2.0, TEXT_SELECT))


for _name, _left in (("tweak_area_tab_colorchange_l.png", True), ("tweak_area_tab_colorchange_r.png", False)):
    skin(_name)(lambda left=_left: paint(
        16, 188, lambda img: img.rrect(-10 if left else 6, 0, 10 if left else 26, 188, 6, WHITE)))


# modulation panel ---------------------------------------------------------------------------------

@skin("mod_step_bg_fill_colorchange.png")
def _():
    img = Image(48, 188)
    img.fill(WHITE, 56)
    return img


def selection(img):
    h = 188
    img.rrect_outline(0, 0, img.w, h, 8, 2.0, WHITE, 0.45)  # hovered
    img.rrect_outline(0, h, img.w, 2 * h, 8, 3.0, TEXT_SELECT)  # selected or linked
    img.rrect(0, 2 * h, img.w, 3 * h, 8, WHITE, 0.09)  # both
    img.rrect_outline(0, 2 * h, img.w, 3 * h, 8, 3.0, WHITE)


for _k, _side in enumerate(("left", "mid", "right")):
    skin("mod_step_selection_%s.png" % _side)(lambda k=_k: bar_pieces(564, 8, 8, 8, selection)[k])

MODE_ICON_STYLE = [
    (None, TEXT_UNSELECT),  # normal
    ((46, 42, 51), TEXT_SELECT),  # hovered
    ((70, 62, 80), WHITE),  # current
    ((86, 76, 98), WHITE),  # current and hovered
]


def mode_icon(glyph):
    def draw(img, s):
        back, fore = MODE_ICON_STYLE[s]
        if back:
            img.rrect(0, 0, 48, 48, 8, back)
        draw_glyph(img, MODE_GLYPHS[glyph], 9, 11, 30, 26, 3.0, fore)

    return states(48, 48, 4, draw)


def mini_mode_icon(glyph):
    # rows at 0 (the button cannot be used), 32 (not used), 64 (normal) and 96 (hovered)
    colours = (TEXT_UNSELECT, TEXT_SELECT, TEXT_SELECT, WHITE)
    return states(32, 32, 4, lambda img, s: draw_glyph(img, MODE_GLYPHS[glyph], 6, 8, 20, 16, 2.5, colours[s]))


for _glyph in MODE_GLYPHS:
    skin("mod_icon_%s.png" % _glyph)(lambda g=_glyph: mode_icon(g))
    skin("mod_icon_mini_%s.png" % _glyph)(lambda g=_glyph: mini_mode_icon(g))


# scrollbars and text buttons ------------------------------------------------------------------------

for _k, _part in enumerate(("top", "center", "bottom")):
    skin("scroll_bar_bg_%s.png" % _part)(
        lambda k=_k: column_pieces(9, 9, 8, 9, lambda img: img.rrect(0, 0, 9, img.h, 4.5, TRACK))[k])
    # the middle holds a normal and a pressed frame, alike, so it also tiles as one piece
    skin("scroll_bar_handle_%s.png" % _part)(
        lambda k=_k: column_pieces(8, 6, 16, 6, lambda img: img.rrect(0, 0, 8, img.h, 4, CONTROL_HI))[k])


def text_button(img):
    img.rrect(0, 0, img.w, 48, 8, TRACK)  # normal
    img.rrect(0, 48, img.w, 96, 8, (64, 58, 71))  # hovered or lit


for _k, _side in enumerate(("left", "mid", "right")):
    skin("text_btn_bright_%s.png" % _side)(lambda k=_k: bar_pieces(96, 16, 8, 16, text_button)[k])


# ---------------------------------------------------------------------------------------------
# file writers


def png_bytes(img):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = img.w * 4
    raw = b"".join(b"\x00" + bytes(img.px[y * stride:(y + 1) * stride]) for y in range(img.h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", img.w, img.h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_bytes(img):
    """24-bit, bottom-up, rows padded to 4 bytes; alpha is dropped."""
    stride = (img.w * 3 + 3) // 4 * 4
    pad = b"\x00" * (stride - img.w * 3)
    rows = []
    for y in reversed(range(img.h)):
        src = img.px[y * img.w * 4:(y + 1) * img.w * 4]
        row = bytearray(img.w * 3)
        row[0::3], row[1::3], row[2::3] = src[2::4], src[1::4], src[0::4]
        rows.append(bytes(row) + pad)
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, img.w, img.h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def write(name, out_dir):
    img = SKINS[name]()
    data = bmp_bytes(img) if name.endswith(".bmp") else png_bytes(img)
    path = os.path.join(out_dir, name)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(sorted(SKINS)))
        return 0
    if len(argv) != 2:
        print("usage: make_skins.py OUTDIR | --list", file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name in sorted(SKINS):
        write(name, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
