// The generated lines of a run, held in one byte buffer.
#pragma once

#include <cstddef>
#include <string_view>

namespace i2v {

// An ordered list of lines stored back to back in one buffer, each followed
// by CR LF, plus the offset where each line ends. A line may itself hold any
// bytes, CR and LF included: the offsets, not the bytes, delimit lines.
class LineList {
 public:
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t index) const;

  void Append(std::string_view line);

  // All lines, each followed by CR LF: the bytes these lines take in a result text.
  std::string_view TextWithBreaks() const;

  // Bytes the list holds on the heap and in mappings (buffer capacity plus offsets).
  std::size_t MemoryBytes() const;
};

}  // namespace i2v
