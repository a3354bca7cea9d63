// The result view's text model on its own: lines split at CR LF only, places
// clamped to the text, what each replacement reports (and that putting the
// old bytes back over its span undoes it), texts of several chunks edited
// across chunk borders, and random edits against a plain byte string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/memory.h"
#include "tests/ui/text_pos_print.h"
#include "ui/byte_text.h"

namespace i2v {
namespace {

// The lines of a byte string: a CR LF pair ends a line, any other CR or LF
// is a byte of one.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += bytes[i];
    }
  }
  return lines;
}

std::string Written(const ByteText& text) {
  std::string bytes;
  text.Write([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// Everything the text says about itself agrees with `bytes`.
void ExpectText(const ByteText& text, const std::string& bytes) {
  const std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_EQ(text.LineCount(), lines.size());
  EXPECT_EQ(text.Size(), bytes.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(text.Line(i), lines[i]) << "line " << i;
  }
  EXPECT_EQ(text.End(), (TextPos{lines.size() - 1, lines.back().size()}));
  EXPECT_EQ(Written(text), bytes);
  EXPECT_EQ(text.Bytes({}, text.End()), bytes);
  EXPECT_EQ(text.Distance({}, text.End()), bytes.size());
}

// The bytes as a ByteText, loaded from a string or from a larger buffer.
void Load(ByteText& text, const std::string& bytes, bool fromBuffer) {
  if (!fromBuffer) {
    text.Assign(bytes);
    return;
  }
  LargeBuffer buffer(bytes.size() + 7);  // bytes after `size` are not the text's
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  std::memset(buffer.data() + bytes.size(), 'z', 7);
  text.Assign(std::move(buffer), bytes.size());
}

TEST(ByteText, LinesAreSeparatedByCrLfOnly) {
  const struct {
    const char* name;
    std::string bytes;
    std::size_t lines;
  } cases[] = {
      {"empty: one empty line", "", 1},
      {"one line", "abc", 1},
      {"CR LF", "ab\r\ncd", 2},
      {"lone CR", "a\rb", 1},
      {"lone LF", "a\nb", 1},
      {"LF CR", "a\n\rb", 1},
      {"CR CR LF: the first CR ends its line", "a\r\r\nb", 2},
      {"CR LF LF: the second LF starts the next line", "a\r\n\nb", 2},
      {"CR LF at the end: an empty last line", "line\r\n", 2},
      {"CR LF at the start: an empty first line", "\r\nline", 2},
      {"line breaks only", "\r\n\r\n", 3},
      {"CR at the very end", "ab\r", 1},
      {"NUL bytes and Windows-1251 letters", std::string("\0\xC0\r\n\xFF\0", 6), 2},
  };
  for (const auto& c : cases) {
    for (const bool fromBuffer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromBuffer ? ", from a buffer" : ", from a string"));
      ByteText text;
      Load(text, c.bytes, fromBuffer);
      EXPECT_EQ(text.LineCount(), c.lines);
      ExpectText(text, c.bytes);
    }
  }
}

TEST(ByteText, PlacesOutsideTheTextAreClampedToIt) {
  ByteText text;
  text.Assign("ab\r\ncde");
  const struct {
    TextPos given;
    TextPos clamped;
    // clang-format off
  } places[] = {
      {{0, 0}, {0, 0}}, {{0, 2}, {0, 2}}, {{0, 3}, {0, 2}},
      {{1, 3}, {1, 3}}, {{1, 99}, {1, 3}}, {{2, 0}, {1, 3}}, {{99, 99}, {1, 3}},
  };
  // clang-format on
  for (const auto& p : places) EXPECT_EQ(text.Clamp(p.given), p.clamped) << p.given.line;

  // Between two places in either order, the CR LF counted as two bytes.
  EXPECT_EQ(text.Bytes({0, 1}, {1, 2}), "b\r\ncd");
  EXPECT_EQ(text.Bytes({1, 2}, {0, 1}), "b\r\ncd");
  EXPECT_EQ(text.Distance({1, 2}, {0, 1}), 5u);
  EXPECT_EQ(text.Bytes({0, 9}, {5, 5}), "\r\ncde");
  EXPECT_EQ(text.Distance({0, 2}, {1, 0}), 2u);
  EXPECT_EQ(text.Bytes({1, 1}, {1, 1}), "");
}

// The bytes that undo a replacement when put over its span: the span may
// have taken a CR before it or an LF after it into a new line break.
std::string UndoBytes(const ByteText::Change& change, const std::string& removed) {
  return (change.tookCrBefore ? "\r" : "") + removed + (change.tookLfAfter ? "\n" : "");
}

TEST(ByteText, ReplaceReportsWhatChanged) {
  const struct {
    const char* name;
    std::string before;
    TextPos from;
    TextPos to;
    std::string bytes;
    std::string after;
    ByteText::Change change;  // firstLine, removed, inserted, end, from, to, CR, LF
    // clang-format off
  } cases[] = {
      {"typing inside a line", "abc", {0, 1}, {0, 1}, "XY", "aXYbc",
       {0, 1, 1, {0, 3}, {0, 1}, {0, 3}, false, false}},
      {"replacing within a line", "abcd", {0, 1}, {0, 3}, "X", "aXd",
       {0, 1, 1, {0, 2}, {0, 1}, {0, 2}, false, false}},
      {"places in reverse order", "abcd", {0, 3}, {0, 1}, "X", "aXd",
       {0, 1, 1, {0, 2}, {0, 1}, {0, 2}, false, false}},
      {"CR LF splits the line", "abc", {0, 1}, {0, 1}, "\r\n", "a\r\nbc",
       {0, 1, 2, {1, 0}, {0, 1}, {1, 0}, false, false}},
      {"deleting a line break joins two lines", "ab\r\ncd\r\nef", {0, 2}, {1, 0}, "",
       "abcd\r\nef", {0, 2, 1, {0, 2}, {0, 2}, {0, 2}, false, false}},
      {"a paste of three lines into a line", "x\r\n[]", {1, 1}, {1, 1}, "one\r\ntwo\r\nthree",
       "x\r\n[one\r\ntwo\r\nthree]", {1, 1, 3, {3, 5}, {1, 1}, {3, 5}, false, false}},
      {"a lone CR before meets an inserted LF", "a\rb", {0, 2}, {0, 2}, "\n", "a\r\nb",
       {0, 1, 2, {1, 0}, {0, 1}, {1, 0}, true, false}},
      {"an inserted CR meets a lone LF after", "a\nb", {0, 1}, {0, 1}, "\r", "a\r\nb",
       {0, 1, 2, {1, 0}, {0, 1}, {1, 0}, false, true}},
      {"deleting what stood between a lone CR and LF", "x\rZ\ny", {0, 2}, {0, 3}, "",
       "x\r\ny", {0, 1, 2, {1, 0}, {0, 1}, {1, 0}, true, true}},
      {"places past the end are clamped", "ab\r\ncd", {0, 1}, {9, 9}, "Z", "aZ",
       {0, 2, 1, {0, 2}, {0, 1}, {0, 2}, false, false}},
      {"the whole text", "ab\r\ncd", {0, 0}, {1, 2}, "x\r\ny\r\n", "x\r\ny\r\n",
       {0, 2, 3, {2, 0}, {0, 0}, {2, 0}, false, false}},
      {"the whole text emptied", "ab\r\ncd", {0, 0}, {1, 2}, "", "",
       {0, 2, 1, {0, 0}, {0, 0}, {0, 0}, false, false}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteText text;
    text.Assign(c.before);
    const std::string removed = text.Bytes(c.from, c.to);
    const ByteText::Change change = text.Replace(c.from, c.to, c.bytes);
    ExpectText(text, c.after);
    EXPECT_EQ(change.firstLine, c.change.firstLine);
    EXPECT_EQ(change.removedLines, c.change.removedLines);
    EXPECT_EQ(change.insertedLines, c.change.insertedLines);
    EXPECT_EQ(change.end, c.change.end);
    EXPECT_EQ(change.from, c.change.from);
    EXPECT_EQ(change.to, c.change.to);
    EXPECT_EQ(change.tookCrBefore, c.change.tookCrBefore);
    EXPECT_EQ(change.tookLfAfter, c.change.tookLfAfter);

    text.Replace(change.from, change.to, UndoBytes(change, removed));
    ExpectText(text, c.before);
  }
}

// Write sends lines that lie back to back in the loaded bytes as one piece.
// Two pieces of one loaded line that became neighbours around a new line
// break have other bytes between them there, which must not go out.
TEST(ByteText, WriteJoinsOnlyLinesThatAreNeighboursInTheLoadedBytes) {
  ByteText text;
  text.Assign("abXYcd\r\nef");
  text.Replace({0, 2}, {0, 2}, "\r\n");
  ExpectText(text, "ab\r\nXYcd\r\nef");
  text.Replace({0, 2}, {1, 2}, "\r\n");
  ExpectText(text, "ab\r\ncd\r\nef");
}

std::string NumberedLines(std::size_t first, std::size_t count, const char* tag) {
  std::string bytes;
  for (std::size_t i = first; i < first + count; ++i) {
    bytes += tag + std::to_string(i) + "\r\n";
  }
  return bytes;
}

// A loaded text of several chunks of lines, then edits that cross and
// re-cut chunks: a paste of more lines than a chunk holds, a deletion over
// many chunks, joins and splits at a chunk border, a whole-line paste
// (which keeps lines in the added bytes) edited afterwards.
TEST(ByteText, LargeTextsEditAcrossChunks) {
  std::string model = NumberedLines(0, 10000, "line ");
  ByteText text;
  text.Assign(model);
  ExpectText(text, model);

  const auto replace = [&](TextPos from, TextPos to, const std::string& bytes) {
    const std::vector<std::string> lines = LinesOf(model);
    const auto offset = [&](TextPos pos) {
      std::size_t at = 0;
      for (std::size_t i = 0; i < pos.line; ++i) at += lines[i].size() + 2;
      return at + pos.column;
    };
    model.replace(offset(from), offset(to) - offset(from), bytes);
    text.Replace(from, to, bytes);
    ExpectText(text, model);
  };
  const std::string paste = NumberedLines(0, 20000, "pasted ");
  {
    SCOPED_TRACE("20000 lines pasted at a line start in the middle");
    replace({5000, 0}, {5000, 0}, paste);
  }
  {
    SCOPED_TRACE("a deletion from inside line 3000 to inside line 25000");
    replace({3000, 3}, {25000, 2}, "");
  }
  {
    SCOPED_TRACE("lines 4095 and 4096 joined");
    replace({4095, text.Line(4095).size()}, {4096, 0}, "");
  }
  {
    SCOPED_TRACE("a line split where a chunk ends");
    replace({4095, 4}, {4095, 4}, "\r\n");
  }
  {
    SCOPED_TRACE("typing in a pasted line");
    replace({3001, 2}, {3001, 2}, "typed");
  }
  {
    SCOPED_TRACE("the last line edited");
    const std::size_t last = text.LineCount() - 1;
    replace({last, 0}, {last, 0}, "tail\r\nmore");
  }
}

// Random replacements at random places (some outside the text), the bytes
// drawn mostly from CR, LF, blanks, Latin and Cyrillic letters so that lone
// CRs and LFs meet across every seam, now and then a large paste, and now
// and then the last edit undone. After each step the text, the caret place
// and the reported line range agree with a plain byte string.
TEST(ByteText, RandomEditsMatchAPlainByteString) {
  std::mt19937 random(20250117);
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\xE0', '\xC9'};
  const auto randomBytes = [&](std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[below(sizeof alphabet)];
    return bytes;
  };

  std::string model;
  for (int i = 0; i < 9000; ++i) model += randomBytes(below(6)) + "\r\n";
  ByteText text;
  text.Assign(model);

  // A place in the model: the given one clamped like the text clamps it.
  const auto offsetOf = [](const std::vector<std::string>& lines, TextPos pos) {
    if (pos.line >= lines.size()) pos = {lines.size() - 1, lines.back().size()};
    pos.column = std::min(pos.column, lines[pos.line].size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < pos.line; ++i) at += lines[i].size() + 2;
    return at + pos.column;
  };
  // An offset as a place; between the CR and LF of a pair, the next line's start.
  const auto placeOf = [](const std::string& bytes, std::size_t offset) {
    TextPos pos;
    for (std::size_t i = 0; i < offset; ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++pos.line;
        pos.column = 0;
        ++i;
      } else {
        ++pos.column;
      }
    }
    return pos;
  };

  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::vector<std::string> lines = LinesOf(model);
    const auto randomPlace = [&] {
      const std::size_t line = below(lines.size() + 1);
      const std::size_t length = line < lines.size() ? lines[line].size() : 0;
      return TextPos{line, below(length + 3)};
    };
    TextPos from = randomPlace();
    TextPos to = below(3) == 0 ? from : randomPlace();
    if (below(4) == 0) to = TextPos{from.line + below(40), below(4)};  // a run of lines
    const std::string bytes =
        below(25) == 0 ? NumberedLines(0, 3000 + below(6000), "p") : randomBytes(below(12));

    std::size_t begin = offsetOf(lines, from);
    std::size_t end = offsetOf(lines, to);
    if (end < begin) std::swap(begin, end);
    const std::string before = model;
    const std::string removed = text.Bytes(from, to);
    ASSERT_EQ(removed, model.substr(begin, end - begin));
    model.replace(begin, end - begin, bytes);

    const ByteText::Change change = text.Replace(from, to, bytes);
    ExpectText(text, model);
    EXPECT_EQ(change.end, placeOf(model, begin + bytes.size()));
    // Lines outside the reported range are the old ones.
    const std::vector<std::string> now = LinesOf(model);
    ASSERT_EQ(now.size(), lines.size() - change.removedLines + change.insertedLines);
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + change.firstLine, now.begin()));
    EXPECT_TRUE(std::equal(lines.begin() + change.firstLine + change.removedLines, lines.end(),
                           now.begin() + change.firstLine + change.insertedLines));

    if (below(5) == 0) {
      text.Replace(change.from, change.to, UndoBytes(change, removed));
      model = before;
      ExpectText(text, model);
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace i2v
