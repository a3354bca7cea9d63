// Whether zlib's inflate would accept the structure of a zlib stream, found
// without inflating it: the header, every block header and every code in the
// blocks, walked to the final block. The PNG reader's ISA-L road inflates
// with ISA-L only what this walk passes: ISA-L accepts a few streams zlib
// rejects (a Huffman code with unassigned bit patterns that the data never
// uses, for one), and a stream the walk does not pass is inflated by zlib,
// so that zlib's verdict stands.
//
// The walk is at least as strict as zlib, never less: where it cannot tell
// (data that ends early, a header with a window below 32 KiB), it says no and
// zlib decides. It does not check the Adler-32; the inflater does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace i2v {

// A zlib header any inflater reads alike: deflate with a 32 KiB window, no
// preset dictionary, a correct check value. zlib limits back-references to
// a smaller declared window, and a preset dictionary needs zlib's answer.
bool IsPlainZlibHeader(unsigned char cmf, unsigned char flg);

class DeflateCheck {
 public:
  enum class Verdict { kUnfinished, kZlibAccepts, kZlibMightReject };

  // `pieces` is the stream in order (the IDAT chunks' data); it must outlive
  // the check.
  explicit DeflateCheck(const std::vector<std::string_view>& pieces);

  // Walks the next deflate block; the first call also reads the zlib header.
  // Once the verdict is not kUnfinished, further calls return it again.
  Verdict Step();
  // Walks to the end.
  Verdict Run();

 private:
  struct Code;
  bool Fill();
  bool Bits(unsigned count, std::uint32_t& value);
  bool Decode(const Code& code, unsigned& symbol);
  bool WalkHeader();
  bool WalkBlock();
  bool WalkStored();
  enum class SymbolResult { kMore, kEndOfBlock, kBad };
  SymbolResult WalkSymbol(const Code& literals, const Code& distances);
  bool WalkCodes(const Code& literals, const Code& distances);
  bool ReadDynamicCodes(Code& literals, Code& distances);

  const std::vector<std::string_view>& pieces_;
  std::size_t piece_ = 0;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t bits_ = 0;   // unread bits, the next one lowest
  unsigned bitCount_ = 0;
  std::uint64_t out_ = 0;    // bytes the stream has produced so far
  bool headerRead_ = false;
  Verdict verdict_ = Verdict::kUnfinished;
};

}  // namespace i2v
