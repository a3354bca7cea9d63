#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/defaults.h"
#include "engine/line_list.h"
#include "engine/template_merge.h"

namespace i2v {
namespace {

using Lines = std::vector<std::string>;

LineList ListOf(const Lines& lines) {
  LineList list;
  for (const std::string& line : lines) list.Append(line);
  return list;
}

Lines LinesOf(const ResultLines& result) {
  Lines lines;
  for (std::size_t i = 0; i < result.size(); ++i) lines.emplace_back(result[i]);
  return lines;
}

TEST(CutTemplateLines, LineBreaks) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  // clang-format off
  const Case cases[] = {
      {"empty text has no lines", "", {}},
      {"one CR LF is one empty line", "\r\n", {""}},
      {"last line without a break is kept", "a\r\nb", {"a", "b"}},
      {"no empty line after a final break", "a\r\nb\r\n", {"a", "b"}},
      {"marker then an empty line", "*\r\n\r\n", {"*", ""}},
      {"empty lines inside count", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
      {"lone LF ends a line", "a\nb\n", {"a", "b"}},
      {"lone CR ends a line", "a\rb\r", {"a", "b"}},
      {"LF CR is two breaks", "\n\r", {"", ""}},
      {"CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF before CR LF", "a\n\r\nb", {"a", "", "b"}},
      {"mixed breaks", "x\r\ny\nz\rw", {"x", "y", "z", "w"}},
      {"text without a break", "*", {"*"}},
      {"other bytes kept as they are", std::string("\xE0\0\t \x98", 5) + "\r\n", {std::string("\xE0\0\t \x98", 5)}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutTemplateLines(c.text), c.lines);
  }
}

TEST(MergeIntoTemplate, MarkerCases) {
  struct Case {
    const char* name;
    Lines templateLines;
    Lines generated;
    Lines result;
  };
  // clang-format off
  const Case cases[] = {
      {"marker in the middle", {"a", "*", "b"}, {"1", "2"}, {"a", "1", "2", "b"}},
      {"no marker: template unchanged, generated dropped", {"a", "b"}, {"1", "2", "3"}, {"a", "b"}},
      {"marker with nothing generated is dropped", {"a", "*", "b"}, {}, {"a", "b"}},
      {"only the first marker is replaced", {"*", "x", "*"}, {"1"}, {"1", "x", "*"}},
      {"marker on the first line", {"*", "end"}, {"1", "2"}, {"1", "2", "end"}},
      {"marker on the last line", {"start", "*"}, {"1", "2"}, {"start", "1", "2"}},
      {"near misses are no markers", {" *", "* ", "**", "", "x"}, {"1"}, {" *", "* ", "**", "", "x"}},
      {"generated lines are never searched", {"*"}, {"*", "*"}, {"*", "*"}},
      {"no template lines", {}, {"1"}, {}},
      {"marker alone, nothing generated", {"*"}, {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineList generated = ListOf(c.generated);
    const ResultLines result = MergeIntoTemplate(c.templateLines, generated);
    EXPECT_EQ(LinesOf(result), c.result);
    std::string text;
    for (const std::string& line : c.result) text += line + "\r\n";
    EXPECT_EQ(ResultText(result), text);
    // Written as the lines are made: the frame around them gives the same text.
    const TemplateFrame frame = FrameOfTemplate(c.templateLines);
    EXPECT_EQ(
        frame.head + (frame.takesLines ? std::string(generated.TextWithBreaks()) : "") + frame.tail,
        text);
  }
}

TEST(MergeIntoTemplate, DefaultTemplateWithSixLines) {
  const Lines templateLines = defaults::LocationTemplateLines();
  ASSERT_EQ(templateLines.size(), 8u);
  const Lines generated = {"g1", "g2", "g3", "g4", "g5", "g6"};
  const LineList list = ListOf(generated);
  const Lines result = LinesOf(MergeIntoTemplate(templateLines, list));
  Lines expected(templateLines.begin(), templateLines.begin() + 3);
  expected.insert(expected.end(), generated.begin(), generated.end());
  expected.insert(expected.end(), templateLines.begin() + 4, templateLines.end());
  ASSERT_EQ(result.size(), 13u);
  EXPECT_EQ(result, expected);
}

// From the template editor's text to the result text.
TEST(ResultText, FromTemplateText) {
  struct Case {
    const char* name;
    std::string templateText;
    Lines generated;
    std::string resultText;
  };
  // clang-format off
  const Case cases[] = {
      {"last template line without a break", ":location\r\n*", {"a", "b", "c"},
       ":location\r\na\r\nb\r\nc\r\n"},
      {"marker followed by an empty line", "*\r\n\r\n", {"a"}, "a\r\n\r\n"},
      {"empty template text", "", {"a", "b"}, ""},
      {"marker alone, nothing generated", "*\r\n", {}, ""},
      {"template written with LF only", ":location\n*\nend\n", {"a"}, ":location\r\na\r\nend\r\n"},
      {"template written with CR only", "x\r*\ry", {"a"}, "x\r\na\r\ny\r\n"},
      {"no marker: each line gets CR LF", "one\r\ntwo", {"a"}, "one\r\ntwo\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines templateLines = CutTemplateLines(c.templateText);
    const LineList generated = ListOf(c.generated);
    EXPECT_EQ(ResultText(MergeIntoTemplate(templateLines, generated)), c.resultText);
  }
}

TEST(ResultText, LongAndOddGeneratedLinesStayOneLineEach) {
  const std::string wide(100000, 'w');
  const std::string withBreak = "a\r\nb";  // a generated line may hold any bytes
  const Lines templateLines = {"head", "*", "tail"};
  const LineList generated = ListOf({wide, "", withBreak});
  const ResultLines result = MergeIntoTemplate(templateLines, generated);
  ASSERT_EQ(result.size(), 5u);
  EXPECT_EQ(result[1], wide);
  EXPECT_EQ(result[2], "");
  EXPECT_EQ(result[3], withBreak);
  EXPECT_EQ(ResultText(result), "head\r\n" + wide + "\r\n\r\n" + withBreak + "\r\ntail\r\n");
}

// The generated block reaches the sink in one piece, straight from the list.
TEST(WriteResultText, GeneratedBlockInOnePiece) {
  const Lines templateLines = {"a", "*", "b", "c"};
  const LineList generated = ListOf({"1", "2", "3"});
  std::vector<std::string> pieces;
  const char* blockData = nullptr;
  WriteResultText(MergeIntoTemplate(templateLines, generated), [&](std::string_view piece) {
    pieces.emplace_back(piece);
    if (piece.size() == 9) blockData = piece.data();
  });
  const std::vector<std::string> expected = {"a\r\n", "1\r\n2\r\n3\r\n", "b\r\n", "c\r\n"};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(blockData, generated.TextWithBreaks().data()) << "the block is not copied";
}

}  // namespace
}  // namespace i2v
