// The command line of image2varnok-cli.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "engine/types.h"
#include "pictures/formats.h"
#include "pictures/picture_limits.h"

namespace i2v::cli {

// A command line that names no valid run; exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  bool help = false;
  bool version = false;
  std::vector<std::string> pictures;  // "-" (only alone): standard input
  std::optional<std::string> output;  // none: standard output
  std::optional<std::string> preview;
  bool show = false;  // the preview to standard output as terminal cells
  std::optional<std::string> outputDir;
  std::optional<std::string> previewDir;
  std::optional<PictureKind> format;  // the reader for standard input
  std::int32_t cellWidth;
  std::int32_t cellHeight;
  // --columns: the cell width is the picture's width divided by it (at
  // least 1), the cell height that width times cellRatio, rounded.
  std::optional<std::int32_t> columns;
  std::optional<double> cellRatio;  // --cell-ratio; only with --columns
  SamplingMode mode = SamplingMode::Selection;
  std::optional<ColourMixing> mixing;       // --dither; only with the perceptual mode
  std::optional<std::int32_t> glyphOffset;  // given: glyph matching on
  PictureLimits limits;                     // --max-pixels
  std::string lineTemplate;                 // Windows-1251 bytes
  std::string lineBreakText;                // Windows-1251 bytes
  std::optional<std::string> templateFile;
};

// Reads the arguments after the program name. An option's value is the next
// argument taken as it is, even when it is empty or starts with "-". Text
// values arrive as UTF-8 and are kept as Windows-1251. Checks that the
// pictures and the output options go together (one picture for -o and
// --preview, --output-dir for several, --format exactly with "-"); the file
// names a batch derives are checked by PlanJobs. A picture argument marked
// as a pattern stands for the files `expand` finds for it, in its order;
// a pattern that finds none is a usage error naming it. Throws UsageError.
using PatternExpansion = std::function<std::vector<std::string>(const std::string& pattern)>;
Options ParseOptions(const std::vector<CommandLineArgument>& arguments,
                     const PatternExpansion& expand);

// The --help text.
std::string UsageText();

// The short reminder of the command line shown after a usage error.
std::string UsageReminder();

// The --version text.
std::string VersionText();

// A 32-bit signed decimal integer with an optional sign, nothing else.
std::optional<std::int32_t> ParseInt32(const std::string& text);

}  // namespace i2v::cli
