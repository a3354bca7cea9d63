#include "pictures/ico_reader.h"

#include <cstdint>
#include <vector>

#include "pictures/bitmap_fault.h"
#include "pictures/byte_reader.h"
#include "pictures/dib.h"
#include "pictures/messages.h"
#include "pictures/png_reader.h"

namespace i2v {

std::string IcoFaultMessage(BitmapFault fault) {
  return BitmapFaultMessage(fault, messages::kIconNotValid);
}

namespace {

using Fault = BitmapFault;

[[noreturn]] void Fail(Fault fault) { throw dib::Error{fault}; }

// Reads where running out of bytes means a short file.
using IconBytes = StrictByteReader<dib::Error, Fault>;

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kDirectoryEntry = 16;

// One image of the icon, measured by its own header: the directory's byte
// sizes are often wrong (0 stands for 256, and some writers put the size of
// another entry there).
struct Candidate {
  std::string_view data;  // from the image's first byte to the end of the file
  bool png = false;
  std::uint64_t pixels = 0;
  unsigned depth = 0;  // bits per pixel
};

Candidate Measure(std::string_view data) {
  Candidate c;
  c.data = data;
  // A file that ends inside the signature ends before the part we need.
  if (data.size() < kPngSignature.size() && kPngSignature.starts_with(data))
    Fail(Fault::kTruncated);
  if (data.substr(0, kPngSignature.size()) == kPngSignature) {
    c.png = true;
    // The signature, then the IHDR chunk's length and type, then width,
    // height, bit depth and colour type (all big-endian).
    const IconBytes png(data, Fault::kTruncated);
    png.Require(0, 26);
    c.pixels = std::uint64_t{png.U32be(16)} * png.U32be(20);
    static constexpr unsigned kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    const unsigned colourType = png.U8(25);
    const unsigned channels =
        colourType < 7 && kChannels[colourType] != 0 ? kChannels[colourType] : 1;
    c.depth = png.U8(24) * channels;
    return c;
  }
  const dib::Header header = dib::ReadHeader(data, std::nullopt);
  // An icon bitmap's height counts the colour rows and the mask rows.
  c.pixels = std::uint64_t(header.width) * std::uint64_t(header.height / 2);
  c.depth = static_cast<unsigned>(header.bitCount);
  return c;
}

// Icon bitmaps: the colour rows, then a 1-bit AND mask of the same size,
// both bottom-up with rows padded to 4 bytes. Where the colour image has an
// alpha channel that is not all zero it gives the transparency; otherwise the
// mask does (1: transparent). Transparent parts are composited over black.
Raster DecodeBitmap(std::string_view data, const PictureLimits& limits) {
  dib::Header header = dib::ReadHeader(data, std::nullopt);
  if (header.topDown || (header.compression != dib::Compression::None &&
                         header.compression != dib::Compression::BitFields)) {
    Fail(Fault::kBadIconImage);
  }
  header.height /= 2;
  if (header.height == 0) Fail(Fault::kBadSize);
  const std::string_view pixels = data.substr(header.tableEnd);
  dib::CheckRowsPresent(header, pixels);
  CheckPictureSize(static_cast<std::uint64_t>(header.width),
                   static_cast<std::uint64_t>(header.height), limits);

  Raster raster(header.width, header.height);
  std::vector<std::uint8_t> alpha;
  dib::DecodePixels(header, pixels, raster, &alpha);
  const std::size_t width = static_cast<std::size_t>(header.width);

  bool hasAlpha = false;
  for (std::uint8_t a : alpha) {
    if (a != 0) {
      hasAlpha = true;
      break;
    }
  }
  if (hasAlpha) {
    for (std::int32_t y = 0; y < header.height; ++y) {
      PackedColor* row = raster.Row(y);
      const std::uint8_t* a = alpha.data() + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t c = static_cast<std::uint32_t>(row[x]);
        std::uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const std::uint32_t channel = (c >> shift) & 0xFF;
          out |= ((channel * a[x] + 127) / 255) << shift;
        }
        row[x] = static_cast<PackedColor>(out);
      }
    }
    return raster;
  }

  dib::Header mask;
  mask.width = header.width;
  mask.height = header.height;
  mask.bitCount = 1;
  const std::size_t colourBytes = dib::RowStride(header) * static_cast<std::size_t>(header.height);
  const std::string_view maskBytes = pixels.substr(std::min(colourBytes, pixels.size()));
  dib::CheckRowsPresent(mask, maskBytes);
  const std::size_t maskStride = dib::RowStride(mask);
  const IconBytes maskRows(maskBytes, Fault::kTruncated);
  for (std::int32_t row = 0; row < header.height; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * maskStride;
    PackedColor* dst = raster.Row(header.height - 1 - row);
    for (std::size_t x = 0; x < width; ++x) {
      // Leftmost pixel in the most significant bit.
      if ((maskRows.U8(rowStart + x / 8) >> (7 - x % 8)) & 1) dst[x] = 0;
    }
  }
  return raster;
}

Raster Decode(std::string_view bytes, const PictureLimits& limits) {
  // ICONDIR: reserved word 0, resource type (1 icon, 2 cursor), entry count;
  // then 16-byte ICONDIRENTRY records, the image's offset at byte 12.
  const IconBytes file(bytes, Fault::kTruncated);
  file.Require(0, kDirectoryHeader);
  const unsigned type = file.U16le(2);
  if (type > 1) Fail(Fault::kNotAnIcon);
  if (file.U16le(0) != 0) Fail(Fault::kIconReservedNotZero);
  if (type != 1) Fail(Fault::kNotAnIcon);
  const std::size_t count = file.U16le(4);
  if (count == 0) Fail(Fault::kNoIconImages);
  file.Require(kDirectoryHeader, count * kDirectoryEntry);

  // The largest image wins, then the deepest; among equals the first.
  Candidate best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t offset = file.U32le(kDirectoryHeader + i * kDirectoryEntry + 12);
    // An image starts at a byte of the file; one that starts at its end is cut off.
    if (offset >= bytes.size()) Fail(Fault::kTruncated);
    const Candidate c = Measure(file.Rest(offset));
    if (i == 0 || c.pixels > best.pixels || (c.pixels == best.pixels && c.depth > best.depth)) {
      best = c;
    }
  }
  if (best.png) return ReadPng(best.data, limits);
  return DecodeBitmap(best.data, limits);
}

}  // namespace

Raster ReadIco(std::string_view bytes, const PictureLimits& limits) {
  try {
    return Decode(bytes, limits);
  } catch (const dib::Error& error) {
    throw IcoError(error.fault);
  }
}

}  // namespace i2v
