// Device-independent bitmaps: the info header, colour masks, colour table and
// pixel rows that BMP files and the bitmap entries of icon files share.
// Internal to pictures/: the readers map every fault to their own message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/raster.h"
#include "pictures/messages.h"

namespace i2v::dib {

// Why a bitmap or icon file was rejected. Truncated, bad and unsupported are
// kept apart here even where the user sees one message for them.
enum class Fault {
  Truncated,            // the bytes end before a part the reader needs
  NoBitmapSignature,    // a BMP file that does not start with "BM"
  BadHeaderSize,        // an info header size no bitmap version uses
  BadPlanes,            // planes other than 1
  BadBitCount,          // bits per pixel other than 1, 2, 4, 8, 16, 24, 32
  UnsupportedCompression,  // JPEG, PNG, OS/2 Huffman or RLE24, or an unknown code
  CompressionMismatch,  // RLE8 without 8 bits, RLE4 without 4, bit fields below 16
  BadMasks,             // colour masks that overlap, have gaps or exceed the pixel
  BadSize,              // width below 1, height 0 or INT_MIN
  TopDownRle,           // RLE rows can only run bottom-up
  BadPixelOffset,       // pixel rows said to start inside the headers
  NotAnIcon,            // icon directory of another resource type (cursor: 2)
  IconReservedNotZero,  // icon directory's reserved word is not 0
  NoIconImages,         // icon directory with no entries
  BadIconImage,         // icon bitmap that is compressed or runs top-down
};

// Thrown by the decoder; each reader catches it and throws its PictureError.
struct Error {
  Fault fault;
};

// What the user sees for a fault: a file that ends early is a stream read
// error; every other fault makes the picture invalid, in the words of the
// reader's format (`invalid`).
inline const char* MessageFor(Fault fault, const char* invalid) {
  return fault == Fault::Truncated ? messages::kStreamReadError : invalid;
}

enum class Compression { None, Rle8, Rle4, BitFields };

// One colour channel inside a 16- or 32-bit pixel.
struct ChannelMask {
  std::uint32_t mask = 0;  // 0: the channel is absent and reads as 0
  int shift = 0;
  std::uint32_t max = 0;  // mask >> shift
};

struct Header {
  std::size_t headerSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // number of rows, always positive
  bool topDown = false;
  int bitCount = 0;
  Compression compression = Compression::None;
  ChannelMask red, green, blue, alpha;  // used at 16 and 32 bits per pixel
  // Indexed colours; indices past the file's colour table read as black.
  std::array<PackedColor, 256> palette{};
  std::size_t paletteEntries = 0;
  std::size_t tableEnd = 0;  // offset past the header, masks and colour table
};

// Reads the header that starts at dib[0], its masks and its colour table.
// `pixelOffset` is where the pixel rows start relative to dib[0] when the
// container says so (a BMP file's bfOffBits); the colour table never runs
// into the rows.
Header ReadHeader(std::string_view dib, std::optional<std::size_t> pixelOffset);

// Bytes in one stored row (padded to 4 bytes) of an uncompressed image.
std::size_t RowStride(const Header& header);

// Bytes an uncompressed image needs: every row padded, the last one need
// not be. Throws Truncated when they are not all in `pixels`.
void CheckRowsPresent(const Header& header, std::string_view pixels);

// Decodes the rows into `out` (header.width x header.height). When `alpha`
// is not null and the pixels carry an alpha channel, it gets one byte per
// pixel, top row first; otherwise it is left empty.
void DecodePixels(const Header& header, std::string_view pixels, Raster& out,
                  std::vector<std::uint8_t>* alpha);

}  // namespace i2v::dib
