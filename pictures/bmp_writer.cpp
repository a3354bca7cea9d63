#include "pictures/bmp_writer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/memory.h"
#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "pictures/messages.h"

namespace i2v {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// 24 bits per pixel: above 8 bits there is no colour table, and the preview
// holds nothing that a fourth byte per pixel could carry.
constexpr std::uint16_t kBitsPerPixel = 24;

struct Layout {
  std::uint64_t rowBytes = 0;    // one stored row, padded to a multiple of 4
  std::uint64_t imageBytes = 0;  // every row
  std::uint64_t fileBytes = 0;   // headers and rows; 0 for a preview without pixels
};

Layout LayoutOf(const Preview& preview) {
  Layout layout;
  if (preview.Empty()) return layout;
  layout.rowBytes = (static_cast<std::uint64_t>(preview.Width()) * 3 + 3) & ~std::uint64_t{3};
  layout.imageBytes = layout.rowBytes * static_cast<std::uint64_t>(preview.Height());
  layout.fileBytes = kHeadersSize + layout.imageBytes;
  // bfSize and biSizeImage are 32-bit: a larger file cannot state its size.
  if (layout.fileBytes > std::numeric_limits<std::uint32_t>::max()) {
    throw FileError(messages::kStreamWriteError);
  }
  return layout;
}

void PutU16(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void PutU32(unsigned char* at, std::uint32_t value) {
  PutU16(at, value & 0xFFFF);
  PutU16(at + 2, value >> 16);
}

void PutHeaders(unsigned char* at, const Preview& preview, const Layout& layout) {
  std::memset(at, 0, kHeadersSize);
  // BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the rows.
  at[0] = 'B';
  at[1] = 'M';
  PutU32(at + 2, static_cast<std::uint32_t>(layout.fileBytes));
  PutU32(at + 10, kHeadersSize);
  // BITMAPINFOHEADER. A positive height stores the rows bottom-up;
  // compression BI_RGB (0); resolutions, colours used and important stay 0.
  unsigned char* info = at + kFileHeaderSize;
  PutU32(info + 0, kInfoHeaderSize);
  PutU32(info + 4, static_cast<std::uint32_t>(preview.Width()));
  PutU32(info + 8, static_cast<std::uint32_t>(preview.Height()));
  PutU16(info + 12, 1);
  PutU16(info + 14, kBitsPerPixel);
  PutU32(info + 20, static_cast<std::uint32_t>(layout.imageBytes));
}

// A PackedColor holds red in its low byte; a 24-bit BMP pixel stores blue,
// green, red. Byte-swapping 0x00BBGGRR and shifting gives 0x00RRGGBB, whose
// little-endian bytes are blue, green, red, 0: each pixel is one 4-byte
// store that the next pixel's store overlaps, so `out` needs one byte of
// room past the row's pixels.
void EncodeRow(const PackedColor* pixels, std::int32_t width, unsigned char* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    const std::uint32_t bgr = __builtin_bswap32(static_cast<std::uint32_t>(pixels[x])) >> 8;
    std::memcpy(out, &bgr, 4);
    out += 3;
  }
}

}  // namespace

std::uint64_t BmpFileSize(const Preview& preview) { return LayoutOf(preview).fileBytes; }

std::string EncodeBmp(const Preview& preview) {
  const Layout layout = LayoutOf(preview);
  if (layout.fileBytes == 0) return {};
  CheckAllocation(static_cast<std::size_t>(layout.fileBytes));
  // Reserved, not sized: the bytes are touched once, as the rows arrive.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(layout.fileBytes));
  WriteBmp(preview, [&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void WriteBmp(const Preview& preview, const std::function<void(std::string_view)>& write) {
  const Layout layout = LayoutOf(preview);
  if (layout.fileBytes == 0) return;
  unsigned char headers[kHeadersSize];
  PutHeaders(headers, preview, layout);
  write(std::string_view(reinterpret_cast<const char*>(headers), kHeadersSize));

  // Rows go bottom-up. The rows of one cell row read alike, so a row equal
  // to the one before is handed on again without encoding it. The padding
  // stays zero: EncodeRow's last overlapping store writes a 0 byte, into the
  // padding or into the one spare byte past the row.
  const std::int32_t width = preview.Width();
  const auto rowBytes = static_cast<std::size_t>(layout.rowBytes);
  std::vector<unsigned char> row(rowBytes + 1, 0);
  std::vector<PackedColor> pixels(static_cast<std::size_t>(width));
  std::vector<PackedColor> previous(static_cast<std::size_t>(width));
  for (std::int32_t y = preview.Height() - 1; y >= 0; --y) {
    preview.ReadRow(y, pixels.data());
    if (y == preview.Height() - 1 ||
        std::memcmp(pixels.data(), previous.data(), pixels.size() * sizeof(PackedColor)) != 0) {
      EncodeRow(pixels.data(), width, row.data());
      pixels.swap(previous);
    }
    write(std::string_view(reinterpret_cast<const char*>(row.data()), rowBytes));
  }
}

void SavePreviewFile(const std::string& path, const Preview& preview) {
  LayoutOf(preview);  // a preview too large for a BMP fails before the file is touched
  WriteFile(path, [&](const ByteSink& write) { WriteBmp(preview, write); });
}

}  // namespace i2v
