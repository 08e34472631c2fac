#!/usr/bin/env python3
"""Draws the seek slider's six default pictures as 16-colour BMP files.

The pictures use the grey, white and black of the classic three-dimensional look.
Olive (128, 128, 0) marks every pixel that lets the background show through; the slider
draws olive as transparent.

    W95_HTB   20 x 8   horizontal thumb: two 10 x 8 raised boxes, plain | dotted
    W95_HTBP  20 x 8   horizontal thumb, pressed: two sunken boxes, plain | dotted
    W95_VTB   34 x 9   vertical thumb: two 17 x 9 raised thumbs pointing right, plain | dotted
    W95_VTBP  34 x 9   vertical thumb, pressed: the same two thumbs
    W95_HRL   10 x 10  horizontal ruler: a sunken groove four pixels high
    W95_VRL    8 x 10  vertical ruler: a sunken groove four pixels wide

A two-state thumb shows the left half of a picture while idle and the right half while
pressed, so the idle thumb is the plain box and the dragged thumb the dotted one. The
rulers keep their end caps in the two outer pixels at each end (the slider's default
edge size), and every pixel between them repeats.

Usage: make_slider_pictures.py [OUTPUT_FOLDER]   (default: player/slider/pictures)
"""

import os
import struct
import sys

# The standard 16-colour palette, in its usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, SILVER, GREY, WHITE = 0, 3, 7, 8, 15

# Bevel colours: (outer light, outer dark, inner light, inner dark).
RAISED = (WHITE, BLACK, SILVER, GREY)
SUNKEN = (GREY, WHITE, BLACK, SILVER)


def blank(width, height):
    return [[OLIVE] * width for _ in range(height)]


def box_dark_side(inside, x, y):
    """Plain boxes: the right column and the bottom row are the dark side."""
    return not inside(x + 1, y) or not inside(x, y + 1)


def pointer_dark_side(inside, x, y):
    """Pointed thumbs: the lower slope and the bottom are dark, the upper slope light."""
    if not inside(x, y + 1):
        return True
    if not inside(x, y - 1) or not inside(x - 1, y):
        return False
    return True


def draw_shape(pixels, left, top, width, height, contains, bevel, dark_side, dotted):
    """Fills a shape with a two-pixel bevel and a plain or dotted face.

    contains(x, y) tells whether a pixel of the width x height cell belongs to the shape.
    """
    def inside0(x, y):
        return 0 <= x < width and 0 <= y < height and contains(x, y)

    def on_rim(inside, x, y):
        return inside(x, y) and not (inside(x - 1, y) and inside(x + 1, y)
                                     and inside(x, y - 1) and inside(x, y + 1))

    def inside1(x, y):
        return inside0(x, y) and not on_rim(inside0, x, y)

    outer_light, outer_dark, inner_light, inner_dark = bevel
    for y in range(height):
        for x in range(width):
            if not inside0(x, y):
                continue
            if on_rim(inside0, x, y):
                colour = outer_dark if dark_side(inside0, x, y) else outer_light
            elif on_rim(inside1, x, y):
                colour = inner_dark if dark_side(inside1, x, y) else inner_light
            elif dotted and (x + y) % 2 == 0:
                colour = WHITE
            else:
                colour = SILVER
            pixels[top + y][left + x] = colour


def horizontal_thumb(bevel):
    pixels = blank(20, 8)
    for cell, dotted in ((0, False), (1, True)):
        draw_shape(pixels, cell * 10, 0, 10, 8, lambda x, y: True, bevel,
                   box_dark_side, dotted)
    return pixels


def vertical_thumb():
    # A 13-pixel body whose right end narrows to a point in the middle row.
    def contains(x, y):
        return x <= 12 + 4 - abs(y - 4)

    pixels = blank(34, 9)
    for cell, dotted in ((0, False), (1, True)):
        draw_shape(pixels, cell * 17, 0, 17, 9, contains, RAISED, pointer_dark_side, dotted)
    return pixels


def horizontal_ruler():
    # The groove sits low so that its middle meets the middle of the 8-pixel thumb,
    # which the slider places one pixel below the ruler's bottom edge.
    pixels = blank(10, 10)
    draw_shape(pixels, 0, 5, 10, 4, lambda x, y: True, SUNKEN, box_dark_side, False)
    return pixels


def vertical_ruler():
    pixels = blank(8, 10)
    draw_shape(pixels, 2, 0, 4, 10, lambda x, y: True, SUNKEN, box_dark_side, False)
    return pixels


def bmp_4bit(pixels):
    """A bottom-up BI_RGB bitmap with four bits per pixel."""
    height = len(pixels)
    width = len(pixels[0])
    row_bytes = ((width * 4 + 31) // 32) * 4
    rows = []
    for row in reversed(pixels):
        packed = bytearray(row_bytes)
        for x, index in enumerate(row):
            packed[x // 2] |= index << (4 if x % 2 == 0 else 0)
        rows.append(bytes(packed))
    image = b"".join(rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(image),
                       2835, 2835, 16, 0)
    return header + info + palette + image


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "player", "slider",
                                                             "pictures")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "w95_htb.bmp": horizontal_thumb(RAISED),
        "w95_htbp.bmp": horizontal_thumb(SUNKEN),
        "w95_vtb.bmp": vertical_thumb(),
        "w95_vtbp.bmp": vertical_thumb(),
        "w95_hrl.bmp": horizontal_ruler(),
        "w95_vrl.bmp": vertical_ruler(),
    }
    for name, pixels in pictures.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp_4bit(pixels))


if __name__ == "__main__":
    main()
