#include "pictures/png_writer.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/errors.h"
#include "pictures/file_io.h"

namespace i2v {

namespace {

// IDAT chunks of at most this many bytes of compressed data.
constexpr std::size_t kChunkData = std::size_t{64} * 1024;

void PutBigEndian32(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void WriteChunk(const char (&type)[5], const unsigned char* data, std::size_t size,
                const std::function<void(std::string_view)>& write) {
  unsigned char head[8];
  PutBigEndian32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  unsigned char tail[4];
  PutBigEndian32(tail, static_cast<std::uint32_t>(crc));
  write(std::string_view(reinterpret_cast<const char*>(head), sizeof head));
  if (size > 0) write(std::string_view(reinterpret_cast<const char*>(data), size));
  write(std::string_view(reinterpret_cast<const char*>(tail), sizeof tail));
}

// Deflates the rows into IDAT chunks as the compressed data comes.
class IdatStream {
 public:
  explicit IdatStream(const std::function<void(std::string_view)>& write)
      : write_(write), out_(kChunkData) {
    // The preview is cells of one colour: most rows repeat the row above,
    // and filtered by Up they are all zeros, which the fastest level packs
    // as well as any.
    if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK) throw OutOfMemoryError();
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
  }
  ~IdatStream() { deflateEnd(&stream_); }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  void Add(const unsigned char* bytes, std::size_t size) { Deflate(bytes, size, Z_NO_FLUSH); }
  void Finish() { Deflate(nullptr, 0, Z_FINISH); }

 private:
  void Deflate(const unsigned char* bytes, std::size_t size, int flush) {
    stream_.next_in = const_cast<unsigned char*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int result = deflate(&stream_, flush);
      if (stream_.avail_out == 0 || (flush == Z_FINISH && result == Z_STREAM_END)) {
        const std::size_t filled = out_.size() - stream_.avail_out;
        if (filled > 0) WriteChunk("IDAT", out_.data(), filled, write_);
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<uInt>(out_.size());
      }
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0) return;
    }
  }

  const std::function<void(std::string_view)>& write_;
  std::vector<unsigned char> out_;
  z_stream stream_{};
};

}  // namespace

bool NamesPngFile(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'p' && (end[2] | 0x20) == 'n' &&
         (end[3] | 0x20) == 'g';
}

void WritePng(const Preview& preview, const std::function<void(std::string_view)>& write) {
  if (preview.Empty()) return;
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  write(std::string_view(reinterpret_cast<const char*>(kSignature), sizeof kSignature));
  unsigned char header[13];
  PutBigEndian32(header, static_cast<std::uint32_t>(preview.Width()));
  PutBigEndian32(header + 4, static_cast<std::uint32_t>(preview.Height()));
  header[8] = 8;   // bits per sample
  header[9] = 2;   // colour type: RGB
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering
  header[12] = 0;  // no interlacing
  WriteChunk("IHDR", header, sizeof header, write);

  const auto width = static_cast<std::size_t>(preview.Width());
  std::vector<PackedColor> pixels(width);
  // A filter-type byte, then the row: None for the first row, Up after it.
  std::vector<unsigned char> row(1 + 3 * width);
  std::vector<unsigned char> above(3 * width, 0);
  std::vector<unsigned char> current(3 * width);
  IdatStream idat(write);
  for (std::int32_t y = 0; y < preview.Height(); ++y) {
    preview.ReadRow(y, pixels.data());
    for (std::size_t x = 0; x < width; ++x) {
      const auto c = static_cast<std::uint32_t>(pixels[x]);
      current[3 * x] = static_cast<unsigned char>(c);            // red
      current[3 * x + 1] = static_cast<unsigned char>(c >> 8);   // green
      current[3 * x + 2] = static_cast<unsigned char>(c >> 16);  // blue
    }
    row[0] = y == 0 ? 0 : 2;
    for (std::size_t i = 0; i < current.size(); ++i) {
      row[1 + i] = static_cast<unsigned char>(current[i] - above[i]);
    }
    idat.Add(row.data(), row.size());
    above.swap(current);
  }
  idat.Finish();
  WriteChunk("IEND", nullptr, 0, write);
}

void SavePreviewPngFile(const std::string& path, const Preview& preview) {
  WriteFile(path, [&](const ByteSink& write) { WritePng(preview, write); });
}

}  // namespace i2v
