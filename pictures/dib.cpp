#include "pictures/dib.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "pictures/byte_reader.h"

namespace i2v::dib {
namespace {

// The 24- and 32-bit rows are read four bytes at a time into a host word,
// which matches the file's byte order only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

using Fault = BitmapFault;

[[noreturn]] void Fail(Fault fault) { throw Error{fault}; }

// Reads inside the headers, where running out of bytes means a short file.
using HeaderBytes = StrictByteReader<Error, BitmapFault>;

PackedColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<PackedColor>(r | g << 8 | b << 16);
}

// Header sizes in use: 12 the OS/2 1.x core header; 40 BITMAPINFOHEADER;
// 52 and 56 the same with RGB or RGBA masks appended; 108 and 124 the V4 and
// V5 headers; 16 and 64 the short and full OS/2 2.x header, whose first
// fields match BITMAPINFOHEADER (fields past a short header read as 0).
bool KnownHeaderSize(std::uint32_t size) {
  // clang-format off
  switch (size) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
      return true;
    default:
      return false;
  }
  // clang-format on
}

ChannelMask MakeMask(std::uint32_t mask) {
  ChannelMask m;
  m.mask = mask;
  if (mask != 0) {
    m.shift = std::countr_zero(mask);
    m.max = mask >> m.shift;
  }
  return m;
}

// A usable mask is one run of set bits inside the pixel.
bool Contiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  const std::uint32_t field = mask >> std::countr_zero(mask);
  return (field & (field + 1)) == 0;
}

// A field of n bits scaled to 0..255 with rounding, so 5-bit 31 and 10-bit
// 1023 both give 255 and a 1-bit field gives 0 or 255.
std::uint32_t Scale(std::uint32_t pixel, const ChannelMask& m) {
  if (m.mask == 0) return 0;
  const std::uint64_t field = (pixel & m.mask) >> m.shift;
  return static_cast<std::uint32_t>((field * 255 + m.max / 2) / m.max);
}

void SetMasks(Header& h, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  const std::uint32_t pixelBits = h.bitCount == 32 ? 0xFFFFFFFFu : (1u << h.bitCount) - 1;
  for (std::uint32_t m : {r, g, b}) {
    if (!Contiguous(m) || (m & ~pixelBits) != 0) Fail(Fault::kBadMasks);
  }
  if ((r & g) != 0 || (r & b) != 0 || (g & b) != 0 || (r | g | b) == 0) Fail(Fault::kBadMasks);
  h.red = MakeMask(r);
  h.green = MakeMask(g);
  h.blue = MakeMask(b);
  // Alpha is only ever used for icons; a mask that makes no sense means none.
  const bool alphaUsable = Contiguous(a) && (a & ~pixelBits) == 0 && (a & (r | g | b)) == 0;
  h.alpha = MakeMask(alphaUsable ? a : 0);
}

}  // namespace

Header ReadHeader(std::string_view bytes, std::optional<std::size_t> pixelOffset) {
  const HeaderBytes dib(bytes, Fault::kTruncated);
  const std::uint32_t size = dib.U32le(0);
  if (!KnownHeaderSize(size)) Fail(Fault::kBadHeaderSize);
  dib.Require(0, size);

  Header h;
  h.headerSize = size;
  const bool core = size == 12;
  const bool os2v2 = size == 16 || size == 64;
  std::int64_t height = 0;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  unsigned planes = 0;
  if (core) {
    // BITMAPCOREHEADER: unsigned 16-bit width and height, rows bottom-up.
    h.width = dib.U16le(4);
    height = dib.U16le(6);
    planes = dib.U16le(8);
    h.bitCount = dib.U16le(10);
  } else {
    h.width = dib.I32le(4);
    height = dib.I32le(8);
    planes = dib.U16le(12);
    h.bitCount = dib.U16le(14);
    if (size >= 20) compression = dib.U32le(16);
    if (size >= 36) colorsUsed = dib.U32le(32);
  }
  if (planes != 1) Fail(Fault::kBadPlanes);
  // clang-format off
  switch (h.bitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      break;
    case 0:
      // The pixels are an embedded JPEG or PNG image (compression 4 or 5),
      // which is not decoded; with any other compression 0 bits is no bitmap.
      Fail(compression == 4 || compression == 5 ? Fault::kUnsupportedCompression : Fault::kBadBitCount);
    case 64:  // a real variant (four 16-bit fixed-point channels) that is not decoded
      Fail(Fault::kUnsupportedBitCount);
    default:
      Fail(Fault::kBadBitCount);
  }
  // clang-format on
  // Heights are signed: a negative one means the rows run top-down. INT_MIN
  // has no positive counterpart.
  if (h.width < 1 || height == 0 || height == INT_MIN) Fail(Fault::kBadSize);
  h.topDown = height < 0;
  h.height = static_cast<std::int32_t>(height < 0 ? -height : height);

  bool alphaBitFields = false;
  // clang-format off
  switch (compression) {
    case 0:
      h.compression = Compression::None;
      break;
    case 1:
      h.compression = Compression::Rle8;
      if (h.bitCount != 8) Fail(Fault::kCompressionMismatch);
      break;
    case 2:
      h.compression = Compression::Rle4;
      if (h.bitCount != 4) Fail(Fault::kCompressionMismatch);
      break;
    case 3:  // BI_BITFIELDS; in an OS/2 2.x header it means Huffman 1D
    case 6:  // BI_ALPHABITFIELDS
      if (os2v2) Fail(Fault::kUnsupportedCompression);
      h.compression = Compression::BitFields;
      alphaBitFields = compression == 6;
      if (h.bitCount != 16 && h.bitCount != 32) Fail(Fault::kCompressionMismatch);
      break;
    default:  // 4 JPEG or OS/2 RLE24, 5 PNG, CMYK variants
      Fail(Fault::kUnsupportedCompression);
  }
  // clang-format on
  if (h.topDown && h.compression != Compression::None && h.compression != Compression::BitFields) {
    Fail(Fault::kTopDownRle);
  }

  std::size_t tableStart = size;
  if (h.compression == Compression::BitFields) {
    // The masks follow a 40-byte header; later headers hold them in place.
    const std::size_t maskCount = alphaBitFields ? 4 : 3;
    const bool inHeader = size >= 40 + 4 * maskCount && !os2v2;
    const std::size_t at = inHeader ? 40 : size;
    dib.Require(at, 4 * maskCount);
    const std::uint32_t alpha = alphaBitFields || size >= 56 ? dib.U32le(at + 12) : 0;
    SetMasks(h, dib.U32le(at), dib.U32le(at + 4), dib.U32le(at + 8), alpha);
    if (!inHeader) tableStart += 4 * maskCount;
  } else if (h.bitCount == 16) {
    SetMasks(h, 0x7C00, 0x03E0, 0x001F, 0);  // 5-5-5, top bit unused
  } else if (h.bitCount == 32) {
    SetMasks(h, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  }

  if (pixelOffset && *pixelOffset < tableStart) Fail(Fault::kBadPixelOffset);

  if (h.bitCount <= 8) {
    // Core headers have RGBTRIPLE entries and always 2^n of them; later
    // headers RGBQUAD entries, biClrUsed of them when it is set. Entries
    // beyond 2^n cannot be indexed and are not read.
    const std::size_t entrySize = core ? 3 : 4;
    const std::size_t maxEntries = std::size_t{1} << h.bitCount;
    std::size_t entries =
        colorsUsed == 0 ? maxEntries : std::min<std::size_t>(colorsUsed, maxEntries);
    if (pixelOffset) entries = std::min(entries, (*pixelOffset - tableStart) / entrySize);
    dib.Require(tableStart, entries * entrySize);
    for (std::size_t i = 0; i < entries; ++i) {
      // Blue, green, red; an RGBQUAD's fourth byte is reserved.
      const std::size_t at = tableStart + i * entrySize;
      h.palette[i] = Rgb(dib.U8(at + 2), dib.U8(at + 1), dib.U8(at));
    }
    h.paletteEntries = entries;
    h.tableEnd = tableStart + entries * entrySize;
  } else {
    // A colour table above 8 bits is only an optimisation hint.
    h.tableEnd = tableStart;
  }
  return h;
}

std::size_t RowStride(const Header& header) {
  // width < 2^31 and bitCount <= 32: the bit count fits 64 bits.
  const std::size_t bits =
      static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bitCount);
  return (bits + 31) / 32 * 4;
}

void CheckRowsPresent(const Header& header, std::string_view pixels) {
  const std::size_t lastRow =
      (static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bitCount) + 7) / 8;
  const auto before =
      CheckedMultiply(RowStride(header), static_cast<std::size_t>(header.height - 1));
  if (!before || *before > pixels.size() || lastRow > pixels.size() - *before) {
    Fail(Fault::kTruncated);
  }
}

namespace {

void DecodeIndexedRow(const Header& h, const std::uint8_t* src, PackedColor* dst) {
  const int bits = h.bitCount;
  const std::size_t width = static_cast<std::size_t>(h.width);
  if (bits == 8) {
    for (std::size_t x = 0; x < width; ++x) dst[x] = h.palette[src[x]];
    return;
  }
  // Leftmost pixel in the most significant bits of each byte.
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::size_t x = 0; x < width; ++x) {
    const unsigned shift = 8 - bits * (x % perByte + 1);
    dst[x] = h.palette[(src[x / perByte] >> shift) & mask];
  }
}

void DecodeUncompressed(const Header& h, std::string_view pixels, Raster& out,
                        std::vector<std::uint8_t>* alpha) {
  CheckRowsPresent(h, pixels);
  const std::size_t stride = RowStride(h);
  const std::size_t width = static_cast<std::size_t>(h.width);
  const bool standard32 = h.bitCount == 32 && h.red.mask == 0x00FF0000 &&
                          h.green.mask == 0x0000FF00 && h.blue.mask == 0x000000FF;
  const bool wantAlpha = alpha != nullptr && h.bitCount == 32 && h.alpha.mask != 0;
  if (wantAlpha) alpha->assign(width * static_cast<std::size_t>(h.height), 0);
  const auto* base = reinterpret_cast<const std::uint8_t*>(pixels.data());

  for (std::int32_t row = 0; row < h.height; ++row) {
    const std::uint8_t* src = base + static_cast<std::size_t>(row) * stride;
    const std::int32_t y = h.topDown ? row : h.height - 1 - row;
    PackedColor* dst = out.Row(y);
    // clang-format off
    switch (h.bitCount) {
      case 1: case 2: case 4: case 8:
        DecodeIndexedRow(h, src, dst);
        break;
      case 16:
        for (std::size_t x = 0; x < width; ++x) {
          const std::uint32_t v = static_cast<std::uint32_t>(src[2 * x] | src[2 * x + 1] << 8);
          dst[x] = Rgb(Scale(v, h.red), Scale(v, h.green), Scale(v, h.blue));
        }
        break;
      case 24: {
        // Four bytes at a time (blue, green, red and the next pixel's blue)
        // while a fourth byte is left in the row; the last pixel by bytes.
        std::size_t x = 0;
        for (; x + 1 < width; ++x) {
          std::uint32_t v;
          std::memcpy(&v, src + 3 * x, 4);
          dst[x] = static_cast<PackedColor>((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF));
        }
        dst[x] = Rgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        break;
      }
      case 32:
        if (standard32) {
          for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, src + 4 * x, 4);
            dst[x] = static_cast<PackedColor>((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF));
          }
        } else {
          for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(src[4 * x]) |
                                    static_cast<std::uint32_t>(src[4 * x + 1]) << 8 |
                                    static_cast<std::uint32_t>(src[4 * x + 2]) << 16 |
                                    static_cast<std::uint32_t>(src[4 * x + 3]) << 24;
            dst[x] = Rgb(Scale(v, h.red), Scale(v, h.green), Scale(v, h.blue));
          }
        }
        if (wantAlpha) {
          std::uint8_t* a = alpha->data() + static_cast<std::size_t>(y) * width;
          for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(src[4 * x]) |
                                    static_cast<std::uint32_t>(src[4 * x + 1]) << 8 |
                                    static_cast<std::uint32_t>(src[4 * x + 2]) << 16 |
                                    static_cast<std::uint32_t>(src[4 * x + 3]) << 24;
            a[x] = static_cast<std::uint8_t>(Scale(v, h.alpha));
          }
        }
        break;
      default:
        break;
    }
    // clang-format on
  }
}

// RLE8 and RLE4 records, two bytes each: a count above 0 repeats its colour
// byte (RLE4: its two nibbles in turn); a count of 0 escapes: 0 ends the row,
// 1 ends the bitmap, 2 moves right and up by the next two bytes, 3 and more
// give that many literal pixels padded to a 16-bit boundary. Rows run from
// the bottom. Pixels no record sets stay black; a run past the row's end or
// past the top row is cut off there.
void DecodeRle(const Header& h, std::string_view data, Raster& out) {
  const bool four = h.compression == Compression::Rle4;
  const std::int64_t width = h.width;
  const std::int64_t height = h.height;
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t size = data.size();
  std::size_t pos = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;  // from the bottom row

  auto put = [&](std::int64_t at, unsigned index) {
    if (at < width) out.Row(static_cast<std::int32_t>(height - 1 - y))[at] = h.palette[index];
  };

  while (y < height) {
    if (size - pos < 2) Fail(Fault::kTruncated);
    const unsigned count = p[pos];
    const unsigned value = p[pos + 1];
    pos += 2;
    if (count > 0) {
      const std::int64_t n = std::min<std::int64_t>(count, std::max<std::int64_t>(width - x, 0));
      for (std::int64_t i = 0; i < n; ++i) {
        put(x + i, four ? ((i & 1) == 0 ? value >> 4 : value & 0x0F) : value);
      }
      x += count;
      continue;
    }
    // clang-format off
    switch (value) {
      case 0:
        x = 0;
        ++y;
        break;
      case 1:
        return;
      case 2:
        if (size - pos < 2) Fail(Fault::kTruncated);
        x += p[pos];
        y += p[pos + 1];
        pos += 2;
        break;
      default: {
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        if (size - pos < bytes) Fail(Fault::kTruncated);
        const std::int64_t n = std::min<std::int64_t>(value, std::max<std::int64_t>(width - x, 0));
        for (std::int64_t i = 0; i < n; ++i) {
          const unsigned byte = p[pos + (four ? i / 2 : i)];
          put(x + i, four ? ((i & 1) == 0 ? byte >> 4 : byte & 0x0F) : byte);
        }
        x += value;
        // The literal bytes are padded to an even count; a file may end
        // right after them.
        pos += std::min(bytes + (bytes & 1), size - pos);
        break;
      }
    }
    // clang-format on
  }
}

}  // namespace

void DecodePixels(const Header& header, std::string_view pixels, Raster& out,
                  std::vector<std::uint8_t>* alpha) {
  if (alpha) alpha->clear();
  if (header.compression == Compression::Rle8 || header.compression == Compression::Rle4) {
    DecodeRle(header, pixels, out);
  } else {
    DecodeUncompressed(header, pixels, out, alpha);
  }
}

}  // namespace i2v::dib
