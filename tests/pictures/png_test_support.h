// Helpers for the PNG reader's tests: files from tests/data, a chunk list that
// can be edited and written back with correct CRCs, zlib in and out.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace i2v::png_test {

// I2V_TEST_DATA_DIR is a macro that must expand to a string; the path is joined without checking
// that the file exists.
inline std::string DataPath(const std::string& relative) {
  return std::string(I2V_TEST_DATA_DIR) + "/" + relative;
}

inline std::string ReadFile(const std::string& path) {
  // Binary mode keeps line-end translation away from the bytes; the PNG signature itself contains
  // both CR LF and a lone LF.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends the most significant byte first, as PNG stores its lengths and CRCs: 13 is written as 00
// 00 00 0D.
inline void PutBigEndian32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The caller must make sure that four bytes exist from `at` on. Reading through unsigned char
// keeps bytes of 0x80 and above from being sign-extended into the higher ones.
inline std::uint32_t GetBigEndian32(const std::string& s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The escape \x89 ends at the P because P is not a hex digit.
inline const std::string kSignature("\x89PNG\r\n\x1A\n", 8);

// Length and CRC are not kept: they are worked out on writing, so edited data cannot leave them
// stale.
struct Chunk {
  std::string type;  // four letters
  std::string data;
};

// A PNG file as its chunks; Bytes() writes it back with every CRC correct.
struct PngFile {
  std::vector<Chunk> chunks;

  // Skips the 8 signature bytes without comparing them and discards the stored CRCs. Each chunk
  // takes 12 bytes besides its data, 4 each for length, type and CRC, so an IHDR of 13 bytes moves
  // pos from 8 to 33. A tail shorter than 12 bytes is dropped.
  static PngFile Parse(const std::string& bytes) {
    PngFile file;
    std::size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
      const std::uint32_t length = GetBigEndian32(bytes, pos);
      file.chunks.push_back({bytes.substr(pos + 4, 4), bytes.substr(pos + 8, length)});
      pos += 12 + length;
    }
    return file;
  }
  static PngFile Load(const std::string& relative) { return Parse(ReadFile(DataPath(relative))); }

  std::string Bytes() const {
    std::string out = kSignature;
    for (const Chunk& c : chunks) out += ChunkBytes(c.type, c.data);
    return out;
  }

  static std::string ChunkBytes(const std::string& type, const std::string& data) {
    std::string out;
    PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    // A chunk's CRC covers its type and data but not its length, hence the joined string.
    const std::string typed = type + data;
    out += typed;
    PutBigEndian32(out, static_cast<std::uint32_t>(
                            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
    return out;
  }

  // Gives the first chunk of that type, or null. The pointer goes into the vector, so adding or
  // removing chunks can invalidate it.
  Chunk* Find(const std::string& type) {
    for (Chunk& c : chunks) {
      if (c.type == type) return &c;
    }
    return nullptr;
  }
  // Goes by position, not by type, and needs at least one chunk.
  Chunk& Header() { return chunks.front(); }
  std::size_t IndexOf(const std::string& type) const {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (chunks[i].type == type) return i;
    }
    throw std::runtime_error("no " + type + " chunk");
  }
  void Remove(const std::string& type) {
    std::erase_if(chunks, [&](const Chunk& c) { return c.type == type; });
  }
  // All IDAT data joined, and the IDAT run replaced by one chunk of `data`.
  std::string ImageData() const {
    std::string all;
    for (const Chunk& c : chunks) {
      if (c.type == "IDAT") all += c.data;
    }
    return all;
  }
  void SetImageData(const std::string& data) {
    // The index is taken before the removal and stays right, because no IDAT lies ahead of it. For
    // IHDR, PLTE, IDAT, IDAT, IEND it is 2, and the new chunk lands between PLTE and IEND. Without
    // an IDAT, IndexOf throws.
    const std::size_t at = IndexOf("IDAT");
    Remove("IDAT");
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), Chunk{"IDAT", data});
  }
};

inline std::string Inflate(const std::string& in) {
  std::string out(1 << 20, '\0');
  for (;;) {
    // uncompress takes the capacity in size and overwrites it with the length produced, so it is
    // set afresh for each try. The buffer starts at 1 MiB and doubles on Z_BUF_ERROR.
    uLongf size = out.size();
    const int ret = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(in.data()), in.size());
    if (ret == Z_OK) {
      out.resize(size);
      return out;
    }
    if (ret != Z_BUF_ERROR) throw std::runtime_error("test data does not inflate");
    out.resize(out.size() * 2);
  }
}

inline std::string Deflate(const std::string& in) {
  // compressBound is zlib's upper limit for the output, so a single call is enough and the string
  // is then cut to the real length.
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(in.data()), in.size()) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  out.resize(size);
  return out;
}

// IHDR data for the given fields.
inline std::string HeaderData(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                              int interlace = 0) {
  // Gives 13 bytes: two sides of 4 and five single bytes. Values are not checked, so a test can
  // also build a header that is invalid.
  std::string h;
  PutBigEndian32(h, width);
  PutBigEndian32(h, height);
  h += static_cast<char>(depth);
  h += static_cast<char>(colourType);
  h += '\0';  // compression
  h += '\0';  // filter method
  h += static_cast<char>(interlace);
  return h;
}

// A whole PNG from its header fields, the filtered rows (filter bytes
// included) and the chunks that go between IHDR and IDAT.
inline std::string MakePng(const std::string& header, const std::string& filteredRows,
                           const std::vector<Chunk>& before = {}) {
  // The header goes in as it is, even when it is longer than 13 bytes, and the rows become a
  // single IDAT.
  PngFile file;
  file.chunks.push_back({"IHDR", header});
  for (const Chunk& c : before) file.chunks.push_back(c);
  file.chunks.push_back({"IDAT", Deflate(filteredRows)});
  file.chunks.push_back({"IEND", ""});
  return file.Bytes();
}

}  // namespace i2v::png_test
