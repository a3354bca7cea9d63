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
//
// Walking alone decodes every code one after the other, each look-up waiting
// for the length of the code before it, and costs about what inflating does.
// Following an inflater's output is cheaper: each literal's code is known
// from the byte the inflater wrote, so it is only compared with the stream,
// and the walk waits on nothing but the code lengths. A code that is not the
// expected literal is decoded as when walking alone; a literal other than the
// one written means the inflater read the stream otherwise, and the verdict
// is no.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

  DeflateCheck(const DeflateCheck&) = delete;
  DeflateCheck& operator=(const DeflateCheck&) = delete;
  ~DeflateCheck();

  // Walks the codes that made the next `bytes` bytes of the inflated data,
  // `produced` being those bytes as an inflater wrote them: the first call
  // gets the first bytes, each further call the bytes after the last. A
  // back-reference reaching past them is walked whole; the next call goes on
  // after it. Returns kZlibMightReject as soon as the stream and the bytes
  // disagree, and kZlibAccepts once the final block is walked and every
  // byte given so far was made by it.
  Verdict Follow(const unsigned char* produced, std::size_t bytes);

  // Walks to the end, from wherever Follow stopped. Once the verdict is not
  // kUnfinished, further calls return it again.
  Verdict Run();

 private:
  struct Code;
  struct Codes;
  bool Fill();
  bool Bits(unsigned count, std::uint32_t& value);
  bool Decode(const Code& code, unsigned& symbol);
  bool WalkHeader();
  bool StartBlock();
  bool WalkStored();
  enum class SymbolResult { kMore, kEndOfBlock, kBad, kLimit };
  SymbolResult WalkSymbol(const Code& literals, const Code& distances, bool guided);
  // Walks codes of the block started until its end, or, guided by
  // `produced` (the inflated bytes from position `base` on), until `limit`
  // bytes are made.
  template <bool kGuided>
  SymbolResult WalkCodes(const unsigned char* produced, std::uint64_t base, std::uint64_t limit);
  bool ReadDynamicCodes(Codes& codes);
  // Walks codes and block headers until `limit` bytes are made or the final
  // block ends.
  template <bool kGuided>
  void Walk(const unsigned char* produced, std::uint64_t base, std::uint64_t limit);

  const std::vector<std::string_view>& pieces_;
  std::size_t piece_ = 0;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t bits_ = 0;  // unread bits, the next one lowest
  unsigned bitCount_ = 0;
  std::uint64_t out_ = 0;       // bytes the stream has produced so far
  std::uint64_t followed_ = 0;  // bytes handed to Follow so far
  bool headerRead_ = false;
  // The block being walked, if it is a coded one and its end is not reached.
  const Code* literals_ = nullptr;
  const Code* distances_ = nullptr;
  bool finalBlock_ = false;
  std::unique_ptr<Codes> dynamic_;  // the codes of the last dynamic block
  Verdict verdict_ = Verdict::kUnfinished;
};

}  // namespace i2v
