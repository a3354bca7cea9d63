#!/usr/bin/env python3
"""Draws the program's icon MAINICON and writes it:

  MAINICON.ico       32 x 32, 16 colours (4 bits per pixel), built into the program
  ../../packaging/icons/hicolor/NxN/apps/image2varnok.png
                     the same design at the desktop's icon sizes (the 32 x 32
                     one has the same pixels as MAINICON)

The picture is what the program makes of a picture: a small landscape cut
into 4 x 4 character cells, each cell in one colour of the 16-colour text
palette. Run it from any folder; it writes next to itself.
"""
import os
import struct
import zlib

# The standard 16-colour text-mode palette, index order.
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, BLUE, GREEN, CYAN, BROWN, GREY, LBLUE, LGREEN, YELLOW, WHITE = 0, 1, 2, 3, 6, 7, 9, 10, 14, 15

# 8 x 8 cells, top row first: sky, sun, cloud, hills, field.
CELLS = [
    "99999999",
    "9FF99EE9",
    "9999EEE9",
    "99999E99",
    "9A999999",
    "AAA99AA9",
    "2AAAAAA2",
    "66626666",
]


SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def pixels(size=32):
    # Each of the 8 x 8 cells covers size / 8 pixels (a pixel belongs to
    # cell x * 8 // size); from 24 pixels up the last pixel of a cell is a
    # darker line, the grid the program cuts.
    def cell(v):
        return v * 8 // size

    def last(v):
        return v + 1 == size or cell(v + 1) != cell(v)

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            index = int(CELLS[cell(y)][cell(x)], 16)
            if size >= 24 and (last(x) or last(y)):
                index = {LBLUE: BLUE, YELLOW: BROWN, WHITE: GREY, LGREEN: GREEN}.get(index, index)
            row.append(index)
        rows.append(row)
    return rows


def ico(rows):
    header = struct.pack("<3H", 0, 1, 1)
    xor = b"".join(
        bytes((row[x] << 4) | row[x + 1] for x in range(0, 32, 2)) for row in reversed(rows)
    )
    and_mask = bytes(4 * 32)  # every pixel opaque
    palette = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(xor) + len(and_mask), 0, 0, 16, 0)
    image = info + palette + xor + and_mask
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for i in row for c in PALETTE[i]) for row in rows)
    ihdr = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = pixels()
    with open(os.path.join(here, "MAINICON.ico"), "wb") as f:
        f.write(ico(rows))
    for size in SIZES:
        folder = os.path.join(here, "..", "..", "packaging", "icons", "hicolor",
                              "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "image2varnok.png"), "wb") as f:
            f.write(png(pixels(size)))


if __name__ == "__main__":
    main()
