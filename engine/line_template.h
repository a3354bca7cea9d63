// A line template read once into literal runs and directives, then applied to
// any number of argument lists. FormatLine and BuildCodeLines both go through
// it, so a run's lines and errors are exactly FormatLine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace i2v {

// The argument list of one line: [code] or [code, glyph].
struct LineArguments {
  std::int32_t code = 0;
  bool hasGlyph = false;
  unsigned char glyph = 0;
};

class CompiledLineTemplate {
 public:
  explicit CompiledLineTemplate(std::string_view lineTemplate);

  // Applies the directives to `arguments` and gives the exact byte length of
  // the line, or throws LineFormatError for the first faulty directive.
  // Keeps what it worked out for the next Write.
  std::uint64_t Measure(const LineArguments& arguments);

  // Writes the line that the last successful Measure sized to `out`, which
  // has room for that many bytes.
  void Write(char* out) const;

  // Measure and Write into a new string; OutOfMemoryError when the line is
  // larger than one buffer may be.
  std::string Format(const LineArguments& arguments);

 private:
  // A number in a directive: written digits, or "*" (taken from the arguments).
  struct Number {
    std::uint32_t value = 0;
    bool fromArgument = false;
  };

  struct Directive {
    std::size_t textBegin = 0;   // the "%" in the template
    std::size_t textLength = 0;  // up to and including the type character
    std::size_t firstIndex = 0;  // into indexes_
    std::size_t indexCount = 0;
    Number width;
    Number precision;
    bool hasPrecision = false;
    bool leftJustified = false;
    bool numberTooLarge = false;  // a digit run above 4294967295
    char type = 0;                // lower case for ASCII letters
  };

  struct Op {
    bool isDirective = false;
    std::size_t begin = 0;   // literal: into literals_; directive: into directives_
    std::size_t length = 0;  // literal only
  };

  // What Measure worked out for one directive: its text and field width.
  struct Field {
    char text[24];
    std::uint32_t textLength = 0;
    std::uint64_t width = 0;  // bytes of the whole field, text included
    bool leftJustified = false;
  };

  void Parse();
  [[noreturn]] void Fail(const char* message, const Directive& directive) const;

  std::string template_;
  std::string literals_;
  std::vector<Op> ops_;
  std::vector<Directive> directives_;
  std::vector<Number> indexes_;
  std::vector<Field> fields_;
};

}  // namespace i2v
