// PNG reader. Two passes over the file: the first walks the chunks
// (structure, CRCs, header and palette checks) and collects the image data;
// the second inflates that data a few rows at a time (png_inflate.h: zlib,
// or ISA-L where it reads the stream as zlib does), unfilters each row
// against the one before it and converts it straight into the raster, so no
// buffer of the whole filtered image is ever held. Large pictures unfilter
// and convert on a second thread while the first inflates.
#include "pictures/png_reader.h"

#include <emmintrin.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/memory.h"
#include "pictures/byte_reader.h"
#include "pictures/messages.h"
#include "pictures/deflate_check.h"
#include "pictures/over_black.h"
#include "pictures/png_fault.h"
#include "pictures/png_inflate.h"

namespace i2v {

std::string PngFaultMessage(PngFault fault, int zlibCode) {
  switch (fault) {
    case PngFault::kBadSignature:
      return messages::kPngInvalidHeader;
    case PngFault::kIhdrNotFirst:
      return messages::kPngIhdrNotFirst;
    case PngFault::kEndBeforeChunk:
    case PngFault::kEndInsideChunkHeader:
    case PngFault::kEndInsideChunk:
      return messages::kPngUnexpectedEnd;
    case PngFault::kCrcMismatch:
      return messages::kPngCrcError;
    case PngFault::kUnknownCriticalChunk:
      return messages::kPngUnknownCriticalChunk;
    case PngFault::kIhdrTooShort:
    case PngFault::kZeroSize:
    case PngFault::kBadColourType:
    case PngFault::kBadBitDepth:
      return messages::kPngIhdrCorrupted;
    case PngFault::kSizeTooLarge:
      return messages::kPngSizeExceeded;
    case PngFault::kBadCompressionMethod:
    case PngFault::kBadFilterMethod:
    case PngFault::kBadRowFilter:
      return messages::kPngUnknownCompression;
    case PngFault::kBadInterlaceMethod:
      return messages::kPngUnknownInterlace;
    case PngFault::kPaletteLengthNotTriple:
    case PngFault::kPaletteTooLong:
    case PngFault::kTransparencyTooLong:
    case PngFault::kPaletteMissing:
    case PngFault::kPaletteIndexOutOfRange:
      return messages::kPngInvalidPalette;
    case PngFault::kImageDataInterrupted:
    case PngFault::kImageDataTooSmall:
    case PngFault::kImageDataEndsEarly:
      return messages::kPngMissingParts;
    case PngFault::kDecompressFailed: {
      const char* text = zError(zlibCode);
      return std::string(messages::kPngDecompressPrefix) + (text ? text : "") + " (" +
             std::to_string(zlibCode) + ")";
    }
    case PngFault::kNoImageData:
      return messages::kPngNoData;
  }
  return messages::kPngInvalidHeader;
}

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

enum ColourType : int { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgbAlpha = 6 };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  bool interlaced = false;
};

int Channels(int colourType) {
  switch (colourType) {
    case kRgb: return 3;
    case kGreyAlpha: return 2;
    case kRgbAlpha: return 4;
    default: return 1;
  }
}

bool DepthAllowed(int colourType, int depth) {
  switch (colourType) {
    case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kIndexed: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return depth == 8 || depth == 16;
  }
}

// Everything the chunk walk finds that decoding needs.
struct FileLayout {
  Header header;
  std::string_view palette;       // PLTE data, 3 bytes an entry
  bool hasPalette = false;
  std::string_view transparency;  // tRNS data as stored
  std::vector<std::string_view> imageData;  // the IDAT run, in order
  std::uint64_t imageDataBytes = 0;
};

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

// The first pass: every chunk up to IEND is present, has a correct CRC and is
// one the reader knows or may skip; the image data is one consecutive run.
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
      if (chunk.data.size() > 3 * 256) Fail(PngFault::kPaletteTooLong);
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

// ---------------------------------------------------------------------------
// Pixel conversion: one unfiltered row of samples to packed colours.

constexpr PackedColor kOutsidePalette = -1;  // bit 31 set: no valid colour has it

PackedColor Pack(unsigned r, unsigned g, unsigned b) {
  return static_cast<PackedColor>(r | g << 8 | b << 16);
}

struct PixelFormat {
  int colourType = 0;
  int depth = 0;
  // Grey levels (colour key applied) for depths up to 8, or the palette with
  // its alpha applied and kOutsidePalette past its last entry.
  std::array<PackedColor, 256> table{};
  bool hasKey = false;
  std::array<unsigned, 3> key{};  // grey, or red, green, blue; full bit depth
};

// Returns false when a pixel names a palette entry that does not exist.
using ConvertRow = bool (*)(const PixelFormat&, const unsigned char*, std::int32_t, PackedColor*);

bool ConvertTable8(const PixelFormat& f, const unsigned char* in, std::int32_t n, PackedColor* out) {
  PackedColor seen = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const PackedColor c = f.table[in[i]];
    seen |= c;
    out[i] = c;
  }
  return seen >= 0;
}

// Samples of 1, 2 or 4 bits, most significant first within each byte.
bool ConvertTablePacked(const PixelFormat& f, const unsigned char* in, std::int32_t n,
                        PackedColor* out) {
  const int depth = f.depth;
  const unsigned mask = (1u << depth) - 1;
  const int perByte = 8 / depth;
  PackedColor seen = 0;
  std::int32_t i = 0;
  while (i < n) {
    const unsigned byte = *in++;
    const std::int32_t stop = std::min<std::int32_t>(n, i + perByte);
    for (int shift = 8 - depth; i < stop; ++i, shift -= depth) {
      const PackedColor c = f.table[(byte >> shift) & mask];
      seen |= c;
      out[i] = c;
    }
  }
  return seen >= 0;
}

bool ConvertGrey16(const PixelFormat& f, const unsigned char* in, std::int32_t n,
                   PackedColor* out) {
  for (std::int32_t i = 0; i < n; ++i, in += 2) {
    const unsigned v = unsigned{in[0]} << 8 | in[1];
    out[i] = f.hasKey && v == f.key[0] ? 0 : Pack(in[0], in[0], in[0]);
  }
  return true;
}

bool ConvertRgb8(const PixelFormat&, const unsigned char* in, std::int32_t n, PackedColor* out) {
  std::int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Red, green, blue in memory order are already a packed colour's low three
    // bytes: one 4-byte load and a mask per pixel. The last pixel has no
    // fourth byte in the row, so it takes the byte-wise road.
    for (; i + 1 < n; ++i, in += 3) {
      std::uint32_t v;
      std::memcpy(&v, in, 4);
      out[i] = static_cast<PackedColor>(v & 0xFFFFFFu);
    }
  }
  for (; i < n; ++i, in += 3) out[i] = Pack(in[0], in[1], in[2]);
  return true;
}

bool ConvertRgb8Key(const PixelFormat& f, const unsigned char* in, std::int32_t n,
                    PackedColor* out) {
  for (std::int32_t i = 0; i < n; ++i, in += 3) {
    const bool transparent = in[0] == f.key[0] && in[1] == f.key[1] && in[2] == f.key[2];
    out[i] = transparent ? 0 : Pack(in[0], in[1], in[2]);
  }
  return true;
}

bool ConvertRgb16(const PixelFormat& f, const unsigned char* in, std::int32_t n,
                  PackedColor* out) {
  for (std::int32_t i = 0; i < n; ++i, in += 6) {
    const unsigned r = unsigned{in[0]} << 8 | in[1];
    const unsigned g = unsigned{in[2]} << 8 | in[3];
    const unsigned b = unsigned{in[4]} << 8 | in[5];
    const bool transparent = f.hasKey && r == f.key[0] && g == f.key[1] && b == f.key[2];
    out[i] = transparent ? 0 : Pack(in[0], in[2], in[4]);
  }
  return true;
}

// Grey and alpha, or red, green, blue and alpha; 16-bit samples use their
// high byte, alpha included. kStep is the bytes between one sample and the next.
template <int kStep>
bool ConvertGreyAlpha(const PixelFormat&, const unsigned char* in, std::int32_t n,
                      PackedColor* out) {
  for (std::int32_t i = 0; i < n; ++i, in += 2 * kStep) {
    const unsigned v = OverBlack(in[0], in[kStep]);
    out[i] = Pack(v, v, v);
  }
  return true;
}

template <int kStep>
bool ConvertRgbAlpha(const PixelFormat&, const unsigned char* in, std::int32_t n,
                     PackedColor* out) {
  for (std::int32_t i = 0; i < n; ++i, in += 4 * kStep) {
    const unsigned a = in[3 * kStep];
    out[i] = Pack(OverBlack(in[0], a), OverBlack(in[kStep], a), OverBlack(in[2 * kStep], a));
  }
  return true;
}

// Chooses the row converter and fills its tables from PLTE and tRNS.
ConvertRow PrepareFormat(const FileLayout& layout, PixelFormat& f) {
  const Header& h = layout.header;
  f.colourType = h.colourType;
  f.depth = h.depth;
  const auto* trns = reinterpret_cast<const unsigned char*>(layout.transparency.data());
  const std::size_t trnsSize = layout.transparency.size();
  const unsigned sampleMask = h.depth == 16 ? 0xFFFFu : (1u << h.depth) - 1;
  // A colour key holds 16-bit values; for smaller depths only the sample's
  // bits can ever match, so the key is compared as stored.
  if (h.colourType == kGrey && trnsSize == 2) {
    f.hasKey = true;
    f.key[0] = unsigned{trns[0]} << 8 | trns[1];
  } else if (h.colourType == kRgb && trnsSize == 6) {
    f.hasKey = true;
    for (int c = 0; c < 3; ++c) f.key[c] = unsigned{trns[2 * c]} << 8 | trns[2 * c + 1];
  }

  switch (h.colourType) {
    case kGrey:
      if (h.depth == 16) return ConvertGrey16;
      for (unsigned v = 0; v <= sampleMask; ++v) {
        const unsigned level = v * 255 / sampleMask;
        f.table[v] = f.hasKey && v == f.key[0] ? 0 : Pack(level, level, level);
      }
      return h.depth == 8 ? ConvertTable8 : ConvertTablePacked;
    case kIndexed: {
      const auto* plte = reinterpret_cast<const unsigned char*>(layout.palette.data());
      const std::size_t entries = layout.palette.size() / 3;
      f.table.fill(kOutsidePalette);
      for (std::size_t i = 0; i < entries; ++i) {
        const unsigned a = i < trnsSize ? trns[i] : 255u;
        f.table[i] = Pack(OverBlack(plte[3 * i], a), OverBlack(plte[3 * i + 1], a),
                          OverBlack(plte[3 * i + 2], a));
      }
      return h.depth == 8 ? ConvertTable8 : ConvertTablePacked;
    }
    case kRgb:
      if (h.depth == 16) return ConvertRgb16;
      return f.hasKey ? ConvertRgb8Key : ConvertRgb8;
    case kGreyAlpha:
      return h.depth == 16 ? ConvertGreyAlpha<2> : ConvertGreyAlpha<1>;
    default:
      return h.depth == 16 ? ConvertRgbAlpha<2> : ConvertRgbAlpha<1>;
  }
}

// ---------------------------------------------------------------------------
// Row filters. `cur` and `prev` each have kBpp zero bytes in front of them, so
// the left neighbour of the first pixel reads as 0 without a special case.

inline unsigned char Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

template <int kBpp>
void Unfilter(int type, const unsigned char* in, const unsigned char* prev, unsigned char* cur,
              std::size_t n) {
  const unsigned char* left = cur - kBpp;       // the lead zeros, then this row
  const unsigned char* upperLeft = prev - kBpp;
  switch (type) {
    case 0:
      std::memcpy(cur, in, n);
      break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) cur[i] = static_cast<unsigned char>(in[i] + left[i]);
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) cur[i] = static_cast<unsigned char>(in[i] + prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        cur[i] = static_cast<unsigned char>(in[i] + ((left[i] + prev[i]) >> 1));
      }
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) {
        cur[i] = static_cast<unsigned char>(in[i] + Paeth(left[i], prev[i], upperLeft[i]));
      }
      break;
  }
}

using UnfilterRow = void (*)(int, const unsigned char*, const unsigned char*, unsigned char*,
                             std::size_t);

UnfilterRow ChooseUnfilter(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return Unfilter<1>;
    case 2: return Unfilter<2>;
    case 3: return Unfilter<3>;
    case 4: return Unfilter<4>;
    case 6: return Unfilter<6>;
    default: return Unfilter<8>;
  }
}

// The Average filter makes each byte wait for the one kBpp before it, so a
// row is a chain as long as the row. Four consecutive Average rows are
// unfiltered at once instead, each a pixel behind the row above it: the four
// lanes of an SSE2 register hold one pixel of each row, the up neighbour of
// row k is what lane k-1 made in the step before, and the four chains run
// side by side. Pixels of 3 or 4 bytes (8-bit RGB; 8-bit RGBA and 16-bit
// grey with alpha).
//
// in[k]: the filtered bytes of row k (after its filter byte), the four rows
// one after the other; above: the unfiltered row above row 0; out[k]: row k
// unfiltered. Pixels are read and written 4 bytes at a time: with 3-byte
// pixels, above is read and each out written one byte past its end, and
// in[0] read one byte past its end, which is row 1's filter byte. The other
// rows' last pixels are read exactly.
constexpr std::size_t kWaveRows = 4;
constexpr std::size_t kWaveSlack = 4;

inline __m128i Load32(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline void Store32(unsigned char* p, __m128i v) {
  const std::int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, 4);
}

template <std::size_t kBpp>
void UnfilterAverageRows(const unsigned char* const in[kWaveRows], const unsigned char* above,
                         unsigned char* const out[kWaveRows], std::size_t pixels) {
  static_assert(kBpp == 3 || kBpp == 4);
  const __m128i one = _mm_set1_epi8(1);
  // floor((left + up) / 2) for every byte: the rounded-up mean less the
  // bit that rounded it.
  const auto mean = [one](__m128i left, __m128i up) {
    return _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
  };
  __m128i made = _mm_setzero_si128();  // lane k: the pixel row k made last
  // Step t works on pixel t - k of row k. The first and last three steps
  // have rows not started or already done. A row not started reads zeros
  // and makes zeros, so its first pixel finds a zero to its left.
  const auto edgeStep = [&](std::size_t t) {
    alignas(16) std::int32_t lanes[kWaveRows] = {};
    for (std::size_t k = 0; k < kWaveRows; ++k) {
      if (t >= k && t - k < pixels) std::memcpy(&lanes[k], in[k] + kBpp * (t - k), kBpp);
    }
    const __m128i filtered = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    const __m128i up =
        _mm_or_si128(_mm_slli_si128(made, 4), t < pixels ? Load32(above + kBpp * t) : _mm_setzero_si128());
    made = _mm_add_epi8(filtered, mean(made, up));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), made);
    for (std::size_t k = 0; k < kWaveRows; ++k) {
      if (t >= k && t - k < pixels) std::memcpy(out[k] + kBpp * (t - k), &lanes[k], kBpp);
    }
  };
  std::size_t t = 0;
  for (; t < kWaveRows - 1 && t < pixels; ++t) edgeStep(t);
  // Every row has a pixel at every step from here: row k's pointers are set
  // back k pixels so that one offset serves all four.
  const unsigned char* const in1 = in[1] - kBpp;
  const unsigned char* const in2 = in[2] - 2 * kBpp;
  const unsigned char* const in3 = in[3] - 3 * kBpp;
  unsigned char* const out1 = out[1] - kBpp;
  unsigned char* const out2 = out[2] - 2 * kBpp;
  unsigned char* const out3 = out[3] - 3 * kBpp;
  for (; t < pixels; ++t) {
    const std::size_t at = kBpp * t;
    const __m128i filtered = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(in[0] + at), Load32(in1 + at)),
                                                _mm_unpacklo_epi32(Load32(in2 + at), Load32(in3 + at)));
    const __m128i up = _mm_or_si128(_mm_slli_si128(made, 4), Load32(above + at));
    made = _mm_add_epi8(filtered, mean(made, up));
    Store32(out[0] + at, made);
    Store32(out1 + at, _mm_srli_si128(made, 4));
    Store32(out2 + at, _mm_srli_si128(made, 8));
    Store32(out3 + at, _mm_srli_si128(made, 12));
  }
  for (; t < pixels + kWaveRows - 1; ++t) edgeStep(t);
}

using UnfilterAverage = void (*)(const unsigned char* const[kWaveRows], const unsigned char*,
                                 unsigned char* const[kWaveRows], std::size_t);

UnfilterAverage ChooseUnfilterAverage(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 24: return UnfilterAverageRows<3>;
    case 32: return UnfilterAverageRows<4>;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Image geometry: one pass, or the seven passes of Adam7.

struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kWholeImage{0, 0, 1, 1};
constexpr std::array<Pass, 7> kAdam7{{
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
}};

std::uint32_t PassExtent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

struct Geometry {
  std::vector<Pass> passes;
  int bitsPerPixel = 0;
  std::uint64_t filteredBytes = 0;  // filter bytes included, all passes
  std::size_t longestRow = 0;       // filter byte included

  std::size_t RowBytes(std::uint32_t pixels) const {
    return (static_cast<std::size_t>(pixels) * bitsPerPixel + 7) / 8;
  }
};

Geometry Measure(const Header& h) {
  Geometry g;
  g.bitsPerPixel = Channels(h.colourType) * h.depth;
  if (h.interlaced) {
    g.passes.assign(kAdam7.begin(), kAdam7.end());
  } else {
    g.passes.push_back(kWholeImage);
  }
  for (const Pass& p : g.passes) {
    const std::uint32_t w = PassExtent(h.width, p.x0, p.dx);
    const std::uint32_t rows = PassExtent(h.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;  // an empty pass has no data, not even filter bytes
    const std::size_t rowLength = 1 + g.RowBytes(w);
    g.filteredBytes += std::uint64_t{rows} * rowLength;
    g.longestRow = std::max(g.longestRow, rowLength);
  }
  return g;
}

// Where decoded rows go: one whole raster, or a band of rows handed on to a
// RowBands each time it fills. Rows come in order from the top, except in
// interlaced pictures, which only a whole raster takes.
class RowTarget {
 public:
  // A whole raster of width x height.
  RowTarget(std::int32_t width, std::int32_t height) : whole_(width, height), height_(height) {}
  // Bands of bandHeight rows (at most the picture's) for `bands`.
  RowTarget(RowBands& bands, std::int32_t width, std::int32_t height, std::int32_t bandHeight)
      : bands_(&bands),
        bandHeight_(std::max(1, std::min(bandHeight, height))),
        height_(height),
        band_(width, bandHeight_) {}

  bool Whole() const { return bands_ == nullptr; }
  Raster& WholeRaster() { return whole_; }

  PackedColor* Row(std::int32_t y) { return Whole() ? whole_.Row(y) : band_.Row(y % bandHeight_); }
  // Row y is complete: a full band, or the last row, goes to the bands.
  void RowDone(std::int32_t y) {
    if (Whole() || ((y + 1) % bandHeight_ != 0 && y + 1 != height_)) return;
    const std::int32_t top = y - y % bandHeight_;
    bands_->Take(top, y + 1 - top, band_);
  }

 private:
  Raster whole_;
  RowBands* bands_ = nullptr;
  std::int32_t bandHeight_ = 1;
  std::int32_t height_ = 0;
  Raster band_;
};

// Deflate codes 258 bytes in no fewer than 2 bits (a 1-bit length code and a
// 1-bit distance code), so one compressed byte inflates to at most 1032.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

// Everything decoding needs once the file's structure has been checked.
struct Decoder {
  const FileLayout& layout;
  Geometry geometry;
  PixelFormat format;
  ConvertRow convert = nullptr;
  UnfilterRow unfilter = nullptr;
  UnfilterAverage unfilterAverage = nullptr;  // four rows at once, where the pixel size allows

  explicit Decoder(const FileLayout& fileLayout)
      : layout(fileLayout), geometry(Measure(fileLayout.header)) {
    convert = PrepareFormat(layout, format);
    unfilter = ChooseUnfilter(std::max(1, geometry.bitsPerPixel / 8));
    unfilterAverage = ChooseUnfilterAverage(geometry.bitsPerPixel);
  }

  // Inflates, unfilters and converts every row into `target`.
  void DecodeRows(RowTarget& target, Inflater inflater) const {
    const Header& h = layout.header;
    // ISA-L's bytes are kept only where the walk that follows them finds
    // that zlib would have read the stream alike.
    std::optional<DeflateCheck> check;
    if (inflater == Inflater::kIsal) check.emplace(layout.imageData);
    FilteredRows rows(layout.imageData, geometry.longestRow, inflater,
                      check ? &*check : nullptr);

    // Two unfiltered rows, each behind 8 zero bytes that stand for the pixels
    // left of the first one.
    constexpr std::size_t kLead = 8;
    std::vector<unsigned char> rowStore(2 * (kLead + geometry.longestRow), 0);
    unsigned char* prev = rowStore.data() + kLead;
    unsigned char* cur = prev + geometry.longestRow + kLead;
    std::vector<PackedColor> passPixels(h.interlaced ? h.width : 0);

    for (const Pass& p : geometry.passes) {
      const std::uint32_t width = PassExtent(h.width, p.x0, p.dx);
      const std::uint32_t height = PassExtent(h.height, p.y0, p.dy);
      if (width == 0 || height == 0) continue;
      const std::size_t rowBytes = geometry.RowBytes(width);
      std::memset(prev, 0, rowBytes);  // the row above a pass's first row is zero
      for (std::uint32_t r = 0; r < height; ++r) {
        const unsigned char* filtered = rows.Next(1 + rowBytes);
        if (filtered[0] > 4) Fail(PngFault::kBadRowFilter);
        unfilter(filtered[0], filtered + 1, prev, cur, rowBytes);
        const std::int32_t y = static_cast<std::int32_t>(p.y0 + r * p.dy);
        const auto count = static_cast<std::int32_t>(width);
        if (!h.interlaced) {
          if (!convert(format, cur, count, target.Row(y))) Fail(PngFault::kPaletteIndexOutOfRange);
          target.RowDone(y);
        } else {
          if (!convert(format, cur, count, passPixels.data())) {
            Fail(PngFault::kPaletteIndexOutOfRange);
          }
          PackedColor* out = target.Row(y);
          for (std::uint32_t i = 0; i < width; ++i) out[p.x0 + i * p.dx] = passPixels[i];
        }
        std::swap(prev, cur);
      }
    }
    rows.Finish();
  }

  // The same for a picture without interlacing, inflated on this thread
  // while a second thread unfilters and converts the rows. Rows pass between
  // the two in blocks, through a ring of a few buffers. Behind ISA-L each
  // block is also followed by the check that zlib would have read the stream
  // alike, in order, by whichever thread would otherwise wait; a buffer is
  // refilled once its block is both converted and followed. Throws
  // IsalGaveUp when either thread finds anything wrong in the picture, and
  // what the target's bands threw when they did.
  void DecodeRowsTwoThreads(RowTarget& target, Inflater inflater) const {
    const Header& h = layout.header;
    const std::size_t rowLength = geometry.longestRow;  // one pass: every row is this long
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kRowBlockBytes / rowLength);
    const std::size_t blockBytes = rowsPerBlock * rowLength;
    const std::size_t blocks = (h.height + rowsPerBlock - 1) / rowsPerBlock;
    const auto rowsIn = [&](std::size_t b) {
      return std::min<std::size_t>(rowsPerBlock, h.height - b * rowsPerBlock);
    };
    // For a picture of modest size the ring is one mapping, a huge page
    // where the system gives one: a fault per 4 KiB page of it would be a
    // noticeable share of the decode. A large picture's decode dwarfs those
    // faults, and there the 2 MiB page would add to the peak memory.
    const std::size_t ringBytes = kRingBlocks * blockBytes;
    std::optional<LargeBuffer> ringMapped;
    std::unique_ptr<unsigned char[]> ringHeap;
    if (std::uint64_t{h.width} * h.height * sizeof(PackedColor) < kRingMappedBelow) {
      ringMapped.emplace(ringBytes);
    } else {
      ringHeap.reset(new unsigned char[ringBytes]);
    }
    unsigned char* const ringStart =
        ringMapped ? reinterpret_cast<unsigned char*>(ringMapped->data()) : ringHeap.get();
    const auto ring = [&](std::size_t slot) { return ringStart + slot * blockBytes; };

    std::mutex mutex;  // guards the counts and flags below
    std::condition_variable changed;
    std::size_t inflated = 0;   // blocks filled
    std::size_t converted = 0;  // blocks unfiltered and converted
    std::size_t followed = 0;   // blocks followed by the check
    bool following = false;     // a thread is following a block
    bool stop = false;          // either side gave up
    bool failed = false;        // the rows or the check found a fault
    std::exception_ptr bandError;  // what the target's bands threw
    // zlib needs no check: it is the judge itself.
    std::optional<DeflateCheck> check;
    if (inflater == Inflater::kIsal) check.emplace(layout.imageData);
    const auto done = [&] { return check ? std::min(converted, followed) : converted; };

    // Waits until ready() holds, following the next block meanwhile when
    // there is one and the other thread is not following.
    const auto waitOrFollow = [&](const auto& ready) {
      std::unique_lock lock(mutex);
      for (;;) {
        if (ready()) return;
        if (check && !following && followed < inflated && !stop) {
          following = true;
          const std::size_t b = followed;
          lock.unlock();
          const bool bad = check->Follow(ring(b % kRingBlocks), rowsIn(b) * rowLength) ==
                           DeflateCheck::Verdict::kZlibMightReject;
          lock.lock();
          following = false;
          ++followed;
          if (bad) stop = failed = true;
          changed.notify_all();
          continue;
        }
        changed.wait(lock);
      }
    };

    auto convertRows = [&] {
      // The row above and the four rows unfiltered at once, in turn: each
      // behind 8 zero bytes that stand for the pixels left of the first
      // one, with room after it for the wave's 4-byte writes.
      constexpr std::size_t kLead = 8;
      constexpr std::size_t kBuffers = kWaveRows + 1;
      const std::size_t stride = kLead + rowLength + kWaveSlack;
      std::vector<unsigned char> rowStore(kBuffers * stride, 0);
      const auto buffer = [&](std::size_t i) { return rowStore.data() + kLead + i % kBuffers * stride; };
      std::size_t above = 0;  // the buffer of the row above
      const std::size_t rowBytes = rowLength - 1;
      const auto width = static_cast<std::int32_t>(h.width);
      // Converts row y, unfiltered in `row`, into the target.
      const auto convertRow = [&](std::size_t y, const unsigned char* row) {
        const auto at = static_cast<std::int32_t>(y);
        if (!convert(format, row, width, target.Row(at))) return false;
        target.RowDone(at);
        return true;
      };
      for (std::size_t b = 0; b < blocks; ++b) {
        waitOrFollow([&] { return inflated > b || stop; });
        {
          std::lock_guard lock(mutex);
          if (stop) return;
        }
        bool bad = false;
        const unsigned char* filtered = ring(b % kRingBlocks);
        const std::size_t first = b * rowsPerBlock;
        const std::size_t last = first + rowsIn(b);
        std::exception_ptr error;
        try {
          std::size_t y = first;
          while (y < last && !bad) {
            if (unfilterAverage != nullptr && last - y >= kWaveRows &&
                filtered[0] == 3 && filtered[rowLength] == 3 && filtered[2 * rowLength] == 3 &&
                filtered[3 * rowLength] == 3) {
              const unsigned char* in[kWaveRows];
              unsigned char* out[kWaveRows];
              for (std::size_t k = 0; k < kWaveRows; ++k) {
                in[k] = filtered + k * rowLength + 1;
                out[k] = buffer(above + 1 + k);
              }
              unfilterAverage(in, buffer(above), out, h.width);
              for (std::size_t k = 0; k < kWaveRows && !bad; ++k) bad = !convertRow(y + k, out[k]);
              above += kWaveRows;
              y += kWaveRows;
              filtered += kWaveRows * rowLength;
              continue;
            }
            bad = filtered[0] > 4;
            if (bad) break;
            unsigned char* row = buffer(above + 1);
            unfilter(filtered[0], filtered + 1, buffer(above), row, rowBytes);
            bad = !convertRow(y, row);
            ++above;
            ++y;
            filtered += rowLength;
          }
        } catch (...) {
          error = std::current_exception();
          bad = true;
        }
        std::lock_guard lock(mutex);
        ++converted;
        if (bad) stop = failed = true;
        if (error) bandError = error;
        changed.notify_all();
        if (bad) return;
      }
    };

    std::thread converter(convertRows);
    // Whatever happens on this side, the other thread is told and joined
    // before the buffers it reads go away.
    struct Join {
      std::thread& thread;
      std::mutex& mutex;
      std::condition_variable& changed;
      bool& stop;
      ~Join() {
        {
          std::lock_guard lock(mutex);
          if (thread.joinable()) stop = stop || std::uncaught_exceptions() > 0;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
      }
    } join{converter, mutex, changed, stop};

    FilteredRows rows(layout.imageData, rowLength, inflater);
    for (std::size_t b = 0; b < blocks; ++b) {
      waitOrFollow([&] { return inflated - done() < kRingBlocks || stop; });
      {
        std::lock_guard lock(mutex);
        if (bandError) std::rethrow_exception(bandError);
        if (stop) throw IsalGaveUp{};
      }
      rows.Read(ring(b % kRingBlocks), rowsIn(b) * rowLength);
      std::lock_guard lock(mutex);
      ++inflated;
      changed.notify_all();
    }
    rows.Finish();
    waitOrFollow([&] { return !check || followed == blocks || stop; });
    converter.join();
    if (bandError) std::rethrow_exception(bandError);
    if (failed) throw IsalGaveUp{};
    // What the stream holds after the rows was not followed: it is walked.
    if (check && check->Run() != DeflateCheck::Verdict::kZlibAccepts) throw IsalGaveUp{};
  }

  // Below this many filtered bytes starting the second thread costs more
  // than it saves.
  static constexpr std::uint64_t kTwoThreadsFrom = std::uint64_t{256} << 10;
  // A block of rows handed between the threads, and the blocks in the ring.
  static constexpr std::size_t kRowBlockBytes = std::size_t{128} << 10;
  static constexpr std::size_t kRingBlocks = 4;
  // Rasters below this many bytes get the ring as one mapping.
  static constexpr std::uint64_t kRingMappedBelow = std::uint64_t{32} << 20;
  // The inflater of the product's road (PngInflateRoad::kFastest): ISA-L,
  // with the check following its bytes (bench/app/run_split shows the parts).
  static constexpr Inflater kProductInflater = Inflater::kIsal;
};

// ReadPng's work: the target is made by makeTarget(header) once the header
// is checked and the picture's size accepted.
template <class MakeTarget>
RowTarget DecodePng(std::string_view bytes, const PictureLimits& limits, PngInflateRoad road,
                    Inflater* inflatedBy, const MakeTarget& makeTarget) {
  const FileLayout layout = WalkChunks(bytes);
  const Header& h = layout.header;
  const Decoder decoder(layout);
  if (layout.imageDataBytes * kMostInflatedPerByte < decoder.geometry.filteredBytes) {
    Fail(PngFault::kImageDataTooSmall);
  }
  // The bound above lets deflate's best ratio justify a size, and at 1032 to
  // 1 a 440 KB file justifies 60000 x 60000 1-bit pixels: the pixel count is
  // limited as well, before the raster is allocated.
  CheckPictureSize(h.width, h.height, limits);

  RowTarget target = makeTarget(h);
  // ISA-L decodes a stream whose every block zlib would read alike. Any
  // failure on a fast road (ISA-L, or two threads), of the stream or of the
  // rows, is judged again by zlib on one thread from the start, so the
  // verdict and the message are always the ones that road gives.
  const bool twoThreads =
      !h.interlaced &&
      (road == PngInflateRoad::kFastestTwoThreads || road == PngInflateRoad::kZlibTwoThreads ||
       (road == PngInflateRoad::kFastest &&
        decoder.geometry.filteredBytes >= Decoder::kTwoThreadsFrom));
  const Inflater fastInflater =
      road == PngInflateRoad::kZlibTwoThreads ||
              (road == PngInflateRoad::kFastest && Decoder::kProductInflater == Inflater::kZlib)
          ? Inflater::kZlib
          : Inflater::kIsal;
  if (road != PngInflateRoad::kZlibOnly && (twoThreads || fastInflater == Inflater::kIsal)) {
    try {
      bool decoded = false;
      if (twoThreads) {
        try {
          decoder.DecodeRowsTwoThreads(target, fastInflater);
          decoded = true;
        } catch (const std::system_error&) {
          // No second thread to be had: one thread does it all.
        }
      }
      if (!decoded && fastInflater == Inflater::kIsal) {
        decoder.DecodeRows(target, Inflater::kIsal);
        decoded = true;
      }
      if (decoded) {
        if (inflatedBy != nullptr) *inflatedBy = fastInflater;
        return target;
      }
    } catch (const PngError&) {
    } catch (const IsalGaveUp&) {
    }
  }
  decoder.DecodeRows(target, Inflater::kZlib);
  if (inflatedBy != nullptr) *inflatedBy = Inflater::kZlib;
  return target;
}

RowTarget WholeRaster(const Header& h) {
  return RowTarget(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height));
}

}  // namespace

Raster ReadPng(std::string_view bytes, const PictureLimits& limits) {
  return ReadPng(bytes, limits, PngInflateRoad::kFastest);
}

Raster ReadPng(std::string_view bytes, const PictureLimits& limits, PngInflateRoad road,
               Inflater* inflatedBy) {
  return std::move(DecodePng(bytes, limits, road, inflatedBy, WholeRaster).WholeRaster());
}

void ReadPngRows(std::string_view bytes, const PictureLimits& limits, RowBands& bands,
                 PngInflateRoad road, Inflater* inflatedBy) {
  RowTarget target = DecodePng(bytes, limits, road, inflatedBy, [&bands](const Header& h) {
    // Adam7 spreads every row over seven passes: only a whole raster can
    // gather them, and it is handed over in one band once decoded.
    if (h.interlaced) return WholeRaster(h);
    const auto width = static_cast<std::int32_t>(h.width);
    const auto height = static_cast<std::int32_t>(h.height);
    return RowTarget(bands, width, height, bands.Begin(width, height));
  });
  if (target.Whole()) {
    Raster& raster = target.WholeRaster();
    bands.Begin(raster.Width(), raster.Height());
    bands.Take(0, raster.Height(), raster);
  }
}

}  // namespace i2v
