#include "pictures/bmp_reader.h"

#include <cstdint>

#include "pictures/bitmap_fault.h"
#include "pictures/byte_reader.h"
#include "pictures/dib.h"
#include "pictures/messages.h"

namespace i2v {

std::string BitmapFaultMessage(BitmapFault fault, const char* notValid) {
  // clang-format off
  switch (fault) {
    case BitmapFault::kTruncated:
      return messages::kStreamReadError;
    case BitmapFault::kNoBitmapSignature:
    case BitmapFault::kBadHeaderSize:
    case BitmapFault::kBadPlanes:
    case BitmapFault::kBadBitCount:
    case BitmapFault::kCompressionMismatch:
    case BitmapFault::kBadMasks:
    case BitmapFault::kBadSize:
    case BitmapFault::kTopDownRle:
    case BitmapFault::kBadPixelOffset:
    case BitmapFault::kNotAnIcon:
    case BitmapFault::kIconReservedNotZero:
    case BitmapFault::kNoIconImages:
    case BitmapFault::kBadIconImage:
    case BitmapFault::kUnsupportedBitCount:
    case BitmapFault::kUnsupportedCompression:
      return notValid;
  }
  // clang-format on
  return notValid;
}

std::string BmpFaultMessage(BitmapFault fault) {
  return BitmapFaultMessage(fault, messages::kBitmapNotValid);
}

namespace {

using Fault = BitmapFault;

constexpr std::size_t kFileHeaderSize = 14;

Raster Decode(std::string_view bytes, const PictureLimits& limits) {
  // BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the
  // pixel rows. The size and reserved fields are often wrong and unused.
  const StrictByteReader<dib::Error, Fault> file(bytes, Fault::kTruncated);
  file.Require(0, kFileHeaderSize);
  if (file.U8(0) != 'B' || file.U8(1) != 'M') throw dib::Error{Fault::kNoBitmapSignature};
  const std::uint32_t pixelOffset = file.U32le(10);
  const dib::Header header = dib::ReadHeader(
      file.Rest(kFileHeaderSize),
      pixelOffset >= kFileHeaderSize ? std::size_t{pixelOffset} - kFileHeaderSize : 0);
  const std::string_view pixels = file.Rest(pixelOffset);
  // Rows that are not in the file are found before the raster is allocated,
  // so a small file cannot claim a huge picture. RLE data has no such bound:
  // a few records may end the bitmap early and leave the rest black; the
  // pixel limit bounds it, and beyond that the raster's memory budget.
  if (header.compression == dib::Compression::None ||
      header.compression == dib::Compression::BitFields) {
    dib::CheckRowsPresent(header, pixels);
  }
  CheckPictureSize(static_cast<std::uint64_t>(header.width),
                   static_cast<std::uint64_t>(header.height), limits);
  Raster raster(header.width, header.height);
  dib::DecodePixels(header, pixels, raster, nullptr);
  return raster;
}

}  // namespace

Raster ReadBmp(std::string_view bytes, const PictureLimits& limits) {
  // An empty file is an empty picture.
  if (bytes.empty()) return Raster();
  try {
    return Decode(bytes, limits);
  } catch (const dib::Error& error) {
    throw BmpError(error.fault);
  }
}

}  // namespace i2v
