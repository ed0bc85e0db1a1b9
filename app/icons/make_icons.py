#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Draws the program's icon (a page of markup under an angle-bracket pair) at any size, with no
# library beyond the standard one, so that the artwork can be made again at a new size.
import struct
import sys
import zlib


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(size):
    s = size / 32.0
    px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    def line(x0, y0, x1, y1, width, colour):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * s * 4) + 1
        for i in range(steps + 1):
            t = i / steps
            cx, cy = (x0 + (x1 - x0) * t) * s, (y0 + (y1 - y0) * t) * s
            r = width * s / 2
            for y in range(int(cy - r), int(cy + r) + 1):
                for x in range(int(cx - r), int(cx + r) + 1):
                    if 0 <= x < size and 0 <= y < size and (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                        px[y][x] = colour

    navy, paper, ink, accent = (28, 52, 110, 255), (250, 248, 240, 255), (120, 120, 130, 255), (230, 120, 20, 255)
    rect(5, 2, 27, 30, navy)          # page edge
    rect(6, 3, 26, 29, paper)         # page
    for y in (7, 10, 13, 22, 25):     # lines of text
        rect(9, y, 23, y + 1, ink)
    line(12, 15.5, 8.5, 18, 2, accent)  # "<"
    line(8.5, 18, 12, 20.5, 2, accent)
    line(20, 15.5, 23.5, 18, 2, accent)  # ">"
    line(23.5, 18, 20, 20.5, 2, accent)
    line(17.5, 15, 14.5, 21, 1.6, navy)  # "/"
    return png(size, size, px)


if __name__ == "__main__":
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 32
    sys.stdout.buffer.write(draw(size))
