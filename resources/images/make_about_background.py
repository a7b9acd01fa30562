#!/usr/bin/env python3
"""Draws the about screen's background, MVT_AboutScreen_BG.png (482 x 338).

Standard library only and fully deterministic: the same script always writes
the same bytes, so the PNG in the repository can be checked against it.
Run from anywhere: python3 make_about_background.py [output path]
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 482, 338

# The default stem colours (red, yellow, cyan, violet), left to right.
STEM_COLOURS = [(253, 74, 74), (255, 255, 0), (0, 232, 232), (173, 101, 255)]

# 5 x 7 capitals for the name, one string of five columns per row.
GLYPHS = {
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}


def blend(base, colour, alpha):
    return tuple(b + (c - b) * alpha for b, c in zip(base, colour))


def background(x, y):
    # Vertical gradient from the dialog grey down to the area black, darkened
    # towards the corners.
    t = y / (HEIGHT - 1)
    top, bottom = (50, 50, 54), (22, 21, 23)
    base = blend(top, bottom, t)
    dx = (x - WIDTH / 2) / (WIDTH / 2)
    dy = (y - HEIGHT / 2) / (HEIGHT / 2)
    shade = 1.0 - 0.25 * min(1.0, (dx * dx + dy * dy) / 2)
    return tuple(c * shade for c in base)


def stem_colour(x):
    # Glides between the four stem colours across the width.
    pos = x / (WIDTH - 1) * (len(STEM_COLOURS) - 1)
    i = min(int(pos), len(STEM_COLOURS) - 2)
    return blend(STEM_COLOURS[i], STEM_COLOURS[i + 1], pos - i)


def level(column):
    # A made-up waveform: a few sines under a swell, always between 0 and 1.
    u = column / 100.0
    wave = (0.55 * abs(math.sin(u * 7.1)) + 0.3 * abs(math.sin(u * 17.3 + 1.0))
            + 0.15 * abs(math.sin(u * 41.9 + 2.0)))
    swell = 0.35 + 0.65 * math.sin(math.pi * (column + 0.5) / 161) ** 2
    return wave * swell


def draw():
    pixels = [[background(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]

    # Waveform: bars 2 wide on a 3-pixel pitch around a centre line, brighter
    # above it and faded below, as a reflection on a dark floor.
    centre, reach = 236, 58
    for column in range(WIDTH // 3):
        x0 = column * 3 + 1
        height = level(column) * reach
        for x in range(x0, min(x0 + 2, WIDTH)):
            colour = stem_colour(x)
            for y in range(int(centre - height), centre):
                fade = 0.35 + 0.4 * (centre - y) / reach
                pixels[y][x] = blend(pixels[y][x], colour, fade)
            for y in range(centre + 1, int(centre + 1 + height * 0.6)):
                fade = 0.18 * (1.0 - (y - centre) / (reach * 0.6))
                pixels[y][x] = blend(pixels[y][x], colour, fade)

    # The name in block capitals, each font pixel a 4 x 4 square with a gap.
    name, scale, advance = "MORVANE", 5, 6
    text_width = (len(name) * advance - 1) * scale
    left, top = (WIDTH - text_width) // 2, 104
    for n, letter in enumerate(name):
        for row, bits in enumerate(GLYPHS[letter]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                gx = left + (n * advance + col) * scale
                gy = top + row * scale
                for y in range(gy, gy + scale - 1):
                    for x in range(gx, gx + scale - 1):
                        pixels[y][x] = blend(pixels[y][x], (255, 255, 255), 0.85)

    # A hairline under the name.
    for x in range(left, left + text_width):
        pixels[top + 7 * scale + 8][x] = blend(pixels[top + 7 * scale + 8][x], (255, 255, 255), 0.25)
    return pixels


def png_bytes(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b in row:
            raw += bytes((int(round(r)), int(round(g)), int(round(b))))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "MVT_AboutScreen_BG.png")
    with open(path, "wb") as out:
        out.write(png_bytes(draw()))


if __name__ == "__main__":
    main()
