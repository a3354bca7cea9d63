// Words in the result view's text, for the word moves, the word deletes and
// double-click selection: one rule for all of them.
#pragma once

#include "ui/byte_text.h"

namespace i2v {

// Blanks (space and tab) separate words. Every other byte belongs to a word:
// punctuation, digits, Latin and Windows-1251 Cyrillic letters alike, and a
// lone CR or LF, which is an ordinary byte of its line; so `txtcolor=240;`
// is one word. A line break (CR LF) ends a word. The long-line layout cuts
// its pieces after a blank by the same rule.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class WordEdge {
  // Ctrl+Left and Ctrl+Backspace: back over the blanks before `pos`, then
  // over the word before them. From a line's start, to the end of the line
  // before.
  kPreviousStart,
  // Ctrl+Right and Ctrl+Delete: on over the rest of the word at `pos`, then
  // over the blanks after it. From a line's end, to the start of the next.
  kNextStart,
  // A double-click: the start and the end of the run of word bytes that
  // `pos` is in or at the edge of; `pos` itself when it is between blanks.
  kStartOfRun,
  kEndOfRun,
};

// Where `edge` is seen from `pos` (clamped to the text first). Stays at
// `pos` at the start or end of the text.
TextPos WordBoundary(const ByteText& text, TextPos pos, WordEdge edge);

}  // namespace i2v
