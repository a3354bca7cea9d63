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
#include "pictures/bitmap_fault.h"

namespace i2v::dib {

// Thrown by the decoder; each reader catches it and throws its own error
// (BmpError, IcoError) with its own message for the fault.
struct Error {
  BitmapFault fault;
};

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

// Reads the header that starts at bytes[0], its masks and its colour table.
// `pixelOffset` is where the pixel rows start relative to bytes[0] when the
// container says so (a BMP file's bfOffBits); the colour table never runs
// into the rows.
Header ReadHeader(std::string_view bytes, std::optional<std::size_t> pixelOffset);

// Bytes in one stored row (padded to 4 bytes) of an uncompressed image.
std::size_t RowStride(const Header& header);

// Bytes an uncompressed image needs: every row padded, the last one need
// not be. Throws kTruncated when they are not all in `pixels`.
void CheckRowsPresent(const Header& header, std::string_view pixels);

// Decodes the rows into `out` (header.width x header.height). When `alpha`
// is not null and the pixels carry an alpha channel, it gets one byte per
// pixel, top row first; otherwise it is left empty.
void DecodePixels(const Header& header, std::string_view pixels, Raster& out,
                  std::vector<std::uint8_t>* alpha);

}  // namespace i2v::dib
