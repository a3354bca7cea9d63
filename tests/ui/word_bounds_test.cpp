// The one word rule of the result view (word moves, word deletes,
// double-click), at the places where it decides: blanks and punctuation,
// Windows-1251 letters, line breaks, and the start and end of the text.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/text_pos_print.h"
#include "ui/byte_text.h"
#include "ui/word_bounds.h"

namespace i2v {
namespace {

struct WordCase {
  const char* name;
  std::string text;
  TextPos from;
  WordEdge edge;
  TextPos expected;
};

TEST(WordBoundary, TableOfCases) {
  using E = WordEdge;
  // clang-format off
  const WordCase cases[] = {
      // Back: over blanks, then over a word.
      {"back from inside a word to its start", "one two", {0, 6}, E::kPreviousStart, {0, 4}},
      {"back from a word's start to the start of the word before", "one  two", {0, 5},
       E::kPreviousStart, {0, 0}},
      {"back from blanks over them and the word before", "one two  ", {0, 9},
       E::kPreviousStart, {0, 4}},
      {"back: punctuation belongs to the word", "a=1; b", {0, 5}, E::kPreviousStart, {0, 0}},
      {"back: a tab is a blank", "ab\tcd", {0, 5}, E::kPreviousStart, {0, 3}},
      {"back over Windows-1251 letters", "\xCF\xF0\xE8 \xE2\xE5\xF2", {0, 7},
       E::kPreviousStart, {0, 4}},
      {"back: a lone CR is a byte of the word", "a\rb c", {0, 3}, E::kPreviousStart, {0, 0}},
      {"back over leading blanks stops at the line's start", "ab\r\n   cd", {1, 3},
       E::kPreviousStart, {1, 0}},
      {"back from a line's start to the end of the line before", "ab\r\ncd", {1, 0},
       E::kPreviousStart, {0, 2}},
      {"back from an empty line's start", "ab\r\n\r\ncd", {1, 0}, E::kPreviousStart, {0, 2}},
      {"back from the start of the text stays", "ab", {0, 0}, E::kPreviousStart, {0, 0}},
      {"back from past the line's end starts at its end", "ab cd", {0, 99},
       E::kPreviousStart, {0, 3}},
      // On: over the rest of a word, then over blanks.
      {"on from inside a word past it and the blanks after", "one  two", {0, 1},
       E::kNextStart, {0, 5}},
      {"on from the last word's start to the line's end", "one two", {0, 4}, E::kNextStart,
       {0, 7}},
      {"on from blanks over them only", "one   two", {0, 3}, E::kNextStart, {0, 6}},
      {"on over punctuation and Windows-1251 letters", "\xC0,\xC1.\xC2 x", {0, 0},
       E::kNextStart, {0, 6}},
      {"on: a lone LF is a byte of the word", "a\nb c", {0, 0}, E::kNextStart, {0, 4}},
      {"on from a line's end to the start of the next", "ab\r\ncd", {0, 2}, E::kNextStart,
       {1, 0}},
      {"on from the end of the text stays", "ab\r\ncd", {1, 2}, E::kNextStart, {1, 2}},
      {"on from past the last line stays at the end", "ab\r\ncd", {7, 0}, E::kNextStart,
       {1, 2}},
      // The run around a place (double-click): never leaves the line.
      {"run start from inside a word", "aa bb.cc dd", {0, 5}, E::kStartOfRun, {0, 3}},
      {"run end from inside a word", "aa bb.cc dd", {0, 5}, E::kEndOfRun, {0, 8}},
      {"run start at the word's start", "aa bb.cc dd", {0, 3}, E::kStartOfRun, {0, 3}},
      {"run end at the word's start", "aa bb.cc dd", {0, 3}, E::kEndOfRun, {0, 8}},
      {"run start at the word's end", "aa bb.cc dd", {0, 8}, E::kStartOfRun, {0, 3}},
      {"run end at the word's end", "aa bb.cc dd", {0, 8}, E::kEndOfRun, {0, 8}},
      {"run start between blanks stays", "a   b", {0, 2}, E::kStartOfRun, {0, 2}},
      {"run end between blanks stays", "a   b", {0, 2}, E::kEndOfRun, {0, 2}},
      {"run start of Windows-1251 letters", "\xE0\xE1 \xC2\xC3\xC4", {0, 4}, E::kStartOfRun,
       {0, 3}},
      {"run end of Windows-1251 letters", "\xE0\xE1 \xC2\xC3\xC4", {0, 4}, E::kEndOfRun,
       {0, 6}},
      {"run start at the text's start", "word\r\nnext", {0, 0}, E::kStartOfRun, {0, 0}},
      {"run end stops at the line break", "word\r\nnext", {0, 0}, E::kEndOfRun, {0, 4}},
      {"run start stops at the line break", "word\r\nnext", {1, 2}, E::kStartOfRun, {1, 0}},
      {"run end at the text's end", "word\r\nnext", {1, 2}, E::kEndOfRun, {1, 4}},
      {"run on an empty line", "a\r\n\r\nb", {1, 0}, E::kEndOfRun, {1, 0}},
  };
  // clang-format on
  for (const WordCase& c : cases) {
    ByteText text;
    text.Assign(c.text);
    EXPECT_EQ(WordBoundary(text, c.from, c.edge), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace i2v
