// The generated lines of a run, held in one byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/memory.h"

namespace i2v {

// An ordered list of lines stored back to back in one buffer, each followed
// by CR LF, plus the offset where each line ends. A line may itself hold any
// bytes, CR and LF included: the offsets, not the bytes, delimit lines.
//
// Sixteen million one-pixel cells make sixteen million short lines, so a line
// costs its bytes, its CR LF and four bytes of offset: offsets are kept as
// their low 32 bits, with the rare lines where the high bits change noted
// apart. Move-only.
class LineList {
 public:
  LineList() = default;
  LineList(LineList&&) noexcept = default;
  LineList& operator=(LineList&&) noexcept = default;

  std::size_t size() const { return count_; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t index) const;

  void Append(std::string_view line);

  // Forgets every line but keeps the memory, for the next lines to reuse.
  void Clear();

  // Makes room for a line of `length` bytes, writes its CR LF and records it;
  // the caller writes the line's bytes to the pointer returned. Throws
  // OutOfMemoryError, before allocating, when the list would outgrow what
  // one buffer may hold.
  char* AppendUninitialized(std::uint64_t length);

  // Says how many lines the list will hold in all: the offsets are reserved
  // at once, and the text buffer grows by projecting the bytes per line seen
  // so far onto that count instead of doubling.
  void ExpectLines(std::size_t lines);

  // All lines, each followed by CR LF: the bytes these lines take in a result text.
  std::string_view TextWithBreaks() const {
    return {reinterpret_cast<const char*>(text_.data()), used_};
  }

  // Bytes the list holds on the heap and in mappings (buffer capacity plus offsets).
  std::size_t MemoryBytes() const;

 private:
  std::uint64_t End(std::size_t index) const;
  void GrowText(std::uint64_t required);
  void GrowEnds();

  LargeBuffer text_;
  std::size_t used_ = 0;
  LargeBuffer ends_;  // low 32 bits of each line's end offset (before its CR LF)
  std::size_t count_ = 0;
  std::size_t expected_ = 0;
  // (first line index, high 32 bits) wherever the high bits of the end
  // offsets change; empty while the text stays below 4 GiB.
  std::vector<std::pair<std::size_t, std::uint32_t>> highParts_;
};

}  // namespace i2v
