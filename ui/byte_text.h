// The bytes of a large multi-line text, kept so that loading is one pass and
// an edit costs about the length of the lines it touches, whatever the size
// of the text.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/memory.h"

namespace i2v {

// A place in the text: a line and a byte offset into it (0 to its length).
struct TextPos {
  std::size_t line = 0;
  std::size_t column = 0;
  // NOLINTNEXTLINE(modernize-use-nullptr): the "0" is the defaulted comparison's own
  friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

// Lines are separated by CR LF. A CR or LF that is not part of such a pair is
// an ordinary byte of its line, so every byte sequence is a text and comes
// back unchanged; no line ever holds a CR LF pair.
//
// The bytes given to Assign stay where they are, untouched. Lines sit in
// chunks of a few thousand, with the number of each chunk's first line beside
// them, so a line is found by a binary search over the chunks, and a line
// inserted or removed moves at most one chunk's lines instead of millions.
// A chunk nobody has edited holds only where each of its lines starts in
// those bytes (4 bytes a line: loading touches little new memory). The first
// edit in a chunk turns it into one 16-byte reference a line (offset and
// length) into one of three stores: the loaded bytes, an append-only buffer
// for lines pasted whole, or a string of its own for a line being edited.
class ByteText {
 public:
  // What Replace did, for those who show the text.
  struct Change {
    std::size_t firstLine = 0;      // lines from here ...
    std::size_t removedLines = 0;   // ... this many of them ...
    std::size_t insertedLines = 0;  // ... became this many new ones
    TextPos end;                    // just after the inserted bytes (the caret)
    // The inserted bytes in the new text. A lone CR just before them that now
    // pairs with an LF (or a lone LF just after them that pairs with a CR)
    // turned into a line break; such a byte is then taken into the span, and
    // the flags say so, so that putting the old bytes back can undo it.
    TextPos from;
    TextPos to;
    bool tookCrBefore = false;
    bool tookLfAfter = false;
  };

  ByteText();
  // loaded_ points into the owners: not copied or moved.
  ByteText(const ByteText&) = delete;
  ByteText& operator=(const ByteText&) = delete;

  // Takes the bytes over without a copy.
  void Assign(std::string bytes);
  // The first `size` bytes of the buffer, taken over the same way. A large
  // text made for this costs fewer page faults in a LargeBuffer (huge pages)
  // than in a string.
  void Assign(LargeBuffer bytes, std::size_t size);

  std::size_t LineCount() const { return lineCount_; }
  std::uint64_t Size() const { return size_; }

  // Valid until the next change of the text.
  std::string_view Line(std::size_t line) const;

  TextPos End() const;
  TextPos Clamp(TextPos pos) const;

  // The bytes between two places (lines joined by CR LF), and their count.
  std::string Bytes(TextPos from, TextPos to) const;
  std::uint64_t Distance(TextPos from, TextPos to) const;

  // The whole text in pieces, in order; lines that still lie back to back
  // in the loaded bytes go out as one piece, separators included.
  void Write(const std::function<void(std::string_view)>& sink) const;

  // Replaces the bytes between two places by `bytes` (CR LF separates lines
  // in them too). `bytes` must not point into this text.
  Change Replace(TextPos from, TextPos to, std::string_view bytes);

 private:
  enum class Store : std::uint8_t { kLoaded, kAdded, kOwn };
  struct LineRef {
    std::uint64_t where;       // offset into the store, or the index of an own string
    std::uint64_t lengthKind;  // the length, with the store in the top bits
  };
  struct Chunk {
    // Unedited: the lines lie back to back in the loaded bytes with CR LF
    // between them. starts has each line's offset from base and, last, the
    // offset just past the last line's (real or imagined) CR LF.
    std::uint64_t base = 0;
    std::vector<std::uint32_t> starts;
    // Edited: a reference a line; starts is then empty.
    std::vector<LineRef> refs;

    bool Compact() const { return !starts.empty(); }
    std::size_t Lines() const { return Compact() ? starts.size() - 1 : refs.size(); }
    LineRef At(std::size_t index) const;
  };
  struct Slot {
    std::size_t chunk;
    std::size_t index;
  };

  static LineRef MakeRef(Store store, std::uint64_t where, std::uint64_t length);
  static Store StoreOf(const LineRef& ref);
  static std::uint64_t StoredLength(const LineRef& ref);

  std::string_view View(const LineRef& ref) const;
  std::string_view Buffer(Store store) const;
  // Starts over with the loaded bytes in loaded_.
  void Load();
  Slot Locate(std::size_t line) const;
  LineRef Ref(std::size_t line) const;
  void SetRef(std::size_t line, const LineRef& ref);
  static void Expand(Chunk& chunk);
  LineRef NewOwn(std::string bytes);
  void FreeOwn(const LineRef& ref);
  // The bytes of lines first to last (separators not counted).
  std::uint64_t LengthOfLines(std::size_t first, std::size_t last) const;
  // Gives back the own strings of lines first to last.
  void ReleaseLines(std::size_t first, std::size_t last);
  void SpliceLines(std::size_t first, std::size_t count, std::vector<LineRef> fresh);
  void RenumberChunks(std::size_t from);

  // The loaded bytes, held by one of the two owners.
  std::string_view loaded_;
  std::string loadedString_;
  LargeBuffer loadedBuffer_;
  std::string added_;
  // A deque, so that adding a string never moves the others: views into them
  // stay valid while an edit builds its new lines.
  std::deque<std::string> own_;
  std::vector<std::uint64_t> freeOwn_;
  std::vector<Chunk> chunks_;
  std::vector<std::size_t> chunkFirst_;  // number of each chunk's first line
  std::size_t lineCount_ = 1;
  std::uint64_t size_ = 0;
};

}  // namespace i2v
