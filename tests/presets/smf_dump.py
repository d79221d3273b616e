#!/usr/bin/env python3
"""Reads a standard MIDI file on its own terms and prints what it holds, one line per item:

    header <format> <tracks> <division>
    track <n>
    <absolute tick> meta <type> <data as hex>
    <absolute tick> <status> <data bytes...>          (hex)

Running status, system exclusive and every meta event are understood. Exits 1 with a message on
anything a reader would reject: chunk lengths that don't match, a track not closed by exactly one
end-of-track at its end, a data byte where a status byte must stand.
"""
import struct
import sys


def fail(message):
    print("error: " + message)
    sys.exit(1)


def read_vlq(data, at):
    value = 0
    for count in range(4):
        if at >= len(data):
            fail("quantity runs past the track")
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at
    fail("quantity longer than four bytes")


def dump(path):
    data = open(path, "rb").read()
    if data[:4] != b"MThd":
        fail("no MThd")
    (length,) = struct.unpack(">I", data[4:8])
    if length != 6:
        fail("header length %d" % length)
    fmt, ntracks, division = struct.unpack(">HHH", data[8:14])
    print("header %d %d %d" % (fmt, ntracks, division))
    at = 14
    for n in range(ntracks):
        if data[at:at + 4] != b"MTrk":
            fail("no MTrk for track %d" % n)
        (length,) = struct.unpack(">I", data[at + 4:at + 8])
        track = data[at + 8:at + 8 + length]
        if len(track) != length:
            fail("track %d shorter than its length" % n)
        at += 8 + length
        print("track %d" % n)
        pos, tick, running, ended = 0, 0, None, False
        while pos < len(track):
            if ended:
                fail("events after the end of track")
            delta, pos = read_vlq(track, pos)
            tick += delta
            status = track[pos]
            if status == 0xFF:
                kind = track[pos + 1]
                size, pos = read_vlq(track, pos + 2)
                body = track[pos:pos + size]
                pos += size
                print("%d meta %02x %s" % (tick, kind, body.hex()))
                ended = kind == 0x2F
                continue
            if status in (0xF0, 0xF7):
                size, pos = read_vlq(track, pos + 1)
                pos += size
                print("%d sysex" % tick)
                continue
            if status & 0x80:
                running = status
                pos += 1
            elif running is None:
                fail("data byte without a status")
            count = 1 if running >> 4 in (0xC, 0xD) else 2
            body = track[pos:pos + count]
            if len(body) != count or any(b & 0x80 for b in body):
                fail("bad data bytes")
            pos += count
            print("%d %02x %s" % (tick, running, " ".join("%02x" % b for b in body)))
        if not ended:
            fail("track %d not closed" % n)
    if at != len(data):
        fail("bytes after the last track")


if __name__ == "__main__":
    dump(sys.argv[1])
