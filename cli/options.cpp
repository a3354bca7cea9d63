#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/codepage.h"
#include "app/defaults.h"

namespace i2v::cli {

namespace {

std::string CharacterName(char32_t c) {
  char name[16];
  (void)std::snprintf(name, sizeof name, "U+%04" PRIX32, static_cast<std::uint32_t>(c));
  return name;
}

std::string ToCodePage(const std::string& option, const std::string& utf8) {
  char32_t bad = 0;
  std::optional<std::string> bytes = Utf8ToCp1251(utf8, &bad);
  if (bytes) return *std::move(bytes);
  if (bad == U'\uFFFD') throw UsageError(option + ": the text is not valid UTF-8");
  throw UsageError(option + ": the character " + CharacterName(bad) +
                   " cannot be written in Windows-1251");
}

std::int32_t ToInteger(const std::string& option, const std::string& text) {
  std::optional<std::int32_t> value = ParseInt32(text);
  if (!value) throw UsageError(option + ": '" + text + "' is not a 32-bit integer");
  return *value;
}

// Decimal digits only, at most 2^63.
std::optional<std::uint64_t> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > std::uint64_t{1} << 63) return std::nullopt;
  return value;
}

// The value of the choices `option` names by `value`; a usage error that
// lists the names otherwise.
template <typename Value>
Value OneOf(const std::string& option, const std::string& value,
            std::initializer_list<std::pair<const char*, Value>> choices) {
  std::string names;
  for (const auto& [name, chosen] : choices) {
    if (value == name) return chosen;
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  throw UsageError(option + ": '" + value + "' is none of " + names);
}

// The cell shape's height to width: a plain decimal number (digits, at most
// one point) from 0.1 to 10.

std::optional<double> ParseCellRatio(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(value >= 0.1 && value <= 10)) return std::nullopt;
  return value;
}

// The extensions --format takes, in the format list's order.
std::string FormatNames() {
  std::string names;
  for (const PictureFormat& format : PictureFormats) {
    names += (names.empty() ? "" : ", ") + std::string(format.extension);
  }
  return names;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(const std::string& text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

namespace {

// What parsing keeps besides the options themselves.
struct ParseState {
  bool cellSizeGiven = false;
};

// One option of the command line: its names, the name of its value in
// --help (none: it takes no value), its help text (lines after the first
// are indented under it; empty: the option shares the line of the one
// before it), and what it does with its value.
struct OptionEntry {
  std::vector<const char*> names;
  const char* value;
  std::string help;
  std::function<void(Options&, ParseState&, const std::string& name, const std::string& value)>
      apply;
};

const std::vector<OptionEntry>& OptionTable() {
  // clang-format off
  static const std::vector<OptionEntry> table = {
      {{"-o", "--output"}, "FILE", "result text (default: standard output)",
       [](Options& o, ParseState&, const std::string&, const std::string& v) { o.output = v; }},
      {{"--preview"}, "FILE", "also write the preview as a BMP file",
       [](Options& o, ParseState&, const std::string&, const std::string& v) { o.preview = v; }},
      {{"--show"}, nullptr,
       "show the preview on standard output as coloured\n"
       "terminal cells; the text then goes only to -o FILE",
       [](Options& o, ParseState&, const std::string&, const std::string&) { o.show = true; }},
      {{"--output-dir"}, "DIR",
       "write each picture's text to DIR/NAME.txt, NAME being\n"
       "its file name without folder and last extension",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         if (v.empty()) throw UsageError(n + ": the folder name is empty");
         o.outputDir = v;
       }},
      {{"--preview-dir"}, "DIR", "also write each picture's preview to DIR/NAME.bmp",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         if (v.empty()) throw UsageError(n + ": the folder name is empty");
         o.previewDir = v;
       }},
      {{"--format"}, "FORMAT",
       "the reader for the picture on standard input, named\n"
       "\"-\", by its extension (bmp, png, jpg, gif, ...);\n"
       "default: the one its first bytes show",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         // The names of the extensions, in any case, as a file's name would give them.
         const PictureFormat* format = FindFormat(v);
         if (format == nullptr) throw UsageError(n + ": '" + v + "' is none of " + FormatNames());
         o.format = format->kind;
       }},
      {{"--cell-width"}, "N", "default " + std::to_string(defaults::kCellWidth),
       [](Options& o, ParseState& state, const std::string& n, const std::string& v) {
         o.cellWidth = ToInteger(n, v);
         state.cellSizeGiven = true;
       }},
      {{"--cell-height"}, "N", "default " + std::to_string(defaults::kCellHeight),
       [](Options& o, ParseState& state, const std::string& n, const std::string& v) {
         o.cellHeight = ToInteger(n, v);
         state.cellSizeGiven = true;
       }},
      {{"--columns"}, "N",
       "cells across: the cell width is the picture's width\n"
       "divided by N (at least 1)",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         const std::optional<std::int32_t> columns = ParseInt32(v);
         if (!columns || *columns < 1) {
           throw UsageError(n + ": '" + v + "' is not a whole number from 1 to 2147483647");
         }
         o.columns = columns;
       }},
      {{"--cell-ratio"}, "R",
       "with --columns: the cell height is the cell width\n"
       "times R, rounded (default 1.5, as 12 by 8)",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         o.cellRatio = ParseCellRatio(v);
         if (!o.cellRatio) {
           throw UsageError(n + ": '" + v + "' is not a decimal number from 0.1 to 10");
         }
       }},
      {{"--mode"}, "summing|selection|perceptual", "default selection",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         o.mode = OneOf<SamplingMode>(n, v, {{"summing", SamplingMode::Summing},
                                             {"selection", SamplingMode::Selection},
                                             {"perceptual", SamplingMode::Perceptual}});
       }},
      {{"--dither"}, "ordered|none|diffusion", "perceptual mode only; default ordered",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         o.mixing = OneOf<ColourMixing>(n, v, {{"ordered", ColourMixing::Ordered},
                                               {"none", ColourMixing::None},
                                               {"diffusion", ColourMixing::Diffusion}});
       }},
      {{"--glyph-offset"}, "N", "turns glyph matching on, with that offset",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         o.glyphOffset = ToInteger(n, v);
       }},
      {{"--max-pixels"}, "N",
       "refuse pictures of more pixels (default " +
           std::to_string(PictureLimits{}.maxPixels) + ")",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         const std::optional<std::uint64_t> count = ParseCount(v);
         if (!count || *count == 0) {
           throw UsageError(n + ": '" + v + "' is not a whole number from 1 to 2^63");
         }
         o.limits.maxPixels = *count;
       }},
      {{"--line"}, "TEXT", "line template      default: the window's default",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         o.lineTemplate = ToCodePage(n, v);
       }},
      {{"--row-end"}, "TEXT", "row-end line       default: the window's default",
       [](Options& o, ParseState&, const std::string& n, const std::string& v) {
         o.lineBreakText = ToCodePage(n, v);
       }},
      {{"--template"}, "FILE",
       "location template file, cut into lines at CR LF, LF\n"
       "or CR; default: the window's eight-line template",
       [](Options& o, ParseState&, const std::string&, const std::string& v) {
         o.templateFile = v;
       }},
      {{"-h", "--help"}, nullptr, "print this text, or the version",
       [](Options& o, ParseState&, const std::string&, const std::string&) { o.help = true; }},
      {{"--version"}, nullptr, "",
       [](Options& o, ParseState&, const std::string&, const std::string&) { o.version = true; }},
  };
  // clang-format on
  return table;
}

const OptionEntry* FindOption(const std::string& name) {
  for (const OptionEntry& entry : OptionTable()) {
    for (const char* n : entry.names) {
      if (name == n) return &entry;
    }
  }
  return nullptr;
}

// The option lines of --help, from the table.
std::string OptionLines() {
  constexpr std::size_t kHelpColumn = 25;
  const std::vector<OptionEntry>& table = OptionTable();
  std::string lines;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].help.empty()) continue;  // on the line of the option before
    std::string head = "  ";
    for (std::size_t j = i; j < table.size() && (j == i || table[j].help.empty()); ++j) {
      for (const char* name : table[j].names) {
        head += (head.size() > 2 ? ", " : "") + std::string(name);
      }
      if (table[j].value != nullptr) head += std::string(" ") + table[j].value;
    }
    std::string help = table[i].help;
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; ++at) {
      help.insert(at + 1, kHelpColumn, ' ');
    }
    lines += head;
    if (head.size() + 1 >= kHelpColumn) {
      lines += '\n';
      lines.append(kHelpColumn, ' ');
    } else {
      lines.append(kHelpColumn - head.size(), ' ');
    }
    lines += help;
    lines += '\n';
  }
  return lines;
}

}  // namespace

Options ParseOptions(const std::vector<CommandLineArgument>& arguments,
                     const PatternExpansion& expand) {
  Options options;
  options.cellWidth = defaults::kCellWidth;
  options.cellHeight = defaults::kCellHeight;
  options.lineTemplate = defaults::kLineTemplate;
  options.lineBreakText = defaults::kLineBreakText;

  ParseState state;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i].text;
    if (arguments[i].pattern && (optionsEnded || argument[0] != '-')) {
      std::vector<std::string> found = expand(argument);
      if (found.empty()) throw UsageError("no file matches '" + argument + "'");
      options.pictures.insert(options.pictures.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
      continue;
    }
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      options.pictures.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionEntry* entry = FindOption(argument);
    if (entry == nullptr) throw UsageError("unknown option '" + argument + "'");
    if (entry->value == nullptr) {
      entry->apply(options, state, argument, std::string());
      continue;
    }
    if (i + 1 == arguments.size()) throw UsageError(argument + ": a value must follow");
    entry->apply(options, state, argument, arguments[++i].text);
  }
  if (options.help || options.version) return options;

  if (options.mixing && options.mode != SamplingMode::Perceptual) {
    throw UsageError("--dither is only for --mode perceptual");
  }
  if (options.cellRatio && !options.columns) {
    throw UsageError("--cell-ratio is only for --columns");
  }
  if (options.columns && state.cellSizeGiven) {
    throw UsageError("--columns sets the cell size; it cannot be given with --cell-width or "
                     "--cell-height");
  }

  const std::vector<std::string>& pictures = options.pictures;
  if (pictures.empty()) throw UsageError("no picture file given");
  const bool fromStandardInput = std::find(pictures.begin(), pictures.end(), "-") != pictures.end();
  if (fromStandardInput && pictures.size() > 1) {
    throw UsageError("standard input ('-') must be the only picture");
  }
  if (!fromStandardInput && options.format) {
    throw UsageError("--format is only for standard input ('-'); a picture file's extension "
                     "chooses its reader");
  }
  if (options.output && options.outputDir) {
    throw UsageError("-o/--output and --output-dir cannot be given together");
  }
  if (options.preview && options.previewDir) {
    throw UsageError("--preview and --preview-dir cannot be given together");
  }
  if (options.show && pictures.size() > 1) {
    throw UsageError("--show takes a single picture");
  }
  if (pictures.size() > 1) {
    if (options.output) {
      throw UsageError("-o/--output takes a single picture; use --output-dir for several");
    }
    if (options.preview) {
      throw UsageError("--preview takes a single picture; use --preview-dir for several");
    }
    if (!options.outputDir) {
      throw UsageError(std::to_string(pictures.size()) + " pictures given; several pictures need "
                                                         "--output-dir");
    }
  }
  // Standard input has no file name to name the output files after.
  if (fromStandardInput && options.outputDir) {
    throw UsageError("--output-dir needs a picture file's name; use -o with standard input");
  }
  if (fromStandardInput && options.previewDir) {
    throw UsageError(
        "--preview-dir needs a picture file's name; use --preview with standard input");
  }
  return options;
}

std::string UsageText() {
  return "Usage: image2varnok-cli [options] PICTURE\n"
         "  or:  image2varnok-cli [options] --output-dir DIR PICTURE...\n"
         "  or:  image2varnok-cli [options] - < PICTURE\n"
         "Converts pictures (bmp, png, ico, jpg, gif, webp, emf, wmf) into script text,\n"
         "as the window's Convert does. The text is written in Windows-1251 with\n"
         "CR LF after every line; on a terminal it is shown in UTF-8 instead.\n"
         "\n" +
         OptionLines() +
         "\n"
         "Several pictures need --output-dir; -o and --preview take a single picture.\n"
         "With --output-dir, pictures are converted side by side; one that fails is\n"
         "reported as \"PICTURE: message\" and writes no file, and the others go on.\n"
         "An option's value is the next argument as it is, even when empty or starting\n"
         "with \"-\". TEXT is UTF-8. Use -- before a picture whose name starts with \"-\".\n"
         "On Windows the program expands * and ? in picture names outside quotes itself\n"
         "(sorted by name); a pattern that matches no file is an error.\n"
         "Exit status: 0 done, 1 the conversion or a file failed, 2 a usage error.\n";
}

std::string UsageReminder() {
  return "Usage: image2varnok-cli [options] PICTURE...\n"
         "Try 'image2varnok-cli --help' for more information.\n";
}

std::string VersionText() { return "image2varnok-cli " I2V_VERSION "\n"; }

}  // namespace i2v::cli
