#!/usr/bin/env python3
"""Writes the chunk fixtures byte by byte with Python's struct and zlib, independently of the
code under test. Run from this folder: python3 make_fixtures.py"""
import struct
import zlib

PLAIN = 26101977
COMPRESSED = 26453980


def words(*values):
    out = b""
    for v in values:
        out += struct.pack("<f", v) if isinstance(v, float) else struct.pack("<i" if v < 0 else "<I", v)
    return out


# An object that writes the ints 17 and -2: seven words.
with open("two_ints.qxc", "wb") as f:
    f.write(words(7, 24, 120.0, 44100.0, PLAIN, 17, -2))

# A compressed state: body (int 5, version 24, 0, product 554534, then 100 zero words and the text
# "abc") deflated at level 9; word 5 holds the body's byte length.
body = words(5, 24, 0, 554534) + b"\0" * 400 + words(3) + b"abc\0"
stream = zlib.compress(body, 9)
size = 7 + len(stream) // 4
data = words(size, 24, 120.0, 44100.0, COMPRESSED, len(body)) + stream
data += b"\0" * (size * 4 - len(data))
with open("compressed_state.qxc", "wb") as f:
    f.write(data)
