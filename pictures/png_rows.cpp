#include "pictures/png_rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "pictures/over_black.h"
#include "pictures/png_fault.h"
#include "pictures/png_inflate.h"

namespace i2v::png {
namespace {

// ---------------------------------------------------------------------------
// Pixel conversion: one unfiltered row of samples to packed colours.

constexpr PackedColor kOutsidePalette = -1;  // bit 31 set: no valid colour has it

PackedColor Pack(unsigned r, unsigned g, unsigned b) {
  return static_cast<PackedColor>(r | g << 8 | b << 16);
}

bool ConvertTable8(const PixelFormat& f, const unsigned char* in, std::int32_t n,
                   PackedColor* out) {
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

bool ConvertRgb16(const PixelFormat& f, const unsigned char* in, std::int32_t n, PackedColor* out) {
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
template <std::ptrdiff_t kStep>
bool ConvertGreyAlpha(const PixelFormat&, const unsigned char* in, std::int32_t n,
                      PackedColor* out) {
  for (std::int32_t i = 0; i < n; ++i, in += 2 * kStep) {
    const unsigned v = OverBlack(in[0], in[kStep]);
    out[i] = Pack(v, v, v);
  }
  return true;
}

template <std::ptrdiff_t kStep>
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
    for (std::size_t c = 0; c < 3; ++c) f.key[c] = unsigned{trns[2 * c]} << 8 | trns[2 * c + 1];
  }

  // clang-format off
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
  // clang-format on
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
  const unsigned char* left = cur - kBpp;  // the lead zeros, then this row
  const unsigned char* upperLeft = prev - kBpp;
  // clang-format off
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
  // clang-format on
}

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
    const __m128i aboveT = t < pixels ? Load32(above + kBpp * t) : _mm_setzero_si128();
    const __m128i up = _mm_or_si128(_mm_slli_si128(made, 4), aboveT);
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
    const __m128i filtered =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(in[0] + at), Load32(in1 + at)),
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

UnfilterAverage ChooseUnfilterAverage(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 24: return UnfilterAverageRows<3>;
    case 32: return UnfilterAverageRows<4>;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Image geometry: one pass, or the seven passes of Adam7.

constexpr Pass kWholeImage{0, 0, 1, 1};
constexpr std::array<Pass, 7> kAdam7{{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

std::uint32_t PassExtent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

int Channels(int colourType) {
  switch (colourType) {
    case kRgb: return 3;
    case kGreyAlpha: return 2;
    case kRgbAlpha: return 4;
    default: return 1;
  }
}

RowGeometry Measure(const Header& h) {
  RowGeometry g;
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

// ---------------------------------------------------------------------------
// Decoding the rows. Each unfiltered row sits behind 8 zero bytes that stand
// for the pixels left of its first one.
constexpr std::size_t kLead = 8;

}  // namespace

RowDecoder::RowDecoder(const FileLayout& layout)
    : header_(layout.header), geometry_(Measure(layout.header)) {
  convert_ = PrepareFormat(layout, format_);
  unfilter_ = ChooseUnfilter(std::max(1, geometry_.bitsPerPixel / 8));
  unfilterAverage_ = ChooseUnfilterAverage(geometry_.bitsPerPixel);
}

void RowDecoder::DecodePasses(FilteredRows& rows, RowTarget& target) const {
  const Header& h = header_;
  // Two unfiltered rows, the row above and this one.
  std::vector<unsigned char> rowStore(2 * (kLead + geometry_.longestRow), 0);
  unsigned char* prev = rowStore.data() + kLead;
  unsigned char* cur = prev + geometry_.longestRow + kLead;
  std::vector<PackedColor> passPixels(h.interlaced ? h.width : 0);

  for (const Pass& p : geometry_.passes) {
    const std::uint32_t width = PassExtent(h.width, p.x0, p.dx);
    const std::uint32_t height = PassExtent(h.height, p.y0, p.dy);
    if (width == 0 || height == 0) continue;
    const std::size_t rowBytes = geometry_.RowBytes(width);
    std::memset(prev, 0, rowBytes);  // the row above a pass's first row is zero
    for (std::uint32_t r = 0; r < height; ++r) {
      const unsigned char* filtered = rows.Next(1 + rowBytes);
      if (filtered[0] > 4) throw PngError(PngFault::kBadRowFilter);
      unfilter_(filtered[0], filtered + 1, prev, cur, rowBytes);
      const std::int32_t y = static_cast<std::int32_t>(p.y0 + r * p.dy);
      const auto count = static_cast<std::int32_t>(width);
      if (!h.interlaced) {
        if (!convert_(format_, cur, count, target.Row(y))) {
          throw PngError(PngFault::kPaletteIndexOutOfRange);
        }
        target.RowDone(y);
      } else {
        if (!convert_(format_, cur, count, passPixels.data())) {
          throw PngError(PngFault::kPaletteIndexOutOfRange);
        }
        PackedColor* out = target.Row(y);
        for (std::uint32_t i = 0; i < width; ++i) out[p.x0 + i * p.dx] = passPixels[i];
      }
      std::swap(prev, cur);
    }
  }
}

// The row above and the four rows of a wave, in turn, each with room after
// it for the wave's 4-byte writes.
constexpr std::size_t kBlockBuffers = kWaveRows + 1;

BlockDecoder::BlockDecoder(const RowDecoder& decoder)
    : decoder_(decoder),
      stride_(kLead + decoder.geometry_.longestRow + kWaveSlack),
      rowStore_(kBlockBuffers * stride_, 0) {}

bool BlockDecoder::Decode(const unsigned char* filtered, std::size_t first, std::size_t count,
                          RowTarget& target) {
  // One pass: every row is the longest.
  const std::size_t rowLength = decoder_.geometry_.longestRow;
  const std::size_t rowBytes = rowLength - 1;
  const std::uint32_t pixels = decoder_.header_.width;
  const auto width = static_cast<std::int32_t>(pixels);
  const PixelFormat& format = decoder_.format_;
  const ConvertRow convert = decoder_.convert_;
  const UnfilterRow unfilter = decoder_.unfilter_;
  const UnfilterAverage unfilterAverage = decoder_.unfilterAverage_;
  const auto buffer = [this](std::size_t i) {
    return rowStore_.data() + kLead + i % kBlockBuffers * stride_;
  };
  // Converts row y, unfiltered in `row`, into the target.
  const auto convertRow = [&](std::size_t y, const unsigned char* row) {
    const auto at = static_cast<std::int32_t>(y);
    if (!convert(format, row, width, target.Row(at))) return false;
    target.RowDone(at);
    return true;
  };
  std::size_t above = above_;
  const std::size_t last = first + count;
  std::size_t y = first;
  bool bad = false;
  while (y < last && !bad) {
    if (unfilterAverage != nullptr && last - y >= kWaveRows && filtered[0] == 3 &&
        filtered[rowLength] == 3 && filtered[2 * rowLength] == 3 && filtered[3 * rowLength] == 3) {
      const unsigned char* in[kWaveRows];
      unsigned char* out[kWaveRows];
      for (std::size_t k = 0; k < kWaveRows; ++k) {
        in[k] = filtered + k * rowLength + 1;
        out[k] = buffer(above + 1 + k);
      }
      unfilterAverage(in, buffer(above), out, pixels);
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
  above_ = above;
  return !bad;
}

}  // namespace i2v::png
