#include "pictures/png_chunks.h"

#include <isa-l/crc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "pictures/byte_reader.h"
#include "pictures/png_fault.h"

namespace i2v::png {
namespace {

[[noreturn]] void Fail(PngFault fault) { throw PngError(fault); }

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
  return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
         std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}
constexpr std::uint32_t kIhdr = ChunkType("IHDR");
constexpr std::uint32_t kPlte = ChunkType("PLTE");
constexpr std::uint32_t kIdat = ChunkType("IDAT");
constexpr std::uint32_t kIend = ChunkType("IEND");
constexpr std::uint32_t kTrns = ChunkType("tRNS");

// Bit 5 of a chunk type's first letter (lower case) marks an ancillary chunk
// that a reader may skip; without it the chunk is critical.
bool IsCritical(std::uint32_t type) { return (type & 0x20000000u) == 0; }

bool DepthAllowed(int colourType, int depth) {
  switch (colourType) {
    case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kIndexed: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return depth == 8 || depth == 16;
  }
}

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// A fuzzer mutates bytes without fixing CRCs; checking them would stop almost
// every input at its first chunk, before any of the decoding is reached.
constexpr bool kCheckCrc = false;
#else
constexpr bool kCheckCrc = true;
#endif

class ChunkWalker {
 public:
  struct Chunk {
    std::uint32_t type;
    std::string_view data;
  };

  explicit ChunkWalker(std::string_view bytes) : bytes_(bytes) {}

  // Length and type of the next chunk; the file must hold their 8 bytes.
  std::uint32_t PeekType() const {
    if (!bytes_.Has(pos_, 1)) Fail(PngFault::kEndBeforeChunk);
    const std::optional<std::uint32_t> type = bytes_.U32be(pos_ + 4);
    if (!type) Fail(PngFault::kEndInsideChunkHeader);
    return *type;
  }

  // The next chunk, whole and with a matching CRC.
  Chunk Next() {
    const std::uint32_t type = PeekType();
    const std::size_t length = bytes_.U32be(pos_).value();  // PeekType saw all 8 bytes
    // The length, the type, the data, then the CRC over the type and the data.
    const std::optional<std::string_view> typeAndData = bytes_.Span(pos_ + 4, 4 + length);
    const std::optional<std::uint32_t> stored = bytes_.U32be(pos_ + 8 + length);
    if (!typeAndData || !stored) Fail(PngFault::kEndInsideChunk);
    if (kCheckCrc && Crc(*typeAndData) != *stored) Fail(PngFault::kCrcMismatch);
    pos_ += 12 + length;
    return {type, typeAndData->substr(4)};
  }

 private:
  // ISA-L's CRC-32 is zlib's and PNG's (the reflected IEEE polynomial),
  // several times faster than zlib's on large IDAT chunks.
  static std::uint32_t Crc(std::string_view bytes) {
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }

  ByteReader bytes_;
  std::size_t pos_ = 8;  // past the signature
};

Header ParseHeader(std::string_view data) {
  // Width, height, bit depth, colour type, compression, filter and
  // interlace method: 13 bytes; a longer IHDR's extra bytes are ignored.
  const StrictByteReader<PngError, PngFault> ihdr(data, PngFault::kIhdrTooShort);
  ihdr.Require(0, 13);
  Header h;
  h.width = ihdr.U32be(0);
  h.height = ihdr.U32be(4);
  h.depth = ihdr.U8(8);
  h.colourType = ihdr.U8(9);
  const int compression = ihdr.U8(10);
  const int filter = ihdr.U8(11);
  const int interlace = ihdr.U8(12);
  if (h.width > 65535 || h.height > 65535) Fail(PngFault::kSizeTooLarge);
  if (compression != 0) Fail(PngFault::kBadCompressionMethod);
  if (filter != 0) Fail(PngFault::kBadFilterMethod);
  if (interlace > 1) Fail(PngFault::kBadInterlaceMethod);
  if (h.width == 0 || h.height == 0) Fail(PngFault::kZeroSize);
  if (h.colourType > 6 || h.colourType == 1 || h.colourType == 5) Fail(PngFault::kBadColourType);
  if (!DepthAllowed(h.colourType, h.depth)) Fail(PngFault::kBadBitDepth);
  h.interlaced = interlace == 1;
  return h;
}

}  // namespace

FileLayout WalkChunks(std::string_view bytes) {
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    Fail(PngFault::kBadSignature);
  }
  ChunkWalker walker(bytes);
  if (walker.PeekType() != kIhdr) Fail(PngFault::kIhdrNotFirst);
  FileLayout layout;
  layout.header = ParseHeader(walker.Next().data);

  bool imageDataStarted = false;
  bool paletteSeen = false;
  bool imageDataEnded = false;
  for (;;) {
    const ChunkWalker::Chunk chunk = walker.Next();
    if (chunk.type == kIdat) {
      if (imageDataEnded) Fail(PngFault::kImageDataInterrupted);
      // PLTE must come before the image data of a palette image.
      if (!imageDataStarted && layout.header.colourType == kIndexed && !layout.hasPalette) {
        Fail(PngFault::kPaletteMissing);
      }
      imageDataStarted = true;
      layout.imageData.push_back(chunk.data);
      layout.imageDataBytes += chunk.data.size();
      continue;
    }
    if (imageDataStarted) imageDataEnded = true;
    if (chunk.type == kIend) {
      if (!imageDataStarted) Fail(PngFault::kNoImageData);
      return layout;
    }
    if (chunk.type == kPlte) {
      paletteSeen = true;
      if (chunk.data.size() % 3 != 0) Fail(PngFault::kPaletteLengthNotTriple);
      if (chunk.data.size() > std::size_t{3} * 256) Fail(PngFault::kPaletteTooLong);
      if (!imageDataStarted) {
        layout.palette = chunk.data;
        layout.hasPalette = !chunk.data.empty();
      }
    } else if (chunk.type == kTrns) {
      if (chunk.data.size() > 256) Fail(PngFault::kTransparencyTooLong);
      // For a palette image tRNS gives alpha to palette entries, so it must
      // follow PLTE; one that comes first is out of place and ignored.
      const bool outOfPlace = layout.header.colourType == kIndexed && !paletteSeen;
      if (!imageDataStarted && !outOfPlace) layout.transparency = chunk.data;
    } else if (chunk.type != kIhdr && IsCritical(chunk.type)) {
      // A repeated IHDR is ignored; every other critical chunk must be known.
      Fail(PngFault::kUnknownCriticalChunk);
    }
  }
}

}  // namespace i2v::png
