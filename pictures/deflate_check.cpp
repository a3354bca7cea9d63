#include "pictures/deflate_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace i2v {

namespace {

constexpr unsigned kMaxCodeBits = 15;
// Codes up to this many bits are found with one table look-up; longer ones
// (rare: a code of 12 bits or more stands for a symbol seen about once in
// 4096) are compared length by length.
constexpr unsigned kTableBits = 11;
// The length given to a byte without a literal code: longer than any batch
// of literal codes can be.
constexpr std::uint32_t kNoLiteral = 64;

// Lengths 3-258 (symbols 257-285) and distances 1-32768 (symbols 0-29):
// a base and a count of extra bits each.
// clang-format off
constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic block lists the code lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) r = r << 1 | (b >> i & 1);
    table[b] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

// The low `length` bits of `code` (at most 16) in reverse order.
unsigned Reverse(unsigned code, unsigned length) {
  const unsigned reversed16 = unsigned{kReversedBytes[code & 0xFF]} << 8 | kReversedBytes[code >> 8 & 0xFF];
  return reversed16 >> (16 - length);
}
// clang-format on

}  // namespace

// A canonical Huffman code as deflate defines it from a list of code lengths.
struct DeflateCheck::Code {
  // Per kTableBits-bit pattern (first stream bit lowest): the symbol in bits
  // 0-8 and its code's length in bits 9-12, or 0 where the code is longer or
  // the pattern is nobody's.
  std::array<std::uint16_t, 1u << kTableBits> table{};
  std::array<std::uint16_t, kMaxCodeBits + 1> count{};  // codes per length
  std::array<std::uint16_t, 288> sorted{};              // symbols by code
  // Per length: its first code (most significant bit first) and the place
  // of its first symbol in `sorted`.
  std::array<std::uint32_t, kMaxCodeBits + 1> firstCode{};
  std::array<std::uint16_t, kMaxCodeBits + 2> firstIndex{};
  unsigned longest = 0;
  unsigned tableMask = (1u << kTableBits) - 1;  // the part of `table` in use
  // Per byte value: its literal's code (first stream bit lowest), the mask
  // of its length and the length. A byte without a code has mask 0 and
  // code 1, which no bits equal.
  struct Literal {
    std::uint16_t code;
    std::uint16_t mask;
    std::uint32_t length;
  };
  std::array<Literal, 256> literal{};
  unsigned literalsPerRefill = 1;  // how many literal codes surely fit in 56 bits
  // How many literals to compare at once: as many as fit in 56 bits at
  // half again the code's mean literal length, the codes' lengths standing
  // for the bytes' frequencies.
  unsigned batch = 1;

  enum class Shape { kComplete, kIncomplete, kOversubscribed, kEmpty };

  // `tableBits` below kTableBits suits a code whose codes are all that
  // short: less of the table is filled.
  Shape Build(const std::uint8_t* lengths, unsigned symbols, unsigned tableBits = kTableBits) {
    const unsigned tableSize = 1u << tableBits;
    tableMask = tableSize - 1;
    count.fill(0);
    if (symbols > 256) literal.fill({1, 0, kNoLiteral});
    longest = 0;
    for (unsigned s = 0; s < symbols; ++s) {
      ++count[lengths[s]];
      longest = std::max<unsigned>(longest, lengths[s]);
    }
    count[0] = 0;
    if (longest == 0) {
      std::fill_n(table.begin(), tableSize, 0);
      return Shape::kEmpty;
    }
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      left = 2 * left - count[len];
      if (left < 0) return Shape::kOversubscribed;
    }
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      firstIndex[len + 1] = static_cast<std::uint16_t>(firstIndex[len] + count[len]);
    }
    std::array<std::uint16_t, kMaxCodeBits + 2> offset = firstIndex;
    std::array<unsigned, kMaxCodeBits + 1> next{};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = firstCode[len] = code;
    }
    for (unsigned s = 0; s < symbols; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      sorted[offset[len]++] = static_cast<std::uint16_t>(s);
      const unsigned canonical = next[len]++;
      if (s < 256) {
        literal[s] = {static_cast<std::uint16_t>(Reverse(canonical, len)),
                      static_cast<std::uint16_t>((1u << len) - 1), len};
      }
    }
    // The table grows by doubling, shortest codes first: each copy repeats
    // the shorter codes' entries into the new half, so each code is written
    // once and the rest is copied. Patterns no code has stay 0.
    table[0] = table[1] = 0;
    for (unsigned len = 1; len <= tableBits; ++len) {
      for (unsigned i = 0; i < count[len]; ++i) {
        const unsigned s = sorted[firstIndex[len] + i];
        table[Reverse(firstCode[len] + i, len)] = static_cast<std::uint16_t>(s | len << 9);
      }
      if (len < tableBits) std::memcpy(&table[1u << len], &table[0], sizeof(table[0]) << len);
    }
    if (symbols > 256) {
      // A literal/length code: each length stands for a frequency of
      // 2^-length, which gives the mean literal length.
      unsigned longestLiteral = 1;
      std::uint64_t weight = 0, weightedBits = 0;
      for (unsigned s = 0; s < 256; ++s) {
        if (lengths[s] == 0) continue;
        longestLiteral = std::max<unsigned>(longestLiteral, lengths[s]);
        weight += 1u << (kMaxCodeBits - lengths[s]);
        weightedBits += std::uint64_t{lengths[s]} << (kMaxCodeBits - lengths[s]);
      }
      literalsPerRefill = 56 / longestLiteral;
      // 56 / (1.5 * weightedBits / weight)
      batch = weightedBits == 0 ? 1
                                : static_cast<unsigned>(std::clamp<std::uint64_t>(
                                      std::uint64_t{56} * 2 * weight / (3 * weightedBits), 1, 12));
    }
    return left == 0 ? Shape::kComplete : Shape::kIncomplete;
  }
};

// The codes of a block; for a dynamic one also the code its code lengths
// were given in.
struct DeflateCheck::Codes {
  Code literals;
  Code distances;
  Code codeLengths;
};

bool IsPlainZlibHeader(unsigned char cmf, unsigned char flg) {
  return cmf == 0x78 && (flg & 0x20) == 0 && (unsigned{cmf} << 8 | flg) % 31 == 0;
}

// Tops the bit buffer up to at least 56 bits, or with what is left of the
// stream. Returns false when nothing at all could be added.
bool DeflateCheck::Fill() {
  if (end_ - next_ >= 8) [[likely]] {
    // One 8-byte load, of which the bytes that fit are taken.
    std::uint64_t word;
    std::memcpy(&word, next_, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const unsigned taken = (63 - bitCount_) / 8;
    bits_ |= (word & ((std::uint64_t{1} << (8 * taken)) - 1)) << bitCount_;
    next_ += taken;
    bitCount_ += 8 * taken;
    return taken > 0;
  }
  const unsigned before = bitCount_;
  while (bitCount_ <= 56) {
    if (next_ == end_) {
      if (piece_ == pieces_.size()) break;
      const std::string_view piece = pieces_[piece_++];
      next_ = reinterpret_cast<const unsigned char*>(piece.data());
      end_ = next_ + piece.size();
      continue;
    }
    bits_ |= std::uint64_t{*next_++} << bitCount_;
    bitCount_ += 8;
  }
  return bitCount_ > before;
}

bool DeflateCheck::Bits(unsigned count, std::uint32_t& value) {
  if (bitCount_ < count && (Fill(), bitCount_ < count)) return false;
  value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
  bits_ >>= count;
  bitCount_ -= count;
  return true;
}

bool DeflateCheck::Decode(const Code& code, unsigned& symbol) {
  if (bitCount_ < kMaxCodeBits) Fill();
  const std::uint16_t entry = code.table[bits_ & code.tableMask];
  if (entry != 0) [[likely]] {
    const unsigned length = entry >> 9;
    if (length > bitCount_) return false;
    bits_ >>= length;
    bitCount_ -= length;
    symbol = entry & 0x1FF;
    return true;
  }
  // Longer codes: the codes of one length are consecutive numbers, so the
  // next 15 bits, most significant first, are compared length by length.
  const auto low = static_cast<unsigned>(bits_);
  const unsigned msbFirst = (unsigned{kReversedBytes[low & 0xFF]} << 7) |
                            (unsigned{kReversedBytes[(low >> 8) & 0x7F]} >> 1);
  for (unsigned length = std::countr_one(code.tableMask) + 1u;
       length <= kMaxCodeBits && length <= bitCount_; ++length) {
    const unsigned value = msbFirst >> (kMaxCodeBits - length);
    if (value - code.firstCode[length] < code.count[length]) {
      bits_ >>= length;
      bitCount_ -= length;
      symbol = code.sorted[code.firstIndex[length] + value - code.firstCode[length]];
      return true;
    }
  }
  return false;  // a pattern no symbol has, or the stream ends inside the code
}

bool DeflateCheck::WalkHeader() {
  std::uint32_t cmf = 0, flg = 0;
  return Bits(8, cmf) && Bits(8, flg) &&
         IsPlainZlibHeader(static_cast<unsigned char>(cmf), static_cast<unsigned char>(flg));
}

bool DeflateCheck::WalkStored() {
  // The length and its complement start at the next byte boundary.
  bits_ >>= bitCount_ % 8;
  bitCount_ -= bitCount_ % 8;
  std::uint32_t length = 0, complement = 0;
  if (!Bits(16, length) || !Bits(16, complement) || (length ^ 0xFFFF) != complement) return false;
  out_ += length;
  std::size_t skip = length;
  while (skip > 0 && bitCount_ >= 8) {
    bits_ >>= 8;
    bitCount_ -= 8;
    --skip;
  }
  while (skip > 0) {
    if (next_ == end_) {
      if (piece_ == pieces_.size()) return false;
      const std::string_view piece = pieces_[piece_++];
      next_ = reinterpret_cast<const unsigned char*>(piece.data());
      end_ = next_ + piece.size();
      continue;
    }
    const std::size_t step = std::min<std::size_t>(skip, static_cast<std::size_t>(end_ - next_));
    next_ += step;
    skip -= step;
  }
  return true;
}

bool DeflateCheck::ReadDynamicCodes(Codes& codes) {
  Code& literals = codes.literals;
  Code& distances = codes.distances;
  Code& codeLengths = codes.codeLengths;
  std::uint32_t hlit = 0, hdist = 0, hclen = 0;
  if (!Bits(5, hlit) || !Bits(5, hdist) || !Bits(4, hclen)) return false;
  const unsigned literalCount = hlit + 257, distanceCount = hdist + 1;
  if (literalCount > 286 || distanceCount > 30) return false;  // too many symbols

  std::uint8_t codeLengthLengths[19] = {};
  for (unsigned i = 0; i < hclen + 4; ++i) {
    std::uint32_t length = 0;
    if (!Bits(3, length)) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
  }
  // zlib takes no code-length code with unassigned patterns.
  // Its codes are at most 7 bits long.
  if (codeLengths.Build(codeLengthLengths, 19, 7) != Code::Shape::kComplete) return false;

  // The literal and the distance lengths form one list; a repeat may run
  // from one into the other, never past the end.
  std::uint8_t lengths[286 + 30] = {};
  const unsigned total = literalCount + distanceCount;
  for (unsigned i = 0; i < total;) {
    unsigned symbol = 0;
    if (!Decode(codeLengths, symbol)) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t repeat = 0;
    if (symbol == 16) {
      if (i == 0 || !Bits(2, repeat)) return false;
      value = lengths[i - 1];
      repeat += 3;
    } else if (symbol == 17) {
      if (!Bits(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!Bits(7, repeat)) return false;
      repeat += 11;
    }
    if (repeat > total - i) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code

  // zlib allows one kind of incomplete code, one symbol of one bit, and a
  // block without distance codes.
  const Code::Shape literalShape = literals.Build(lengths, literalCount);
  if (literalShape != Code::Shape::kComplete &&
      !(literalShape == Code::Shape::kIncomplete && literals.longest == 1)) {
    return false;
  }
  const Code::Shape distanceShape = distances.Build(lengths + literalCount, distanceCount);
  return distanceShape == Code::Shape::kComplete || distanceShape == Code::Shape::kEmpty ||
         (distanceShape == Code::Shape::kIncomplete && distances.longest == 1);
}

// One symbol, every read checked: for the last bytes of each piece. A
// guided walk comes here only for a code that was not the expected literal,
// so any literal is one the inflater did not write.
DeflateCheck::SymbolResult DeflateCheck::WalkSymbol(const Code& literals, const Code& distances,
                                                    bool guided) {
  unsigned symbol = 0;
  if (!Decode(literals, symbol)) return SymbolResult::kBad;
  if (symbol < 256) {
    ++out_;
    return guided ? SymbolResult::kBad : SymbolResult::kMore;
  }
  if (symbol == 256) return SymbolResult::kEndOfBlock;
  symbol -= 257;
  if (symbol >= kLengthBase.size()) return SymbolResult::kBad;  // 286 and 287: fixed codes only
  std::uint32_t extra = 0;
  if (!Bits(kLengthExtra[symbol], extra)) return SymbolResult::kBad;
  const unsigned length = kLengthBase[symbol] + extra;
  unsigned distanceSymbol = 0;
  if (!Decode(distances, distanceSymbol) || distanceSymbol >= kDistanceBase.size()) {
    return SymbolResult::kBad;
  }
  if (!Bits(kDistanceExtra[distanceSymbol], extra)) return SymbolResult::kBad;
  // A distance reaching before the stream's first byte. The window is
  // 32 KiB, the longest distance, so nothing else is out of reach.
  if (kDistanceBase[distanceSymbol] + extra > out_) return SymbolResult::kBad;
  out_ += length;
  return SymbolResult::kMore;
}

// The same as WalkSymbol in a loop, with the bit buffer in locals while at
// least 8 bytes of the piece are left: a refill then gives 56 bits or more,
// enough for a length, its distance and both their extra bits unchecked.
// Guided, a run of literals is compared with the bytes written instead of
// decoded: the next code's place depends only on the lengths of the codes
// before it, known from those bytes, not on looking each code up.
template <bool kGuided>
DeflateCheck::SymbolResult DeflateCheck::WalkCodes(const unsigned char* produced,
                                                   std::uint64_t base, std::uint64_t limit) {
  constexpr unsigned kMask = (1u << kTableBits) - 1;
  const Code& literals = *literals_;
  const Code& distances = *distances_;
  for (;;) {
    if (kGuided && out_ >= limit) return SymbolResult::kLimit;
    if (end_ - next_ < 8) {
      if constexpr (kGuided) {
        // The expected literal, every read checked.
        if (bitCount_ < kMaxCodeBits) Fill();
        const Code::Literal& l = literals.literal[produced[out_ - base]];
        if (l.length <= bitCount_ && (static_cast<std::uint16_t>(bits_) & l.mask) == l.code) {
          bits_ >>= l.length;
          bitCount_ -= l.length;
          ++out_;
          continue;
        }
      }
      const SymbolResult result = WalkSymbol(literals, distances, kGuided);
      if (result != SymbolResult::kMore) return result;
      continue;
    }
    std::uint64_t bits = bits_;
    unsigned count = bitCount_;
    const unsigned char* next = next_;
    std::uint64_t out = out_;
    bool slow = false;  // a code longer than the table: WalkSymbol takes it
    SymbolResult result = SymbolResult::kMore;
    while (end_ - next >= 8) {
      std::uint64_t word;
      std::memcpy(&word, next, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      const unsigned taken = (63 - count) / 8;
      bits |= (word & ((std::uint64_t{1} << (8 * taken)) - 1)) << count;
      next += taken;
      count += 8 * taken;
      if constexpr (kGuided) {
        // A back-reference may have carried the output past the bytes given.
        if (out >= limit) {
          result = SymbolResult::kLimit;
          break;
        }
        // A batch of literals at once: their codes laid end to end and
        // compared with the stream in one go. A batch longer than the bits
        // at hand (or holding a byte without a code, whose length is too
        // long for any batch), or one that differs, is taken one by one.
        const std::uint64_t batch = std::min<std::uint64_t>(literals.batch, limit - out);
        const unsigned char* at = produced + (out - base);
        std::uint64_t expected = 0;
        unsigned total = 0;
        for (std::uint64_t k = 0; k < batch; ++k) {
          const Code::Literal& l = literals.literal[at[k]];
          expected |= std::uint64_t{l.code} << (total & 63);
          total += l.length;
        }
        if (total <= count && ((bits ^ expected) & ((std::uint64_t{1} << total) - 1)) == 0) {
          bits >>= total;
          count -= total;
          out += batch;
          if (out >= limit) {
            result = SymbolResult::kLimit;
            break;
          }
          continue;
        }
        std::uint64_t run = std::min<std::uint64_t>(literals.literalsPerRefill, limit - out);
        for (; run > 0; --run) {
          const Code::Literal& l = literals.literal[produced[out - base]];
          if ((static_cast<std::uint16_t>(bits) & l.mask) != l.code) break;
          bits >>= l.length;
          count -= l.length;
          ++out;
        }
        if (out >= limit) {
          result = SymbolResult::kLimit;
          break;
        }
        if (run == 0 || count < 48) continue;  // a length and its distance need up to 48 bits
      } else {
        // Literals while a whole code is surely there.
        std::uint16_t entry = literals.table[bits & kMask];
        while (entry != 0 && (entry & 0x1FF) < 256 && count >= 2 * kMaxCodeBits) {
          const unsigned length = entry >> 9;
          bits >>= length;
          count -= length;
          ++out;
          entry = literals.table[bits & kMask];
        }
      }
      const std::uint16_t entry = literals.table[bits & kMask];
      if (entry == 0) {
        slow = true;
        break;
      }
      const unsigned symbol = entry & 0x1FF;
      if (symbol < 256) {
        if constexpr (kGuided) {
          result = SymbolResult::kBad;  // not the literal the inflater wrote
          break;
        }
        continue;
      }
      // A length and its distance take up to 48 bits with their extra bits.
      if (count < 48) continue;  // refill first
      bits >>= entry >> 9;
      count -= entry >> 9;
      if (symbol == 256) {
        result = SymbolResult::kEndOfBlock;
        break;
      }
      const unsigned lengthSymbol = symbol - 257;
      if (lengthSymbol >= kLengthBase.size()) {
        result = SymbolResult::kBad;
        break;
      }
      const unsigned lengthExtra = kLengthExtra[lengthSymbol];
      const unsigned length =
          kLengthBase[lengthSymbol] + static_cast<unsigned>(bits & ((1u << lengthExtra) - 1));
      bits >>= lengthExtra;
      count -= lengthExtra;
      const std::uint16_t distanceEntry = distances.table[bits & kMask];
      if (distanceEntry == 0) {
        // A distance code longer than the table: decoded the checked way.
        bits_ = bits;
        bitCount_ = count;
        next_ = next;
        out_ = out;
        unsigned distanceSymbol = 0;
        std::uint32_t extra = 0;
        if (!Decode(distances, distanceSymbol) || distanceSymbol >= kDistanceBase.size() ||
            !Bits(kDistanceExtra[distanceSymbol], extra) ||
            kDistanceBase[distanceSymbol] + extra > out_) {
          return SymbolResult::kBad;
        }
        out_ += length;
        bits = bits_;
        count = bitCount_;
        next = next_;
        out = out_;
        continue;
      }
      const unsigned distanceSymbol = distanceEntry & 0x1FF;
      bits >>= distanceEntry >> 9;
      count -= distanceEntry >> 9;
      if (distanceSymbol >= kDistanceBase.size()) {
        result = SymbolResult::kBad;
        break;
      }
      const unsigned distanceExtra = kDistanceExtra[distanceSymbol];
      const unsigned distance =
          kDistanceBase[distanceSymbol] + static_cast<unsigned>(bits & ((1u << distanceExtra) - 1));
      bits >>= distanceExtra;
      count -= distanceExtra;
      if (distance > out) {
        result = SymbolResult::kBad;
        break;
      }
      out += length;
    }
    bits_ = bits;
    bitCount_ = count;
    next_ = next;
    out_ = out;
    if (result != SymbolResult::kMore) return result;
    if (slow) {
      result = WalkSymbol(literals, distances, kGuided);
      if (result != SymbolResult::kMore) return result;
    }
  }
}

DeflateCheck::DeflateCheck(const std::vector<std::string_view>& pieces) : pieces_(pieces) {}

DeflateCheck::~DeflateCheck() = default;

// Reads a block's header. A stored block is walked whole; for a coded one
// the codes to walk are set.
bool DeflateCheck::StartBlock() {
  std::uint32_t final = 0, type = 0;
  if (!Bits(1, final) || !Bits(2, type)) return false;  // the data ends before the last block
  finalBlock_ = final == 1;
  if (type == 0) return WalkStored();
  if (type == 1) {
    // The fixed codes: 288 literal/length and 32 distance symbols, of which
    // 286, 287, 30 and 31 stand for nothing.
    static const auto fixed = [] {
      auto codes = std::make_unique<Codes>();
      std::uint8_t lengths[288];
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + 288, 8);
      codes->literals.Build(lengths, 288);
      std::fill(lengths, lengths + 32, 5);
      codes->distances.Build(lengths, 32);
      return codes;
    }();
    literals_ = &fixed->literals;
    distances_ = &fixed->distances;
    return true;
  }
  if (type == 2) {
    if (!dynamic_) dynamic_ = std::make_unique<Codes>();
    if (!ReadDynamicCodes(*dynamic_)) return false;
    literals_ = &dynamic_->literals;
    distances_ = &dynamic_->distances;
    return true;
  }
  return false;
}

template <bool kGuided>
void DeflateCheck::Walk(const unsigned char* produced, std::uint64_t base, std::uint64_t limit) {
  if (!headerRead_) {
    headerRead_ = true;
    if (!WalkHeader()) verdict_ = Verdict::kZlibMightReject;
  }
  while (verdict_ == Verdict::kUnfinished && (!kGuided || out_ < limit)) {
    if (literals_ == nullptr && !StartBlock()) {
      verdict_ = Verdict::kZlibMightReject;
      return;
    }
    if (literals_ != nullptr) {
      const SymbolResult result = WalkCodes<kGuided>(produced, base, limit);
      if (result == SymbolResult::kLimit) return;
      if (result != SymbolResult::kEndOfBlock) {
        verdict_ = Verdict::kZlibMightReject;
        return;
      }
      literals_ = distances_ = nullptr;
    }
    if (finalBlock_) verdict_ = Verdict::kZlibAccepts;
  }
}

DeflateCheck::Verdict DeflateCheck::Follow(const unsigned char* produced, std::size_t bytes) {
  const std::uint64_t base = followed_;
  followed_ += bytes;
  if (verdict_ == Verdict::kUnfinished && out_ < followed_) {
    Walk<true>(produced, base, followed_);
  }
  // The stream has ended before the bytes given: the inflater made more.
  if (verdict_ == Verdict::kZlibAccepts && out_ < followed_) verdict_ = Verdict::kZlibMightReject;
  return verdict_;
}

DeflateCheck::Verdict DeflateCheck::Run() {
  if (verdict_ == Verdict::kUnfinished) Walk<false>(nullptr, 0, 0);
  return verdict_;
}

}  // namespace i2v
