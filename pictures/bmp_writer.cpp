#include "pictures/bmp_writer.h"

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
  std::uint64_t rowBytes = 0;   // one stored row, padded to a multiple of 4
  std::uint64_t imageBytes = 0; // every row
  std::uint64_t fileBytes = 0;  // headers and rows; 0 for a preview without pixels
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
// green, red.
void EncodeRow(const PackedColor* pixels, std::int32_t width, unsigned char* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    const auto color = static_cast<std::uint32_t>(pixels[x]);
    out[0] = static_cast<unsigned char>(color >> 16);
    out[1] = static_cast<unsigned char>(color >> 8);
    out[2] = static_cast<unsigned char>(color);
    out += 3;
  }
}

// Walks the rows bottom-up, handing each encoded row (padding included) to
// `take`. Consecutive rows of one cell row read alike; an unchanged row is
// not encoded again.
template <typename Take>
void ForEachEncodedRow(const Preview& preview, const Layout& layout, unsigned char* rowBuffer,
                       Take take) {
  const std::int32_t width = preview.Width();
  std::vector<PackedColor> pixels(static_cast<std::size_t>(width));
  std::vector<PackedColor> previous(static_cast<std::size_t>(width));
  std::memset(rowBuffer, 0, static_cast<std::size_t>(layout.rowBytes));
  bool havePrevious = false;
  for (std::int32_t y = preview.Height() - 1; y >= 0; --y) {
    preview.ReadRow(y, pixels.data());
    if (!havePrevious ||
        std::memcmp(pixels.data(), previous.data(), pixels.size() * sizeof(PackedColor)) != 0) {
      EncodeRow(pixels.data(), width, rowBuffer);
      pixels.swap(previous);
      havePrevious = true;
    }
    take(rowBuffer);
  }
}

}  // namespace

std::uint64_t BmpFileSize(const Preview& preview) { return LayoutOf(preview).fileBytes; }

std::string EncodeBmp(const Preview& preview) {
  const Layout layout = LayoutOf(preview);
  if (layout.fileBytes == 0) return {};
  CheckAllocation(static_cast<std::size_t>(layout.fileBytes));
  std::string bytes(static_cast<std::size_t>(layout.fileBytes), '\0');
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  PutHeaders(out, preview, layout);
  // Rows are encoded in place, bottom row first; the padding bytes are
  // already zero. A row that reads like the one before is copied from it.
  const auto rowBytes = static_cast<std::size_t>(layout.rowBytes);
  const std::int32_t width = preview.Width();
  std::vector<PackedColor> pixels(static_cast<std::size_t>(width));
  std::vector<PackedColor> previous(static_cast<std::size_t>(width));
  unsigned char* row = out + kHeadersSize;
  for (std::int32_t y = preview.Height() - 1; y >= 0; --y, row += rowBytes) {
    preview.ReadRow(y, pixels.data());
    if (y != preview.Height() - 1 &&
        std::memcmp(pixels.data(), previous.data(), pixels.size() * sizeof(PackedColor)) == 0) {
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    EncodeRow(pixels.data(), width, row);
    pixels.swap(previous);
  }
  return bytes;
}

void WriteBmp(const Preview& preview, const std::function<void(std::string_view)>& write) {
  const Layout layout = LayoutOf(preview);
  if (layout.fileBytes == 0) return;
  unsigned char headers[kHeadersSize];
  PutHeaders(headers, preview, layout);
  write(std::string_view(reinterpret_cast<const char*>(headers), kHeadersSize));
  std::vector<unsigned char> rowBuffer(static_cast<std::size_t>(layout.rowBytes));
  ForEachEncodedRow(preview, layout, rowBuffer.data(), [&](const unsigned char* encoded) {
    write(std::string_view(reinterpret_cast<const char*>(encoded), rowBuffer.size()));
  });
}

void SavePreviewFile(const std::string& path, const Preview& preview) {
  LayoutOf(preview);  // a preview too large for a BMP fails before the file is touched
  WriteFile(path, [&](const ByteSink& write) { WriteBmp(preview, write); });
}

}  // namespace i2v
