#include "pictures/bmp_reader.h"

#include <cstdint>

#include "pictures/dib.h"
#include "pictures/errors.h"
#include "pictures/messages.h"

namespace i2v {
namespace {

using dib::Fault;

constexpr std::size_t kFileHeaderSize = 14;

std::uint32_t ReadU32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + i])) << (8 * i);
  return v;
}

Raster Decode(std::string_view bytes) {
  // BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the
  // pixel rows. The size and reserved fields are often wrong and unused.
  if (bytes.size() < kFileHeaderSize) throw dib::Error{Fault::Truncated};
  if (bytes[0] != 'B' || bytes[1] != 'M') throw dib::Error{Fault::NoBitmapSignature};
  const std::uint32_t pixelOffset = ReadU32(bytes, 10);
  const dib::Header header = dib::ReadHeader(
      bytes.substr(kFileHeaderSize),
      pixelOffset >= kFileHeaderSize ? std::size_t{pixelOffset} - kFileHeaderSize : 0);
  if (pixelOffset > bytes.size()) throw dib::Error{Fault::Truncated};
  const std::string_view pixels = bytes.substr(pixelOffset);
  // Rows that are not in the file are found before the raster is allocated,
  // so a small file cannot claim a huge picture. RLE data has no such bound:
  // a few records may end the bitmap early and leave the rest black; the
  // raster's memory budget limits it.
  if (header.compression == dib::Compression::None || header.compression == dib::Compression::BitFields) {
    dib::CheckRowsPresent(header, pixels);
  }
  Raster raster(header.width, header.height);
  dib::DecodePixels(header, pixels, raster, nullptr);
  return raster;
}

}  // namespace

Raster ReadBmp(std::string_view bytes) {
  // An empty file is an empty picture.
  if (bytes.empty()) return Raster();
  try {
    return Decode(bytes);
  } catch (const dib::Error& error) {
    throw PictureError(dib::MessageFor(error.fault, messages::kBitmapNotValid));
  }
}

}  // namespace i2v
