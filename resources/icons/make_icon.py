#!/usr/bin/env python3
"""Draws the Morvane window icon and writes it as a Windows icon (Morvane.ico).

The motif: four stem bars in the stem colours stacked over a dark rounded
square, the master bar on top in white. Drawn analytically with 4x4
supersampling, stored as 32-bit DIB entries at 256, 48, 32, 24 and 16 pixels.
"""
import struct
import sys

BG = (0x1E, 0x1F, 0x24)
BARS = [  # (x0, x1, y0, y1) in unit coordinates, colour
    ((0.18, 0.82, 0.20, 0.30), (0xF2, 0xF2, 0xF2)),
    ((0.18, 0.70, 0.36, 0.44), (0xE5, 0x4B, 0x4B)),
    ((0.18, 0.78, 0.50, 0.58), (0xF2, 0xA5, 0x3A)),
    ((0.18, 0.62, 0.64, 0.72), (0x3A, 0xB0, 0xF2)),
    ((0.18, 0.74, 0.78, 0.86), (0x7A, 0xD1, 0x5C)),
]


def inside_rounded(x, y, r=0.18):
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def sample(x, y):
    if not (0 <= x <= 1 and 0 <= y <= 1 and inside_rounded(x, y)):
        return None
    for (x0, x1, y0, y1), col in BARS:
        if x0 <= x <= x1 and y0 <= y <= y1:
            return col
    return BG


def render(size):
    ss = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    c = sample((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            if n:
                row.append((acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (ss * ss)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size):
    pixels = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # alpha carries the transparency
    return header + bytes(xor) + mask


def main(out):
    sizes = [256, 48, 32, 24, 16]
    images = [dib(s) for s in sizes]
    data = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, 'wb') as f:
        f.write(data)
        for img in images:
            f.write(img)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'Morvane.ico')
