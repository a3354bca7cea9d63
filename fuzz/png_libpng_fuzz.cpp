// ReadPng against libpng on the same bytes: whenever both accept a picture,
// every pixel must be the same. libpng decodes to 8-bit RGBA (palettes and
// low depths expanded, tRNS as alpha, 16-bit samples by their high byte,
// which is what our reader keeps), and alpha is composited over black with
// the rounding our reader uses. Checksums are not compared: fuzzing builds
// skip ours, so libpng is told to ignore its own too.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/errors.h"
#include "engine/raster.h"
#include "pictures/errors.h"
#include "pictures/png_reader.h"

namespace {

// Small pictures only: the comparison is about pixels, not memory.
constexpr std::uint64_t kMostPixels = 1 << 20;

struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->size - source->at < length) png_error(png, "unexpected end");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

void Silent(png_structp, png_const_charp) {}

unsigned OverBlack(unsigned c, unsigned a) { return (c * a + 127) / 255; }

// What one decode works on. It lives behind a pointer set before setjmp, so
// nothing that a longjmp from libpng passes over is a local changed after it.
struct Decode {
  Source source;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Decode() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Returns false when libpng rejects the picture, or it is one the two readers
// treat differently by design; otherwise `d.rgba` holds it.
bool DecodeWithLibpng(Decode& d) {
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Silent);
  if (d.png == nullptr) return false;
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) return false;
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_read_fn(d.png, &d.source, ReadFromSource);
  png_set_crc_action(d.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_user_limits(d.png, 1 << 16, 1 << 16);
  png_read_info(d.png, d.info);
  d.width = png_get_image_width(d.png, d.info);
  d.height = png_get_image_height(d.png, d.info);
  if (std::uint64_t{d.width} * d.height > kMostPixels) png_error(d.png, "too large to compare");
  // A colour key above what the bit depth can hold is a malformed file on
  // which the two readers differ by design: libpng cuts the key down to the
  // sample's bits, ours compares it as stored, so it matches no pixel.
  png_color_16p key = nullptr;
  if (png_get_tRNS(d.png, d.info, nullptr, nullptr, &key) != 0 && key != nullptr) {
    const int depth = png_get_bit_depth(d.png, d.info);
    const unsigned most = depth == 16 ? 0xFFFFu : (1u << depth) - 1;
    const int type = png_get_color_type(d.png, d.info);
    if ((type == PNG_COLOR_TYPE_GRAY && key->gray > most) ||
        (type == PNG_COLOR_TYPE_RGB && (key->red > most || key->green > most || key->blue > most)))
      png_error(d.png, "colour key outside the bit depth");
  }
  png_set_expand(d.png);
  png_set_strip_16(d.png);
  png_set_gray_to_rgb(d.png);
  png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  d.rgba.resize(std::size_t{d.width} * d.height * 4);
  d.rows.resize(d.height);
  for (std::uint32_t y = 0; y < d.height; ++y) d.rows[y] = &d.rgba[std::size_t{y} * d.width * 4];
  png_read_image(d.png, d.rows.data());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<i2v::Raster> ours;
  try {
    i2v::PictureLimits limits;
    limits.maxPixels = kMostPixels;
    ours.emplace(i2v::ReadPng(std::string_view(reinterpret_cast<const char*>(data), size), limits));
  } catch (const i2v::PictureError&) {
  } catch (const i2v::OutOfMemoryError&) {
  }
  if (!ours) return 0;
  const auto d = std::make_unique<Decode>();
  d->source = Source{data, size};
  if (!DecodeWithLibpng(*d)) return 0;
  if (d->width != static_cast<std::uint32_t>(ours->Width()) ||
      d->height != static_cast<std::uint32_t>(ours->Height()))
    std::abort();
  for (std::uint32_t y = 0; y < d->height; ++y) {
    for (std::uint32_t x = 0; x < d->width; ++x) {
      const std::uint8_t* p = &d->rgba[(std::size_t{y} * d->width + x) * 4];
      const auto theirs = static_cast<i2v::PackedColor>(
          OverBlack(p[0], p[3]) | OverBlack(p[1], p[3]) << 8 | OverBlack(p[2], p[3]) << 16);
      if (ours->Pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) != theirs)
        std::abort();
    }
  }
  return 0;
}
