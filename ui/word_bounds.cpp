#include "ui/word_bounds.h"

#include <string_view>

namespace i2v {
namespace {

// The column where a run of blanks (or of word bytes) that ends at `column`
// begins.
std::size_t RunBefore(std::string_view bytes, std::size_t column, bool blanks) {
  while (column > 0 && IsBlank(bytes[column - 1]) == blanks) --column;
  return column;
}

// The column where a run of blanks (or of word bytes) that begins at `column`
// ends.
std::size_t RunAfter(std::string_view bytes, std::size_t column, bool blanks) {
  while (column < bytes.size() && IsBlank(bytes[column]) == blanks) ++column;
  return column;
}

}  // namespace

TextPos WordBoundary(const ByteText& text, TextPos pos, WordEdge edge) {
  pos = text.Clamp(pos);
  const std::string_view bytes = text.Line(pos.line);
  // clang-format off
  switch (edge) {
    case WordEdge::kPreviousStart:
      if (pos.column == 0) {
        if (pos.line > 0) pos = {pos.line - 1, text.Line(pos.line - 1).size()};
      } else {
        pos.column = RunBefore(bytes, RunBefore(bytes, pos.column, true), false);
      }
      break;
    case WordEdge::kNextStart:
      if (pos.column == bytes.size()) {
        if (pos.line + 1 < text.LineCount()) pos = {pos.line + 1, 0};
      } else {
        pos.column = RunAfter(bytes, RunAfter(bytes, pos.column, false), true);
      }
      break;
    case WordEdge::kStartOfRun:
      pos.column = RunBefore(bytes, pos.column, false);
      break;
    case WordEdge::kEndOfRun:
      pos.column = RunAfter(bytes, pos.column, false);
      break;
  }
  // clang-format on
  return pos;
}

}  // namespace i2v
