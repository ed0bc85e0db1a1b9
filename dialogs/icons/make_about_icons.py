#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Draws the three pictures of the About box (an open magazine, a pencil and a smiling speech
# bubble) as 32 by 32 pixel, 256-colour PNG files with a transparent background, using the
# standard library alone. Run from this folder to make them again: python3 make_about_icons.py
import math
import struct
import zlib

SIZE = 32
CLEAR = (0, 0, 0, 0)


def png_indexed(pixels):
    """Writes the pixels as a palette PNG: at most 256 colours, index 0 transparent."""
    palette = [CLEAR]
    index = {CLEAR: 0}
    rows = []
    for row in pixels:
        line = bytearray(b"\x00")
        for px in row:
            if px not in index:
                index[px] = len(palette)
                palette.append(px)
            line.append(index[px])
        rows.append(bytes(line))
    if len(palette) > 256:
        raise ValueError("more than 256 colours")

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    plte = b"".join(bytes(c[:3]) for c in palette)
    trns = bytes(c[3] for c in palette)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", plte) + chunk(b"tRNS", trns)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self):
        self.px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.dot(x, y, colour)

    def polygon(self, points, colour):
        # A pixel is inside when its centre is (even-odd rule).
        for y in range(SIZE):
            for x in range(SIZE):
                cx, cy, inside = x + 0.5, y + 0.5, False
                for i in range(len(points)):
                    (ax, ay), (bx, by) = points[i], points[i - 1]
                    if (ay > cy) != (by > cy) and cx < ax + (cy - ay) * (bx - ax) / (by - ay):
                        inside = not inside
                if inside:
                    self.dot(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                    self.dot(x, y, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 4) + 1
        r = width / 2.0
        for i in range(steps + 1):
            t = i / steps
            cx, cy = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for y in range(int(cy - r) - 1, int(cy + r) + 2):
                for x in range(int(cx - r) - 1, int(cx + r) + 2):
                    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                        self.dot(x, y, colour)


def magazine():
    c = Canvas()
    cover, page, shade, ink, accent = (150, 30, 40, 255), (252, 250, 242, 255), (214, 208, 192, 255), \
        (90, 90, 110, 255), (40, 110, 190, 255)
    c.polygon([(1, 9), (16, 12), (31, 9), (31, 27), (16, 30), (1, 27)], cover)        # cover under the pages
    c.polygon([(2, 6), (15.5, 9), (15.5, 27), (2, 24)], page)                         # left page
    c.polygon([(16.5, 9), (30, 6), (30, 24), (16.5, 27)], page)                       # right page
    c.rect(15, 9, 17, 28, shade)                                                      # spine
    c.polygon([(4, 9.5), (13, 11.5), (13, 16), (4, 14)], accent)                      # picture on the left page
    for y in (17, 20, 23):                                                            # text lines
        c.line(4.5, y - 0.5, 13, y + 1.4, 1, ink)
    for y in (11, 14, 17, 20, 23):
        c.line(19, y + 1.4, 27.5, y - 0.5, 1, ink)
    return c.px


def pencil():
    c = Canvas()
    body, edge, wood, lead, metal, eraser = (246, 196, 40, 255), (196, 140, 20, 255), (236, 200, 150, 255), \
        (50, 50, 60, 255), (170, 170, 180, 255), (232, 120, 140, 255)
    # Running from the top right (eraser) down to the point at the bottom left.
    ux, uy = -1 / math.sqrt(2), 1 / math.sqrt(2)     # along the pencil, towards the point
    nx, ny = 1 / math.sqrt(2), 1 / math.sqrt(2)      # across it
    half = 3.6

    def band(s0, s1, colour, x=27, y=5):
        a, b = (x + ux * s0, y + uy * s0), (x + ux * s1, y + uy * s1)
        c.polygon([(a[0] - nx * half, a[1] - ny * half), (b[0] - nx * half, b[1] - ny * half),
                   (b[0] + nx * half, b[1] + ny * half), (a[0] + nx * half, a[1] + ny * half)], colour)

    band(-1, 4, eraser)
    band(4, 7, metal)
    band(7, 25, body)
    c.line(27 + ux * 7, 5 + uy * 7, 27 + ux * 25, 5 + uy * 25, 1.2, edge)            # the facet line
    tip_base = (27 + ux * 25, 5 + uy * 25)
    point = (27 + ux * 33, 5 + uy * 33)
    c.polygon([(tip_base[0] - nx * half, tip_base[1] - ny * half), point,
               (tip_base[0] + nx * half, tip_base[1] + ny * half)], wood)
    lead_base = (27 + ux * 30.5, 5 + uy * 30.5)
    c.polygon([(lead_base[0] - nx * 1.1, lead_base[1] - ny * 1.1), point,
               (lead_base[0] + nx * 1.1, lead_base[1] + ny * 1.1)], lead)
    return c.px


def speech_bubble():
    c = Canvas()
    rim, fill, face = (30, 120, 90, 255), (200, 240, 220, 255), (30, 70, 60, 255)
    c.ellipse(16, 13.5, 15, 11.5, rim)
    c.polygon([(7, 20), (4, 31), (15, 23)], rim)                                      # the tail
    c.ellipse(16, 13.5, 13.5, 10, fill)
    c.polygon([(8.5, 20), (6.5, 28), (14, 22.5)], fill)
    c.ellipse(12, 10.5, 1.6, 2.1, face)                                               # eyes
    c.ellipse(20, 10.5, 1.6, 2.1, face)
    for i in range(13):                                                               # the smile
        a = math.pi * (0.15 + 0.7 * i / 12)
        c.line(16 + 6.5 * math.cos(a), 12.5 + 5 * math.sin(a), 16 + 6.5 * math.cos(a), 12.5 + 5 * math.sin(a),
               1.8, face)
    return c.px


if __name__ == "__main__":
    for name, draw in (("about-magazine.png", magazine), ("about-pencil.png", pencil),
                       ("about-bubble.png", speech_bubble)):
        with open(name, "wb") as out:
            out.write(png_indexed(draw()))
