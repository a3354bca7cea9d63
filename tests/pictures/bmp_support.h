// Helpers shared by the BMP and icon reader tests: bitmap and icon files
// built in code, the test data manifest, and reference PNGs decoded with
// libpng (so the comparison does not depend on our own PNG reader).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v::testing {

inline std::filesystem::path DataDir() { return I2V_TEST_DATA_DIR; }

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr PackedColor Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

// Bytes from their values, for fixtures written out byte by byte.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Every pixel of a raster, rows top first, for comparing whole pictures.
inline std::vector<PackedColor> PixelsOf(const Raster& r) {
  return {r.Pixels(), r.Pixels() + static_cast<std::size_t>(r.Width()) * r.Height()};
}

inline std::string Le16(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Pads one stored row to a multiple of 4 bytes.
inline std::string Row(std::string bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
  return bytes;
}

// A device-independent bitmap and its BMP file, field by field.
struct BmpBuilder {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  // Placed inside a header of 52 bytes or more, otherwise right after it.
  std::vector<std::uint32_t> masks;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB each
  std::string pixels;
  std::optional<std::uint32_t> pixelOffset;  // default: right after the palette

  std::string Dib() const {
    std::string h;
    if (headerSize == 12) {
      h = Le32(12) + Le16(static_cast<std::uint16_t>(width)) +
          Le16(static_cast<std::uint16_t>(height)) + Le16(planes) + Le16(bitCount);
    } else {
      h = Le32(headerSize) + Le32(static_cast<std::uint32_t>(width)) +
          Le32(static_cast<std::uint32_t>(height)) + Le16(planes) + Le16(bitCount) +
          Le32(compression) + Le32(0) + Le32(0) + Le32(0) + Le32(colorsUsed) + Le32(0);
      std::string inHeader;
      std::string after;
      for (std::uint32_t m : masks) (headerSize >= 52 ? inHeader : after) += Le32(m);
      h += inHeader;
      h.resize(headerSize, '\0');
      h += after;
    }
    for (std::uint32_t c : palette) {
      h += static_cast<char>(c & 0xFF);
      h += static_cast<char>((c >> 8) & 0xFF);
      h += static_cast<char>((c >> 16) & 0xFF);
      if (headerSize != 12) h += '\0';
    }
    return h + pixels;
  }

  std::string File() const {
    const std::string dib = Dib();
    const std::size_t tableSize = dib.size() - pixels.size();
    const std::uint32_t offset = pixelOffset.value_or(static_cast<std::uint32_t>(14 + tableSize));
    return "BM" + Le32(static_cast<std::uint32_t>(14 + dib.size())) + Le32(0) + Le32(offset) + dib;
  }
};

// An icon bitmap: the colour rows, then the AND mask rows (one bit per
// pixel, rows padded to 4 bytes), under a header of twice the height.
inline std::string IconBitmap(int bits, std::int32_t width, std::int32_t height,
                              const std::string& colourRows, const std::string& maskRows,
                              std::vector<std::uint32_t> palette = {}) {
  BmpBuilder b;
  b.bitCount = static_cast<std::uint16_t>(bits);
  b.width = width;
  b.height = 2 * height;
  b.colorsUsed = static_cast<std::uint32_t>(palette.size());
  b.palette = std::move(palette);
  b.pixels = colourRows + maskRows;
  return b.Dib();
}

struct Entry {
  std::string data;
  int directoryWidth = 0;  // as the directory byte says (0: 256)
  int directoryHeight = 0;
};

// ICONDIR, the ICONDIRENTRY records, then the images one after another.
inline std::string Icon(const std::vector<Entry>& entries, int type = 1, int reserved = 0) {
  std::string dir = Le16(static_cast<std::uint32_t>(reserved)) +
                    Le16(static_cast<std::uint32_t>(type)) +
                    Le16(static_cast<std::uint32_t>(entries.size()));
  std::string images;
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const auto& e : entries) {
    dir += static_cast<char>(e.directoryWidth);
    dir += static_cast<char>(e.directoryHeight);
    dir += Bytes({0, 0}) + Le16(1) + Le16(32) + Le32(static_cast<std::uint32_t>(e.data.size())) +
           Le32(offset);
    offset += static_cast<std::uint32_t>(e.data.size());
    images += e.data;
  }
  return dir + images;
}

struct ManifestRow {
  std::string path;  // relative to the data folder
  std::string format;
  std::string width;
  std::string height;
  std::string verdict;
  std::string notes;
};

inline std::vector<ManifestRow> ReadManifest() {
  std::ifstream in(DataDir() / "manifest.tsv");
  std::vector<ManifestRow> rows;
  std::string line;
  std::getline(in, line);  // header row
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) fields.push_back(field);
    fields.resize(6);
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  return rows;
}

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes per pixel, top row first
};

// Decoded with libpng's classic interface: every colour type expanded to
// 8-bit RGBA, 16-bit samples taking their high byte (the simplified
// interface would treat 16-bit samples as linear light and re-encode them).
inline std::optional<RgbaImage> ReadReferencePng(const std::filesystem::path& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    return std::nullopt;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Source {
    const std::string* bytes;
    std::size_t pos;
  } source{&bytes, 0};
  png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (n > s->bytes->size() - s->pos) png_error(p, "truncated");
    std::memcpy(out, s->bytes->data() + s->pos, n);
    s->pos += n;
  });
  RgbaImage out;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  rows.reserve(static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    rows.push_back(&out.rgba[static_cast<std::size_t>(y) * out.width * 4]);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace i2v::testing
