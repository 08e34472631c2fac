#!/usr/bin/env python3
"""Draws the player's pictures and writes them into player/windows/pictures/.

Every picture is drawn here from shapes (signed distances, anti-aliased by sampling the
pixels that an edge crosses) and a tiny 5 x 7 pixel font, then written as PNG with zlib
and struct only, so nothing beyond python3 is needed. Run it again after changing a
drawing and commit the pictures; the build only reads the committed files.

    python3 tools/make_player_pictures.py [OUTPUT_FOLDER]

Sizes are fixed by the windows that show them:
  background.png  275 x 116, 24-bit   main window skin
  play.png         22 x 23             pause.png 22 x 23
  stop.png         21 x 23             eject.png 21 x 23
  close.png        25 x 42             (the window shows its top 33 rows)
  thumb.png        20 x 7              slider thumb, olive (128,128,0) = transparent
  ruler.png         7 x 12             slider ruler, 2-pixel ends, olive = transparent
  about.png       140 x 189, 24-bit    picture of the about window
  icon.png         32 x 32, 16 colours  window icon (plus a transparent index)
  icon128.png     128 x 128, RGBA      the desktop icon
"""
import math
import os
import struct
import sys
import zlib

OLIVE = (128, 128, 0)


# ---------------------------------------------------------------- PNG writing

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows, colour_type, palette=None, transparent_index=None):
    """rows: list of bytes objects, one per scanline, already in the colour type's layout."""
    raw = b"".join(b"\x00" + r for r in rows)
    bit_depth = 8
    out = b"\x89PNG\r\n\x1a\n"
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    if palette is not None:
        out += _chunk(b"PLTE", b"".join(bytes(c) for c in palette))
        if transparent_index is not None:
            trns = bytes(0 if i == transparent_index else 255 for i in range(transparent_index + 1))
            out += _chunk(b"tRNS", trns)
    out += _chunk(b"IDAT", zlib.compress(raw, 9))
    out += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- canvas

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hexc(s):
    s = s.lstrip("#")
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16))


class Canvas:
    """Float RGB pixels plus an alpha plane (1.0 = opaque)."""

    def __init__(self, w, h, colour=(0, 0, 0), alpha=1.0):
        self.w, self.h = w, h
        self.px = [[tuple(map(float, colour)) for _ in range(w)] for _ in range(h)]
        self.al = [[alpha for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, colour, cover):
        if cover <= 0.0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        old = self.px[y][x]
        self.px[y][x] = mix(old, colour, cover)
        a = self.al[y][x]
        self.al[y][x] = a + (1.0 - a) * cover

    def set(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = tuple(map(float, colour))
            self.al[y][x] = 1.0

    def get(self, x, y):
        return self.px[y][x]

    def crop(self, x0, y0, w, h):
        c = Canvas(w, h)
        for y in range(h):
            for x in range(w):
                sx, sy = x0 + x, y0 + y
                if 0 <= sx < self.w and 0 <= sy < self.h:
                    c.px[y][x] = self.px[sy][sx]
                    c.al[y][x] = self.al[sy][sx]
                else:
                    c.px[y][x] = (0.0, 0.0, 0.0)
        return c

    # -- shapes: sdf(x, y) < 0 inside; paint(x, y) gives the colour at a pixel centre

    def shape(self, sdf, paint, bbox=None, opacity=1.0):
        x0, y0, x1, y1 = bbox if bbox else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        n = 4
        for y in range(y0, y1):
            for x in range(x0, x1):
                cx, cy = x + 0.5, y + 0.5
                d = sdf(cx, cy)
                if d > 1.0:
                    continue
                if d < -1.0:
                    cover = 1.0
                else:
                    inside = 0
                    for j in range(n):
                        for i in range(n):
                            if sdf(x + (i + 0.5) / n, y + (j + 0.5) / n) < 0:
                                inside += 1
                    cover = inside / (n * n)
                if cover > 0:
                    colour = paint(cx, cy) if callable(paint) else paint
                    self.blend(x, y, colour, cover * opacity)

    def text(self, x, y, s, colour, scale=1, spacing=1, opacity=1.0):
        cx = x
        for ch in s:
            glyph = FONT.get(ch.upper(), FONT[" "])
            gw = len(glyph[0])
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "#":
                        for sy in range(scale):
                            for sx in range(scale):
                                self.blend(cx + gx * scale + sx, y + gy * scale + sy, colour, opacity)
            cx += (gw + spacing) * scale
        return cx

    def rgb_rows(self):
        rows = []
        for y in range(self.h):
            rows.append(bytes(int(round(clamp(c / 255.0) * 255)) for p in self.px[y] for c in p))
        return rows

    def rgba_rows(self):
        rows = []
        for y in range(self.h):
            b = bytearray()
            for x in range(self.w):
                a = self.al[y][x]
                p = self.px[y][x]
                b += bytes(int(round(clamp(c / 255.0) * 255)) for c in p)
                b.append(int(round(clamp(a) * 255)))
            rows.append(bytes(b))
        return rows


def text_width(s, scale=1, spacing=1):
    return sum((len(FONT.get(ch.upper(), FONT[" "])[0]) + spacing) * scale for ch in s) - spacing * scale


# ---------------------------------------------------------------- distance functions

def sd_round_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
    return f


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ring(cx, cy, r, half_width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half_width


def sd_polygon(points):
    """Convex polygon, points clockwise in screen coordinates (y down)."""
    edges = []
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        # outward normal for clockwise order with y pointing down
        nx, ny = ey / length, -ex / length
        edges.append((ax, ay, nx, ny))

    def f(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return f


def sd_segment(ax, ay, bx, by, r):
    def f(x, y):
        px, py = x - ax, y - ay
        ex, ey = bx - ax, by - ay
        t = clamp((px * ex + py * ey) / (ex * ex + ey * ey))
        return math.hypot(px - ex * t, py - ey * t) - r
    return f


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def sd_subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def vgrad(y0, y1, c0, c1):
    return lambda x, y: mix(c0, c1, clamp((y - y0) / max(1e-6, (y1 - y0))))


# ---------------------------------------------------------------- pixel font (5 x 7)

FONT = {
    " ": ["...", "...", "...", "...", "...", "...", "..."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    ".": ["..", "..", "..", "..", "..", "##", "##"],
    "-": ["....", "....", "....", "####", "....", "....", "...."],
    "/": ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
}

RED = hexc("#e02424")


# ---------------------------------------------------------------- main window skin

def draw_background():
    W, H = 275, 116
    c = Canvas(W, H, (0, 0, 0))
    panel_top, panel_bottom = hexc("#34343c"), hexc("#131317")
    # the body: a rounded slab with a light rim above and a dark one below
    c.shape(sd_round_box(0, 0, W, H, 7), hexc("#5c5c68"))
    c.shape(sd_round_box(0.0, 1.0, W, H, 7), hexc("#050506"))
    c.shape(sd_round_box(1.0, 1.0, W - 1.0, H - 1.0, 6), vgrad(0, H, panel_top, panel_bottom))

    # title strip: grip ridges on both sides of a name plate
    for y in range(3, 13, 2):
        for x in range(40, 236):
            if 84 <= x <= 183:
                continue
            c.blend(x, y, hexc("#55555f"), 0.9)
            c.blend(x, y + 1, hexc("#0a0a0c"), 0.9)
    c.shape(sd_round_box(84, 2, 184, 14, 3), hexc("#08080a"))
    c.shape(sd_round_box(84, 13.0, 184, 14.2, 0.5), hexc("#50505a"), opacity=0.6)
    name = "ORVANE PLAYER"
    c.text(134 - text_width(name) // 2, 5, name, RED)

    # the "about" badge behind the inverted question mark
    c.shape(sd_circle(15.5, 31.5, 11.0), hexc("#050506"))
    c.shape(sd_ring(15.5, 31.5, 10.5, 1.0), vgrad(20, 43, hexc("#d23030"), hexc("#4a0808")))
    c.shape(sd_ring(15.5, 31.5, 12.2, 0.6), hexc("#5c5c68"), opacity=0.5)

    # display: a sunken black window around the file-name line
    c.shape(sd_round_box(29, 19, 247, 48, 5), hexc("#60606c"))
    c.shape(sd_round_box(29, 19, 247, 47, 5), hexc("#000000"))
    c.shape(sd_round_box(30, 20, 246, 46.5, 4), vgrad(20, 46, hexc("#0c0404"), hexc("#040101")))
    for y in range(21, 46, 2):
        for x in range(32, 244):
            c.blend(x, y, hexc("#000000"), 0.35)

    # seek channel: black, edged like the display (the slider paints black on it)
    c.shape(sd_round_box(1, 53, W - 1, 84, 2), hexc("#000000"))
    for x in range(2, W - 2):
        c.blend(x, 84, hexc("#5a5a66"), 0.8)
        c.blend(x, 52, hexc("#08080a"), 0.9)

    # button bar
    bar_top, bar_bottom = hexc("#3a3a44"), hexc("#1a1a1f")
    c.shape(sd_round_box(2, 85, W - 2, H - 2, 5), vgrad(85, H - 2, bar_top, bar_bottom))
    for x in range(6, W - 6):
        c.blend(x, 85, hexc("#6a6a78"), 0.7)

    # engraved "MPEG" between stop and eject
    word = "MPEG"
    x0 = 107 - text_width(word) // 2
    c.text(x0 + 1, 97, word, hexc("#0a0a0c"), opacity=0.9)
    c.text(x0, 96, word, hexc("#6c6c78"))

    # plate under "Topfix"
    c.shape(sd_round_box(156, 87, 199, 103, 3), hexc("#0a0a0c"))
    c.shape(sd_round_box(156, 102.4, 199, 103.6, 0.5), hexc("#56565f"), opacity=0.6)

    # speaker grill on the right of the bar
    for gy in range(0, 5):
        for gx in range(0, 15):
            x = 206 + gx * 4 + (2 if gy % 2 else 0)
            y = 90 + gy * 4
            if x > 266:
                continue
            c.shape(sd_circle(x + 0.5, y + 0.5, 1.3), hexc("#050506"))
            c.blend(x + 1, y + 2, hexc("#5a5a66"), 0.5)
    return c


# ---------------------------------------------------------------- buttons

def button_face(c, w, h, pressed=False):
    top, bottom = (hexc("#55555f"), hexc("#1c1c21")) if not pressed else (hexc("#1c1c21"), hexc("#3c3c44"))
    c.shape(sd_round_box(0.5, 0.5, w - 0.5, h - 0.5, 4), hexc("#030304"))
    c.shape(sd_round_box(1.5, 1.5, w - 1.5, h - 1.5, 3), vgrad(1, h - 1, top, bottom))
    c.shape(sd_round_box(2.5, 1.5, w - 2.5, 2.6, 0.5), hexc("#9a9aa8"), opacity=0.55)


GLYPH = hexc("#f0f0f4")


def glyph_paint(h):
    return vgrad(4, h - 4, GLYPH, hexc("#a8a8b4"))


def draw_button(skin, x, y, w, h, kind, shown_width=None):
    """shown_width: the width of the control that shows the picture, when narrower; the
    face is drawn within it so that its right edge is not cut off."""
    c = skin.crop(x, y, w, h)
    fw = shown_width or w
    button_face(c, fw, h)
    cx, cy = fw / 2.0, h / 2.0
    if kind == "play":
        tri = sd_polygon([(cx - 4.0, cy - 6.0), (cx + 6.0, cy), (cx - 4.0, cy + 6.0)])
        c.shape(tri, vgrad(cy - 6, cy + 6, hexc("#ff5a4a"), hexc("#b81010")))
    elif kind == "pause":
        c.shape(sd_round_box(cx - 5, cy - 5.5, cx - 1.5, cy + 5.5, 0.8), glyph_paint(h))
        c.shape(sd_round_box(cx + 1.5, cy - 5.5, cx + 5, cy + 5.5, 0.8), glyph_paint(h))
    elif kind == "stop":
        c.shape(sd_round_box(cx - 5, cy - 5, cx + 5, cy + 5, 1.0), glyph_paint(h))
    elif kind == "eject":
        tri = sd_polygon([(cx - 6.0, cy + 1.0), (cx, cy - 6.0), (cx + 6.0, cy + 1.0)])
        c.shape(tri, glyph_paint(h))
        c.shape(sd_round_box(cx - 6, cy + 3, cx + 6, cy + 6, 0.6), glyph_paint(h))
    return c


def draw_close(skin):
    c = skin.crop(250, 0, 25, 42)
    # a tab that hangs from the top edge of the window
    c.shape(sd_round_box(2, -6, 23, 29, 5), hexc("#030304"))
    c.shape(sd_round_box(3, -6, 22, 28, 4), vgrad(0, 28, hexc("#8e1414"), hexc("#3c0404")))
    c.shape(sd_round_box(4, -6, 21, 4, 2), hexc("#ff8080"), opacity=0.12)
    cross = sd_union(sd_segment(8.5, 9.5, 16.5, 17.5, 1.35), sd_segment(16.5, 9.5, 8.5, 17.5, 1.35))
    c.shape(cross, hexc("#ffe6e6"))
    return c


# ---------------------------------------------------------------- slider pictures

def draw_thumb():
    # 20 x 7: a silver bar with a red centre line; olive corners let the ruler show through
    rows = [
        ".aaaaaaaaaaaaaaaaaa.",
        "abbbbbbbbbbbbbbbbbba",
        "abccccccccccccccccda",
        "abrrrrrrrrrrrrrrrrda",
        "abccccccccccccccccda",
        "adddddddddddddddddda",
        ".aaaaaaaaaaaaaaaaaa.",
    ]
    colours = {"a": hexc("#101012"), "b": hexc("#f4f4f8"), "c": hexc("#b8b8c4"),
               "d": hexc("#6a6a76"), "r": hexc("#f03030"), ".": OLIVE}
    return pixel_art(rows, colours)


def draw_ruler():
    # 7 x 12: the two pixels at each end are drawn once, the middle three repeat.
    rows = [
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".kkkkk.",
        "kdrrrdk",
        "kdRRRdk",
        "kdrrrdk",
        ".hhhhh.",
    ]
    colours = {"k": hexc("#000000"), "d": hexc("#3a0606"), "r": hexc("#8a1212"),
               "R": hexc("#d02222"), "h": hexc("#4a4a54"), ".": OLIVE}
    return pixel_art(rows, colours)


def pixel_art(rows, colours):
    h, w = len(rows), len(rows[0])
    c = Canvas(w, h, OLIVE)
    for y, row in enumerate(rows):
        assert len(row) == w
        for x, ch in enumerate(row):
            c.set(x, y, colours[ch])
    return c


# ---------------------------------------------------------------- about picture

def draw_about():
    W, H = 140, 189
    c = Canvas(W, H, (0, 0, 0))
    # dark red in the middle, black at every edge, so the picture melts into the window
    def backdrop(x, y):
        t = min(y / (H * 0.62), (H - y) / (H * 0.38), 1.0)
        side = min(x, W - x) / 18.0
        return mix(hexc("#000000"), hexc("#260404"), clamp(t) * clamp(side))
    c.shape(lambda x, y: -1.0, backdrop, bbox=(0, 0, W, H))
    cx, cy, r = 70.0, 68.0, 58.0
    # soft red glow behind the record
    c.shape(sd_circle(cx, cy, r + 8), hexc("#5a0808"), opacity=0.35)
    c.shape(sd_circle(cx, cy, r + 3), hexc("#7a0c0c"), opacity=0.3)
    # the record
    c.shape(sd_circle(cx, cy, r), hexc("#060607"))
    for k in range(0, 14):
        rr = r - 3 - k * 2.6
        if rr < 22:
            break
        c.shape(sd_ring(cx, cy, rr, 0.35), hexc("#2c2c32"), opacity=0.8)

    # light falling on the grooves: two bright sectors
    def sheen_sdf(x, y):
        d = math.hypot(x - cx, y - cy)
        return max(d - (r - 1.5), 22 - d)

    for y in range(int(cy - r), int(cy + r) + 1):
        for x in range(int(cx - r), int(cx + r) + 1):
            if sheen_sdf(x + 0.5, y + 0.5) < 0:
                a = math.atan2(y + 0.5 - cy, x + 0.5 - cx)
                s = max(0.0, math.cos(2 * (a + 0.8))) ** 6
                c.blend(x, y, hexc("#9a9aaa"), 0.35 * s)
    c.shape(sd_ring(cx, cy, r - 0.5, 0.6), hexc("#3a3a44"))
    # red label with a play mark
    c.shape(sd_circle(cx, cy, 20), vgrad(cy - 20, cy + 20, hexc("#ff3a30"), hexc("#7a0808")))
    c.shape(sd_ring(cx, cy, 17.5, 0.4), hexc("#300202"), opacity=0.6)
    tri = sd_polygon([(cx - 5, cy - 9), (cx + 9, cy), (cx - 5, cy + 9)])
    c.shape(tri, hexc("#fff0ec"))

    # name
    name = "ORVANE"
    tw = text_width(name, scale=3, spacing=1)
    tx = (W - tw) // 2
    c.text(tx + 1, 135, name, hexc("#000000"), scale=3)
    c.text(tx, 134, name, RED, scale=3)
    sub = "PLAYER 1.0"
    c.text((W - text_width(sub)) // 2, 159, sub, hexc("#b0b0bc"))

    # a waveform along the bottom
    for x in range(10, W - 10):
        t = (x - 10) / (W - 20)
        amp = 6.5 * math.sin(t * math.pi) * abs(math.sin(x * 0.45) * math.cos(x * 0.13) + 0.35 * math.sin(x * 1.7))
        yc = 178.0
        top, bot = yc - amp - 0.5, yc + amp + 0.5
        for y in range(int(top), int(bot) + 2):
            cover = clamp(min(y + 1 - top, bot - y, 1.0))
            c.blend(x, y, mix(hexc("#ff4a3a"), hexc("#7a0808"), abs(y + 0.5 - yc) / 8.0), cover)
    return c


# ---------------------------------------------------------------- icons

def draw_icon(size):
    c = Canvas(size, size, (0, 0, 0), alpha=0.0)
    s = size / 32.0
    cx = cy = size / 2.0
    c.shape(sd_circle(cx, cy, 15.5 * s), hexc("#101012"))
    for k in range(3):
        c.shape(sd_ring(cx, cy, (13.0 - k * 2.5) * s, 0.45 * s), hexc("#505058"), opacity=0.9)
    c.shape(sd_ring(cx, cy, 15.0 * s, 0.5 * s), hexc("#808088"))
    c.shape(sd_circle(cx, cy, 7.5 * s), hexc("#e02020"))
    tri = sd_polygon([(cx - 2.8 * s, cy - 4.5 * s), (cx + 4.8 * s, cy), (cx - 2.8 * s, cy + 4.5 * s)])
    c.shape(tri, hexc("#ffffff"))
    return c


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def write_icon16(path, c):
    """The 16-colour palette of the classic icon plus one transparent index."""
    palette = VGA16 + [(0, 0, 0)]
    clear = len(palette) - 1
    rows = []
    for y in range(c.h):
        row = bytearray()
        for x in range(c.w):
            if c.al[y][x] < 0.5:
                row.append(clear)
                continue
            p = c.px[y][x]
            best = min(range(16), key=lambda i: sum((p[k] - VGA16[i][k]) ** 2 for k in range(3)))
            row.append(best)
        rows.append(bytes(row))
    write_png(path, c.w, c.h, rows, 3, palette=palette, transparent_index=clear)


# ---------------------------------------------------------------- main

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "player", "windows", "pictures")
    os.makedirs(out, exist_ok=True)

    def rgb(name, canvas):
        write_png(os.path.join(out, name), canvas.w, canvas.h, canvas.rgb_rows(), 2)

    skin = draw_background()
    rgb("background.png", skin)
    rgb("play.png", draw_button(skin, 7, 88, 22, 23, "play"))
    rgb("pause.png", draw_button(skin, 40, 88, 22, 23, "pause"))
    rgb("stop.png", draw_button(skin, 65, 88, 21, 23, "stop", shown_width=20))
    rgb("eject.png", draw_button(skin, 128, 88, 21, 23, "eject", shown_width=20))
    rgb("close.png", draw_close(skin))
    rgb("thumb.png", draw_thumb())
    rgb("ruler.png", draw_ruler())
    rgb("about.png", draw_about())
    write_icon16(os.path.join(out, "icon.png"), draw_icon(32))
    big = draw_icon(128)
    write_png(os.path.join(out, "icon128.png"), big.w, big.h, big.rgba_rows(), 6)


if __name__ == "__main__":
    main()
