/*
 * Checks the text that FormatLine builds from a template, an integer code and an optional glyph
 * byte, and the error it raises when a directive cannot be met. The table tests hand rows to one
 * checker, which formats each row and compares either the line or the exact error message. Two
 * further tests cover very wide lines: one that must come out whole, and one too large for the
 * memory budget. The last test takes FormatLine as the reference and requires a compiled template,
 * reused from code to code, to give the same outcome.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/line_format.h"
#include "engine/line_template.h"
#include "engine/memory.h"

namespace i2v {
namespace {

// One row of a table test. The code is argument 0 of the template and the glyph, when set, is
// argument 1; a directive reaching past them expects the "No argument" message.
struct FormatCase {
  const char* name;
  std::string lineTemplate;
  std::int32_t code;
  // Set or not matters here, not the value: a glyph of byte 0 is still an argument, and one row
  // relies on that.
  std::optional<unsigned char> glyph;
  // Exactly one of these is set: the line, or the error message.
  std::optional<std::string> line;
  // The whole message, compared byte for byte, including the quoted directive.
  std::optional<std::string> error;
};

// Wrapping the text keeps an expected empty line, Line(""), apart from {}, which means that no
// line is expected. Taking a std::string also lets a row expect a line with a zero byte inside.
std::optional<std::string> Line(std::string s) { return s; }
// The quote is the directive as written in the template, from its percent sign to its type
// character, cut to 31 bytes if longer.
std::optional<std::string> NoArgument(const std::string& quote) {
  return "No argument for format '" + quote + "'";
}
std::optional<std::string> Invalid(const std::string& quote) {
  return "Format '" + quote + "' invalid or incompatible with argument";
}

// Picks the overload by whether a glyph is set, so that a row without one truly formats with a
// single argument.
std::string Format(const FormatCase& c) {
  return c.glyph ? FormatLine(c.lineTemplate, c.code, *c.glyph)
                 : FormatLine(c.lineTemplate, c.code);
}

// Runs the rows in order. A mismatch is recorded without stopping, so later rows still run, and
// the trace puts the row's name in the failure.
void CheckCases(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.line) {
      // An unexpected exception becomes an ordinary failure showing its message; uncaught, it
      // would end the test and hide the remaining rows.
      try {
        EXPECT_EQ(Format(c), *c.line);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with \"" << e.what() << "\"";
      }
      // A row that expects a line has no error set, so it must not reach the code below, which
      // dereferences it.
      continue;
    }
    // Only LineFormatError counts as the expected failure. Any other exception leaves this
    // function, and the rows after it do not run.
    try {
      const std::string line = Format(c);
      ADD_FAILURE() << "formatted \"" << line << "\" instead of failing";
    } catch (const LineFormatError& e) {
      EXPECT_EQ(std::string(e.what()), *c.error);
    }
  }
}

constexpr unsigned char K = 'K';

// A plain directive takes the next argument and moves the position on. With only the code given,
// "[%3d][%-4d]" therefore fails at "%-4d", while "%0:" goes back to the code as often as wanted.
TEST(FormatLine, WorkedExamples) {
  // clang-format off
  CheckCases({
      {"default template", "txtcolor=%d; p(char(160));", 208, {}, Line("txtcolor=208; p(char(160));"), {}},
      {"default template ignores the glyph", "txtcolor=%d; p(char(160));", 160, K,
       Line("txtcolor=160; p(char(160));"), {}},
      {"s does not take an integer", "%s", 208, {}, {}, Invalid("%s")},
      {"second directive has no argument", "%d %s", 208, {}, {}, NoArgument("%s")},
      {"plain directives advance the position", "[%3d][%-4d][%.3d][%x]", 160, {}, {}, NoArgument("%-4d")},
      {"indexes reuse the code", "[%0:3d][%0:-4d][%0:.3d][%0:x]", 160, {}, Line("[160][160 ][160][A0]"), {}},
      {"width, left, precision, hex", "[%0:5d][%0:-5d][%0:.4d][%0:x][%0:.4X]", 16, {},
       Line("[   16][16   ][0016][10][0010]"), {}},
      {"leading zero is a width digit", "[%05d]", 208, {}, Line("[  208]"), {}},
      {"types in upper case", "%D %0:X %0:u", 208, {}, Line("208 D0 208"), {}},
      {"precision pads up to 16 only", "[%0:.16d][%0:.17d]", 16, {}, Line("[0000000000000016][16]"), {}},
      {"glyph by index then code", "%1:s%0:d", 160, K, Line("K160"), {}},
      {"code then glyph", "%d%s", 160, K, Line("160K"), {}},
      {"s at the code position", "%s%d", 160, K, {}, Invalid("%s")},
      {"d at the glyph position", "%d%d", 160, K, {}, Invalid("%d")},
      {"glyph with width, left, precision", "[%1:5s][%1:-3s][%1:.0s]", 160, K, Line("[    K][K  ][K]"), {}},
      {"flag before an index has no effect", "[%-0:5d][%0:-5d]", 16, {}, Line("[   16][16   ]"), {}},
      {"star width uses the code", "%*d", 208, {}, {}, NoArgument("%*d")},
      {"star precision uses the code", "%.*s", 48, K, Line("K"), {}},
      {"percent pair", "%d%%", 208, {}, Line("208%"), {}},
      {"lone percent at the end is lost", "100%", 208, {}, Line("100"), {}},
      {"unfinished directive is dropped", "%d%5", 208, {}, Line("208"), {}},
      {"unknown type", "%z", 208, {}, {}, Invalid("%z")},
      {"missing argument checked before the type", "%d%z", 208, {}, {}, NoArgument("%z")},
      {"S is s", "%1:S", 208, K, Line("K"), {}},
      {"x does not take a character", "%1:x", 208, K, {}, Invalid("%1:x")},
  });
  // clang-format on
}

// A star takes an argument of its own before the value does: "[%*s]" with 16 and K uses 16 as the
// width and then K as the text, giving 15 spaces and K.
TEST(FormatLine, FurtherEdges) {
  // Forty zeros still make the number 0, so the row fails on its type z and not on the number's
  // size. The quote then holds the percent sign and 30 zeros, 31 bytes in all.
  std::string forty(40, '0');
  // clang-format off
  CheckCases({
      {"p", "%p", 208, {}, {}, Invalid("%p")},
      {"f", "%f", 208, {}, {}, Invalid("%f")},
      {"e", "%e", 208, {}, {}, Invalid("%e")},
      {"g", "%g", 208, {}, {}, Invalid("%g")},
      {"n", "%n", 208, {}, {}, Invalid("%n")},
      {"m", "%m", 208, {}, {}, Invalid("%m")},
      {"S with the code alone", "%S", 208, {}, {}, Invalid("%S")},
      {"star width of a glyph", "[%*s]", 16, K, Line("[" + std::string(15, ' ') + "K]"), {}},
      {"empty template", "", 208, {}, Line(""), {}},
      {"code page bytes pass unchanged", "\xD6\xE2\xE5\xF2 %d", 208, {}, Line("\xD6\xE2\xE5\xF2 208"), {}},
      {"quote cut to 31 bytes", "%" + forty + "z", 208, {}, {}, Invalid("%" + std::string(30, '0'))},
      {"one argument many times", "%0:d%0:d%0:d", 48, {}, Line("484848"), {}},
  });
  // clang-format on
}

// An index also sets where plain directives go on: after "%1:s" the next one wants argument 2,
// which does not exist. A star may supply the index too, so "%*:s" with code 1 selects the glyph.
TEST(FormatLine, GrammarDetails) {
  // clang-format off
  CheckCases({
      {"plus is a type character", "%+d", 208, {}, {}, Invalid("%+")},
      {"space is a type character", "% d", 208, {}, {}, Invalid("% ")},
      {"l is a type character", "%ld", 208, {}, {}, Invalid("%l")},
      {"percent after a flag is a type character", "%-%", 208, {}, {}, Invalid("%-%")},
      {"empty index is 0", "%:d%:d", 7, {}, Line("77"), {}},
      {"last of several indexes counts", "%1:0:d", 208, K, Line("208"), {}},
      {"index far past the arguments", "%4294967295:d", 208, {}, {}, NoArgument("%4294967295:d")},
      {"index to the missing glyph", "%d%1:s", 208, {}, {}, NoArgument("%1:s")},
      {"after an index the next plain directive follows it", "%1:s%d", 208, K, {}, NoArgument("%d")},
      {"star index from the code", "%*:s", 1, K, Line("K"), {}},
      {"star index from a code past the arguments", "%*:d", 16, K, {}, NoArgument("%*:d")},
      {"star on the glyph reads 0", "%1:*:d", 208, K, Line("208"), {}},
      {"star with no argument left reads 0", "%1:s%*.*d", 208, K, {}, NoArgument("%*.*d")},
      {"star width then glyph, left", "%-*s|", 3, K, Line("K  |"), {}},
      {"width never cuts", "%1d", 208, {}, Line("208"), {}},
      {"precision 0 and empty precision", "[%.0d][%0:.d]", 5, {}, Line("[5][5]"), {}},
      {"negative value: sign before zeros", "%.3d", -5, {}, Line("-005"), {}},
      {"negative value in a field", "[%6.3d][%0:-6.3d]", -5, {}, Line("[  -005][-005  ]"), {}},
      {"unsigned of a negative value", "%u", -1, {}, Line("4294967295"), {}},
      {"hex of a negative value", "%x", -1, {}, Line("FFFFFFFF"), {}},
      {"hex precision", "%.10x", 255, {}, Line("00000000FF"), {}},
      {"smallest value", "%d", INT32_MIN, {}, Line("-2147483648"), {}},
      {"glyph byte 255", "[%1:s]", 0, static_cast<unsigned char>(0xFF), Line("[\xFF]"), {}},
      {"glyph byte 0", "[%1:s]", 0, static_cast<unsigned char>(0), Line(std::string("[\0]", 3)), {}},
      {"first faulty directive decides", "%s%d%z", 208, {}, {}, Invalid("%s")},
      {"quote of exactly 31 bytes", "%" + std::string(29, '0') + "z", 208, {}, {},
       Invalid("%" + std::string(29, '0') + "z")},
      {"quote keeps index and precision", "%0:-12.5z", 208, {}, {}, Invalid("%0:-12.5z")},
      {"template ends after a flag", "a%-", 208, {}, Line("a"), {}},
      {"template ends after an index", "a%0:", 208, {}, Line("a"), {}},
      {"template ends after a point", "a%5.", 208, {}, Line("a"), {}},
      {"template ends after a star", "a%.*", 208, {}, Line("a"), {}},
      {"nothing after the unfinished directive", "%d%0:5", 208, {}, Line("208"), {}},
      {"percent pairs and line breaks are plain bytes", "50%%\r\n%d\\", 208, {}, Line("50%\r\n208\\"), {}},
  });
  // clang-format on
}

// Numbers above 32 bits make the directive invalid; numbers up to 4294967295
// are accepted, and a line too large to hold is refused before it is built.
TEST(FormatLine, NumberRange) {
  // clang-format off
  CheckCases({
      {"width above 32 bits", "%4294967296d", 208, {}, {}, Invalid("%4294967296d")},
      {"precision above 32 bits", "%.4294967296d", 208, {}, {}, Invalid("%.4294967296d")},
      {"index above 32 bits", "%4294967296:d", 208, {}, {}, Invalid("%4294967296:d")},
      {"long digit run quoted by its first 31 bytes", "%" + std::string(40, '9') + "d", 208, {}, {},
       Invalid("%" + std::string(30, '9'))},
      {"too large beats missing argument in the same directive", "%d%4294967296d", 208, {}, {},
       Invalid("%4294967296d")},
      {"an earlier faulty directive still decides", "%s%4294967296d", 208, {}, {}, Invalid("%s")},
      {"unfinished directive with a large number is dropped", "%d%99999999999", 208, {}, Line("208"), {}},
      {"largest precision is accepted", "%.4294967295d", 208, {}, Line("208"), {}},
      {"largest width is accepted and measured before building", "%4294967295d%s", 208, {}, {},
       NoArgument("%s")},
  });
  // clang-format on
}

TEST(FormatLine, WideLineIsWhole) {
  // The size is 1 + 100000 + 1 for the first bracketed field and 1 + 70000 + 1 for the second,
  // 170004 together.
  const std::string line = FormatLine("[%0:100000d][%1:-70000s]", 208, K);
  ASSERT_EQ(line.size(), 170004u) << "widths count bytes, never cut";
  EXPECT_EQ(line.substr(0, 3), "[  ");
  // The first field fills offsets 1 to 100000 and is right-aligned, so 208 starts at 99998 and the
  // closing bracket stands at 100001.
  EXPECT_EQ(line.substr(100000 - 2, 5), "208][");
  EXPECT_EQ(line.find_first_not_of(' ', 1), 100000 - 2u);
  EXPECT_EQ(line.substr(100002, 3), "[K ");
  EXPECT_EQ(line.back(), ']');
}

TEST(FormatLine, LineLargerThanMemoryIsRefused) {
  std::string lineTemplate;
  // The explicit index lets all 64 directives reuse the code; plain ones would fail for want of an
  // argument at the second.
  for (int i = 0; i < 64; ++i) lineTemplate += "%0:4294967295d";
  // Each directive asks for 4294967295 bytes, which makes 274877906880 in all, 64 bytes short of
  // 256 GiB. The product needs 64-bit arithmetic.
  const std::uint64_t lineBytes = 64 * std::uint64_t{4294967295};
  // Fatal on purpose: with a larger budget the calls below might really try to build the line.
  ASSERT_GT(lineBytes, MemoryBudget()) << "the machine could hold this line; pick a larger one";
  EXPECT_THROW(FormatLine(lineTemplate, 208), OutOfMemoryError);
  // The check above already fails if nothing is thrown, so this second call serves only to read
  // the message.
  try {
    FormatLine(lineTemplate, 208);
  } catch (const OutOfMemoryError& e) {
    EXPECT_STREQ(e.what(), "Out of memory");
  }
}

// The form read once per run and applied cell after cell must give exactly
// what a fresh FormatLine gives, line or error, whatever the previous cell was.
TEST(CompiledLineTemplate, SameAsFormatLineForEveryCode) {
  // Some templates change outcome with the code. "%*:d" uses the code as an index, so 0 gives a
  // line while 16 gives an error, and the backward pass goes from the error to the line.
  const std::vector<std::string> templates = {
      "txtcolor=%d; p(char(160));",
      "%d%s",
      "[%*s]",
      "%*:d",
      "%*:s|%0:x",
      "%1:s%0:-5.3d%%",
      "[%0:5d][%0:-5d][%0:.4d][%0:x][%0:.4X]",
      "%.*d",
      "%-*.*s",
      "%d%4294967296d",
      "\xD6\xE2\xE5\xF2 %u%",
      "",
  };
  // The loop below relies on there being 15 codes, in its bound and in 14 - k. All are multiples
  // of 16.
  const std::int32_t codes[] = {0, 16, 32, 48, 64, 80, 96, 128, 144, 160, 176, 192, 208, 224, 240};
  // Turns a line or an error into one comparable string. The prefixes keep a line that happens to
  // read like an error message from matching a real error.
  auto outcome = [](auto&& format) -> std::string {
    try {
      return "line:" + format();
    } catch (const LineFormatError& e) {
      return std::string("error:") + e.what();
    }
  };
  for (const std::string& t : templates) {
    for (bool withGlyph : {false, true}) {
      SCOPED_TRACE(t + (withGlyph ? " with glyph" : " code alone"));
      // Made once for both passes, outside the loops, so that anything one code leaves behind can
      // show in the next result.
      CompiledLineTemplate compiled(t);
      // Run the codes forwards and then backwards so that each code follows
      // different neighbours.
      for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 15; ++k) {
          // Code 240 ends the first pass and begins the second, so the same code twice running is
          // covered as well.
          const std::int32_t code = codes[pass == 0 ? k : 14 - k];
          // Changes along with the code, from 32 for code 0 to 47 for code 240, so a glyph kept
          // from the previous cell would show.
          const auto glyph = static_cast<unsigned char>(32 + code / 16);
          const std::string expected =
              outcome([&] { return withGlyph ? FormatLine(t, code, glyph) : FormatLine(t, code); });
          // The glyph byte is passed even when withGlyph is false; the result must then equal
          // FormatLine without a glyph, so the flag alone decides whether it counts.
          const std::string reused = outcome([&] {
            return compiled.Format({code, withGlyph, glyph});
          });
          EXPECT_EQ(reused, expected) << "code " << code;
        }
      }
    }
  }
}

}  // namespace
}  // namespace i2v
