// libpng decoding a PNG file into one RGB buffer and nothing else: the
// process image2varnok-cli is timed against. Prints the size it decoded.
//
//   png_decode_only FILE
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fputs("usage: png_decode_only FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    (void)std::fputs("libpng could not decode the file\n", stderr);
    return 1;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // Everything to 8-bit RGB, as the converter's raster holds it.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  // Left uninitialised, as a C decoder's malloc'd image is: the decode is
  // what touches it first.
  std::unique_ptr<png_byte[]> pixels(new png_byte[rowBytes * height]);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.get() + y * rowBytes;
  for (int pass = 0; pass < passes; ++pass) png_read_rows(png, rows.data(), nullptr, height);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  (void)std::fclose(file);  // read only: closing it cannot lose anything
  std::printf("%u x %u\n", static_cast<unsigned>(width), static_cast<unsigned>(height));
  return 0;
}
