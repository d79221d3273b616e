#!/usr/bin/env python3
"""Writes the kit's image fixtures into tests/data/vstgui with zlib and struct only, so the
decoder under test reads files that no code of ours wrote."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "vstgui")


def png(path, width, height, rows, colour_type):
    """rows: lists of pixel tuples; colour type 6 is RGBA, 2 is RGB."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(data)


def bmp24(path, rows):
    """rows top to bottom of (r, g, b); stored bottom-up with rows padded to 4 bytes."""
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\x00" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(header + info + pixels)


os.makedirs(OUT, exist_ok=True)
# opaque red, then blue at half alpha
png("two_pixels.png", 2, 1, [[(255, 0, 0, 255), (0, 0, 255, 128)]], 6)
# colours of every kind under alphas 0, 85, 170, 255
colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 200, 200)]
alphas = [0, 85, 170, 255]
png("mask.png", 4, 4, [[colours[x] + (alphas[(x + y) % 4],) for x in range(4)] for y in range(4)], 6)
# opaque grid: pixel (x, y) is (40 x + 10, 40 y + 10, 200)
png("grid.png", 4, 4, [[(40 * x + 10, 40 * y + 10, 200, 255) for x in range(4)] for y in range(4)], 6)
png("rgb.png", 3, 2, [[(10, 20, 30)] * 3, [(40, 50, 60)] * 3], 2)
bmp24("pattern.bmp", [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(10, 20, 30), (40, 50, 60), (70, 80, 90)]])
