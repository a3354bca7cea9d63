#!/usr/bin/env python3
"""Writes the JPEG, GIF and WebP test pictures of this folder and the PNG
sources they are compared with. Needs Debian's libjpeg-turbo-progs, webp,
libimage-exiftool-perl and a C compiler with libjpeg62-turbo-dev.
Run from this folder: ./make_fixtures.py"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# 64 x 32 in 16 x 16 blocks of flat colour, corners red, green, blue and
# yellow (top left, top right, bottom left, bottom right): lossy codecs keep
# flat blocks close, and the corners show any turn or mirror.
BLOCK_COLOURS = [
    [(220, 30, 30), (240, 240, 240), (30, 30, 30), (30, 200, 40)],
    [(30, 60, 220), (128, 64, 200), (250, 160, 40), (230, 220, 40)],
]


def blocks():
    return [[BLOCK_COLOURS[y // 16][x // 16] for x in range(64)] for y in range(32)]


# 24 x 16 pixels, every one different from its neighbours: a row or column
# out of place shows. With alpha that runs through every level.
def pattern_rgba():
    rows = []
    for y in range(16):
        row = []
        for x in range(24):
            row.append(((x * 11) % 256, (y * 16 + 5) % 256, ((x + y) * 23) % 256,
                        (x * 16 + y * 7) % 256 if (x + y) % 5 else 255))
        rows.append(row)
    return rows


def png(path, rows, alpha=False):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in (px if alpha else px[:3]))
                   for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ppm(path, rows):
    height, width = len(rows), len(rows[0])
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height))
        f.write(bytes(c for row in rows for px in row for c in px[:3]))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


# ---------------------------------------------------------------------------
# GIF: a writer of literal LZW codes. A clear code comes before the code
# table would grow past min_code_size + 1 bits, so every code has that width.

GIF_PALETTE = [((i * 4) % 256, (i * 37) % 256, (255 - i * 4) % 256) for i in range(64)]
GIF_TRANSPARENT = 5


def gif_index(x, y):
    return (x * 3 + y * 5) % 64


def lzw(indices, min_code_size=6):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes = []
    for i, index in enumerate(indices):
        if i % ((1 << min_code_size) - 3) == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    bits = value = 0
    out = bytearray()
    for code in codes:
        value |= code << bits
        bits += width
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255]
                      for i in range(0, len(out), 255))
    return bytes([min_code_size]) + blocks + b"\0"


def gif_frame(left, top, width, height, interlaced, local_palette, transparent, shift=0):
    order = list(range(height))
    if interlaced:
        order = ([y for y in range(0, height, 8)] + [y for y in range(4, height, 8)] +
                 [y for y in range(2, height, 4)] + [y for y in range(1, height, 2)])
    data = b""
    if transparent is not None:
        # Graphics control extension: disposal 1, transparency flag, delay 10.
        data += b"\x21\xf9\x04" + bytes([0x05]) + struct.pack("<H", 10) + bytes([transparent]) + b"\0"
    flags = (0x40 if interlaced else 0) | (0x85 if local_palette else 0)
    data += b"\x2c" + struct.pack("<HHHH", left, top, width, height) + bytes([flags])
    if local_palette:
        data += bytes(c for rgb in GIF_PALETTE for c in rgb)
    data += lzw([(gif_index(x, y) + shift) % 64 for y in order for x in range(width)])
    return data


def gif(path, frames, screen=(24, 16), global_palette=True):
    flags = 0x85 if global_palette else 0x00
    data = b"GIF89a" + struct.pack("<HH", *screen) + bytes([flags, 0, 0])
    if global_palette:
        data += bytes(c for rgb in GIF_PALETTE for c in rgb)
    for frame in frames:
        data += frame
    with open(path, "wb") as f:
        f.write(data + b"\x3b")


def gif_expected(path):
    """The first frame (20 x 12 at 3, 2) on the 24 x 16 screen, over black."""
    rows = [[(0, 0, 0)] * 24 for _ in range(16)]
    for y in range(12):
        for x in range(20):
            i = gif_index(x, y)
            rows[y + 2][x + 3] = (0, 0, 0) if i == GIF_TRANSPARENT else GIF_PALETTE[i]
    png(path, rows)


# ---------------------------------------------------------------------------
# CMYK JPEG: cjpeg takes no CMYK, so a few lines of libjpeg write it the way
# Adobe's programs do (an APP14 "Adobe" marker, inks stored inverted).

CMYK_WRITER = r"""
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>
int main(int argc, char** argv) {
  /* argv: input PPM (P6, maxval 255, no comments), output, "ycck" or "cmyk" */
  FILE* in = fopen(argv[1], "rb");
  int w, h, maxval;
  if (fscanf(in, "P6 %d %d %d", &w, &h, &maxval) != 3) return 1;
  fgetc(in);
  unsigned char* rgb = malloc((size_t)w * h * 3);
  if (fread(rgb, 3, (size_t)w * h, in) != (size_t)w * h) return 1;
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  FILE* out = fopen(argv[2], "wb");
  jpeg_stdio_dest(&c, out);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, argv[3][0] == 'y' ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&c, 95, TRUE);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  unsigned char* row = malloc((size_t)w * 4);
  while (c.next_scanline < c.image_height) {
    const unsigned char* p = rgb + (size_t)c.next_scanline * w * 3;
    for (int x = 0; x < w; ++x, p += 3) {
      int m = p[0] > p[1] ? p[0] : p[1];
      m = m > p[2] ? m : p[2];
      /* K = 255 - max; C, M, Y the rest; all stored as 255 - ink. */
      for (int k = 0; k < 3; ++k) row[4 * x + k] = m ? (unsigned char)((p[k] * 255 + m / 2) / m) : 0;
      row[4 * x + 3] = (unsigned char)m;
    }
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  fclose(out);
  return 0;
}
"""


def main():
    os.chdir(HERE)
    png("blocks.png", blocks())
    png("pattern_alpha.png", pattern_rgba(), alpha=True)
    png("pattern.png", [[px[:3] for px in row] for row in pattern_rgba()])
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "blocks.ppm")
        ppm(source, blocks())
        run("cjpeg", "-quality", "90", "-outfile", "blocks_baseline.jpg", source)
        run("cjpeg", "-quality", "90", "-progressive", "-outfile", "blocks_progressive.jpg", source)
        run("cjpeg", "-quality", "90", "-grayscale", "-outfile", "blocks_grey.jpg", source)
        run("cjpeg", "-quality", "90", "-arithmetic", "-outfile", "blocks_arithmetic.jpg", source)
        run("cjpeg", "-quality", "90", "-restart", "1", "-outfile", "blocks_restart.jpg", source)
        writer = os.path.join(tmp, "cmyk")
        with open(writer + ".c", "w") as f:
            f.write(CMYK_WRITER)
        run("cc", "-O2", "-o", writer, writer + ".c", "-ljpeg")
        run(writer, source, "blocks_cmyk_adobe_ycck.jpg", "ycck")
        run(writer, source, "blocks_cmyk_adobe.jpg", "cmyk")
        # The camera's picture stored turned: upright it is the blocks
        # turned 90 degrees clockwise, which orientation 6 asks for.
        run("jpegtran", "-rotate", "270", "-outfile", "exif_orientation_6.jpg", "blocks_baseline.jpg")
        run("exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6",
            "-Make=Test", "-Model=Fixture", "exif_orientation_6.jpg")
        # The baseline file with its start-of-frame made extended (FF C1) of
        # precision 12; libjpeg's 8-bit build refuses it before any pixel.
        data = bytearray(open("blocks_baseline.jpg", "rb").read())
        sof = data.index(b"\xff\xc0")
        data[sof + 1] = 0xC1
        data[sof + 4] = 12
        open("twelve_bit_samples.jpg", "wb").write(data)

        run("cwebp", "-quiet", "-q", "90", "blocks.png", "-o", "blocks_lossy.webp")
        run("cwebp", "-quiet", "-lossless", "pattern.png", "-o", "pattern_lossless.webp")
        run("cwebp", "-quiet", "-lossless", "-exact", "pattern_alpha.png", "-o",
            "pattern_alpha_lossless.webp")
        run("cwebp", "-quiet", "-q", "90", "-alpha_q", "100", "-exact", "pattern_alpha.png", "-o",
            "pattern_alpha_lossy.webp")
        # Animated: the alpha pattern at (10, 6) on a 64 x 32 canvas, then the
        # blocks over all of it.
        run("webpmux", "-frame", "pattern_alpha_lossless.webp", "+100+10+6+0-b",
            "-frame", "blocks_lossy.webp", "+100+0+0+0-b",
            "-loop", "0", "-bgcolor", "255,255,255,255", "-o", "animated.webp")

    gif_expected("pattern_on_screen_expected.png")
    gif("pattern_on_screen.gif", [gif_frame(3, 2, 20, 12, False, False, GIF_TRANSPARENT)])
    gif("pattern_interlaced.gif", [gif_frame(3, 2, 20, 12, True, True, GIF_TRANSPARENT)],
        global_palette=False)
    gif("pattern_animated.gif", [gif_frame(3, 2, 20, 12, False, False, GIF_TRANSPARENT),
                                 gif_frame(0, 0, 24, 16, False, False, None, shift=17)])


if __name__ == "__main__":
    main()
