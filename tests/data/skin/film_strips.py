#!/usr/bin/env python3
# Draws the film strips of the hi-res image tests: frames of 100 x 100
# pixels, frame k filled with colour k of the table below and numbered by
# k + 1 black squares (6 x 6, from (10, 10) every 12 pixels). strip4.png holds
# 4 x 1 frames, sheet3x2.png 3 x 2, in row order. keyed_strip.png holds 2 x 1
# frames of the key colour magenta around a square of colour k from (30, 30)
# to (70, 70); keyed_strip.txt names its top-left pixel as the key.
import struct
import zlib

COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]
FRAME = 100


def pixel(x, y, across):
    k = (y // FRAME) * across + x // FRAME
    fx, fy = x % FRAME, y % FRAME
    if 10 <= fy < 16 and fx >= 10 and (fx - 10) % 12 < 6 and (fx - 10) // 12 <= k:
        return (0, 0, 0)
    return COLOURS[k]


def keyed(x, y, across):
    fx, fy = x % FRAME, y % FRAME
    return COLOURS[x // FRAME] if 30 <= fx < 70 and 30 <= fy < 70 else (255, 0, 255)


def write_png(path, across, down, pixel=pixel):
    width, height = across * FRAME, down * FRAME
    rows = b"".join(
        b"\0" + bytes(c for x in range(width) for c in pixel(x, y, across)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


write_png("strip4.png", 4, 1)
write_png("sheet3x2.png", 3, 2)
write_png("keyed_strip.png", 2, 1, keyed)
with open("keyed_strip.txt", "w") as f:
    f.write("transparent_pixel 0 0\n")
