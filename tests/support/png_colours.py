#!/usr/bin/env python3
"""Counts the pixels of an 8-bit RGB or RGBA PNG (such as a Chromium
screenshot) close to each colour given as RRGGBB: prints one count per line.
A pixel is close when no channel is more than 40 away."""
import struct
import sys
import zlib


def pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s: not a PNG file" % path)
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                sys.exit("%s: only 8-bit RGB or RGBA without interlace" % path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        previous = line
    for line in rows:
        for x in range(width):
            yield tuple(line[x * channels:x * channels + 3])


def main(path, colours):
    targets = [tuple(int(c[k:k + 2], 16) for k in (0, 2, 4)) for c in colours]
    counts = [0] * len(targets)
    for rgb in pixels(path):
        for k, t in enumerate(targets):
            if all(abs(rgb[j] - t[j]) <= 40 for j in range(3)):
                counts[k] += 1
    for n in counts:
        print(n)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
