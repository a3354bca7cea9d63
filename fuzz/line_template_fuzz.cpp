// The line template under the fuzzer: BuildCodeLines, which formats each
// colour code's line once and copies it after, must give for every cell
// exactly the line FormatLine gives for that cell, or fail with exactly the
// error FormatLine raises at the first cell that fails.
//
// Input: byte 0 selects glyph matching (bit 0), byte 1 is the glyph offset,
// the rest is the line template.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/code_generation.h"
#include "engine/errors.h"
#include "engine/line_format.h"
#include "engine/line_template.h"
#include "engine/palette.h"

namespace {

constexpr char kBreak[] = "pln \"\"";
// Longer lines only cost time: "%999999999d" is a valid gigabyte.
constexpr std::uint64_t kLongestLine = 1 << 16;

[[noreturn]] void Mismatch() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace i2v;
  if (size < 2) return 0;
  ConversionSettings settings;
  settings.MatchGlyph = (data[0] & 1) != 0;
  settings.GlyphOffset = data[1];
  settings.LineTemplate.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  settings.LineBreakText = kBreak;
  settings.CellWidth = 1;
  settings.CellHeight = 1;
  settings.SamplingMode = SamplingMode::Summing;

  // One row of one-pixel cells, each a palette colour, some twice, so the
  // cached path copies lines it has formatted before.
  const std::size_t colours = TextPalette.size();
  Raster source(static_cast<std::int32_t>(colours + 3), 1);
  for (std::int32_t x = 0; x < source.Width(); ++x)
    source.SetPixel(x, 0, TextPalette[static_cast<std::size_t>(x) % colours].color);

  // What formatting each cell on its own gives; stop at the first error.
  std::string expected;
  std::optional<std::string> expectedError;
  for (std::int32_t x = 0; x < source.Width() && !expectedError; ++x) {
    const ColorCode code = TextPalette[static_cast<std::size_t>(x) % colours].code;
    const auto glyph = static_cast<unsigned char>(
        (static_cast<std::uint32_t>(settings.GlyphOffset) + code / 16) & 0xFF);
    try {
      CompiledLineTemplate measured(settings.LineTemplate);
      LineArguments arguments{code, settings.MatchGlyph, glyph};
      if (measured.Measure(arguments) > kLongestLine) return 0;
      expected += settings.MatchGlyph ? FormatLine(settings.LineTemplate, code, glyph)
                                      : FormatLine(settings.LineTemplate, code);
      expected += "\r\n";
    } catch (const LineFormatError& error) {
      expectedError = error.what();
    }
  }
  if (!expectedError) expected += std::string(kBreak) + "\r\n";

  Preview preview;
  try {
    const LineList lines = BuildCodeLines(source, settings, preview);
    if (expectedError || lines.TextWithBreaks() != expected) Mismatch();
  } catch (const LineFormatError& error) {
    if (!expectedError || *expectedError != error.what()) Mismatch();
  }
  return 0;
}
