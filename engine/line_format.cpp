/*
 * Turns a line template and a cell's code, with or without a glyph, into the bytes of one line.
 * The template is parsed once into a list of literal runs and directives; each line then takes two
 * passes over that list. Measure resolves the directives against the arguments, keeps the finished
 * text of each in fields_ and returns the exact length; Write copies literals and fields into a
 * buffer of that length. Measure must therefore succeed before each Write, and the two share state
 * that the next Measure overwrites.
 */
#include "engine/line_format.h"

#include <algorithm>
#include <cstring>

#include "engine/errors.h"
#include "engine/line_template.h"
#include "engine/memory.h"
#include "engine/messages.h"

namespace i2v {
namespace {

// The longest directive text an error message quotes; in a single-byte code
// page these are 31 characters.
constexpr std::size_t kQuotedBytes = 31;
// Precisions from 1 to 16 pad with zeros; 0 and anything larger do not.
constexpr std::uint32_t kLargestPaddingPrecision = 16;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Digits come out lowest first and are then reversed. The do-while makes 0 give "0", and ten
// digits hold the largest value, 4294967295. No terminator is written; the caller uses the count.
std::uint32_t WriteDecimal(std::uint32_t value, char* out) {
  char digits[10];
  std::uint32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

std::uint32_t WriteHex(std::uint32_t value, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  std::uint32_t n = 0;
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

CompiledLineTemplate::CompiledLineTemplate(std::string_view lineTemplate)
    : template_(lineTemplate) {
  Parse();
  // One field per directive, so an op's begin indexes both lists.
  fields_.resize(directives_.size());
}

void CompiledLineTemplate::Parse() {
  const std::string_view t = template_;
  const std::size_t n = t.size();
  auto addLiteral = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    // Adjoining literals merge into one op: "a%%b" becomes a single run of 3 bytes.
    if (!ops_.empty() && !ops_.back().isDirective) {
      ops_.back().length += bytes.size();
    } else {
      ops_.push_back({false, literals_.size(), bytes.size()});
    }
    literals_.append(bytes);
  };

  std::size_t i = 0;
  while (i < n) {
    if (t[i] != '%') {
      const std::size_t next = std::min(t.find('%', i), n);
      addLiteral(t.substr(i, next - i));
      i = next;
      continue;
    }
    if (i + 1 < n && t[i + 1] == '%') {
      addLiteral("%");
      i += 2;
      continue;
    }
    Directive d;
    d.textBegin = i;
    d.firstIndex = indexes_.size();
    std::size_t j = i + 1;
    // Reads "*" or a digit run (empty reads 0); a run above 32 bits marks the
    // directive as faulty but is read to its end like any other.
    auto readNumber = [&]() {
      Number number;
      if (j < n && t[j] == '*') {
        number.fromArgument = true;
        ++j;
        return number;
      }
      std::uint64_t value = 0;
      while (j < n && t[j] >= '0' && t[j] <= '9') {
        value = value * 10 + static_cast<unsigned>(t[j] - '0');
        if (value > 0xFFFFFFFFu) {
          d.numberTooLarge = true;
          // Holding the value at the 32-bit limit keeps the next multiplication by 10 within 64
          // bits, however long the digit run is.
          value = 0xFFFFFFFFu;
        }
        ++j;
      }
      number.value = static_cast<std::uint32_t>(value);
      return number;
    };
    Number number;
    // A number is known to be an index only once a ':' follows it; otherwise it is the width. In
    // "%1:-8d" the first round stores index 1 and the second reads '-' and width 8. The flag is
    // reset each round, so a '-' before an index has no effect.
    for (;;) {
      d.leftJustified = false;
      if (j < n && t[j] == '-') {
        d.leftJustified = true;
        ++j;
      }
      number = readNumber();
      if (j < n && t[j] == ':') {
        indexes_.push_back(number);
        ++d.indexCount;
        ++j;
        continue;
      }
      break;
    }
    d.width = number;
    if (j < n && t[j] == '.') {
      ++j;
      d.hasPrecision = true;
      d.precision = readNumber();
    }
    // A directive the template ends inside produces nothing, and the line
    // ends with the template.
    if (j >= n) {
      indexes_.resize(d.firstIndex);
      return;
    }
    // The type is not checked here: an unknown one, like a number too large, fails in Measure,
    // when a line is made.
    d.type = LowerAscii(t[j]);
    d.textLength = j + 1 - i;
    ops_.push_back({true, directives_.size(), 0});
    directives_.push_back(d);
    i = j + 1;
  }
}

// The message must contain "%s", which the quoted directive replaces; without it the replace would
// throw std::out_of_range instead.
void CompiledLineTemplate::Fail(const char* message, const Directive& directive) const {
  const std::string_view quote = std::string_view(template_).substr(
      directive.textBegin, std::min(directive.textLength, kQuotedBytes));
  std::string text = message;
  const std::size_t at = text.find("%s");
  text.replace(at, 2, quote);
  throw LineFormatError(text);
}

// Position 0 is the code and position 1 the glyph. With code 5 and a glyph, "%*s" takes the code
// as width 5, then writes the glyph after four spaces.
std::uint64_t CompiledLineTemplate::Measure(const LineArguments& arguments) {
  const std::uint64_t argumentCount = arguments.hasGlyph ? 2 : 1;
  std::uint64_t position = 0;
  // "*" takes the argument at the position and moves past it; with no
  // argument left it reads 0 and the position stays.
  auto resolve = [&](const Number& number) -> std::uint32_t {
    if (!number.fromArgument) return number.value;
    if (position >= argumentCount) return 0;
    const std::uint32_t value = position == 0 ? static_cast<std::uint32_t>(arguments.code) : 0;
    ++position;
    return value;
  };

  std::uint64_t length = 0;
  for (const Op& op : ops_) {
    if (!op.isDirective) {
      length += op.length;
      continue;
    }
    const Directive& d = directives_[op.begin];
    if (d.numberTooLarge) Fail(messages::kInvalidDirective, d);
    // Indexes, width and precision are resolved in this order because each "*" moves the position
    // the next one reads. An index can also go back: for code 255, "%d %0:x" gives "255 FF".
    for (std::size_t k = 0; k < d.indexCount; ++k) position = resolve(indexes_[d.firstIndex + k]);
    const std::uint32_t width = resolve(d.width);
    const std::uint32_t precision = d.hasPrecision ? resolve(d.precision) : 0;
    if (position >= argumentCount) Fail(messages::kNoArgument, d);

    Field& field = fields_[op.begin];
    if (position == 0) {
      const auto value = static_cast<std::uint32_t>(arguments.code);
      char digits[10];
      std::uint32_t digitCount = 0;
      bool negative = false;
      // clang-format off
      switch (d.type) {
        case 'd':
          negative = arguments.code < 0;
          // Negating as unsigned is defined even for -2147483648, whose magnitude does not fit a
          // signed 32-bit integer.
          digitCount = WriteDecimal(negative ? 0u - value : value, digits);
          break;
        case 'u':
          digitCount = WriteDecimal(value, digits);
          break;
        case 'x':
          digitCount = WriteHex(value, digits);
          break;
        default:
          Fail(messages::kInvalidDirective, d);
      }
      // clang-format on
      std::uint32_t zeros = 0;
      // Zeros go between sign and digits: -42 with precision 6 becomes "-000042". The text is at
      // most 17 bytes, a sign and 16 digits.
      if (precision <= kLargestPaddingPrecision && precision > digitCount) {
        zeros = precision - digitCount;
      }
      char* out = field.text;
      if (negative) *out++ = '-';
      std::memset(out, '0', zeros);
      std::memcpy(out + zeros, digits, digitCount);
      field.textLength = (negative ? 1 : 0) + zeros + digitCount;
    } else {
      if (d.type != 's') Fail(messages::kInvalidDirective, d);
      field.text[0] = static_cast<char>(arguments.glyph);
      field.textLength = 1;
    }
    // A width only widens: 255 at width 2 keeps its three digits. The sum is 64-bit, as a single
    // width may be close to 4294967295.
    field.width = std::max<std::uint64_t>(width, field.textLength);
    field.leftJustified = d.leftJustified;
    length += field.width;
    ++position;
  }
  return length;
}

// The buffer must hold the length the last Measure returned; no terminator is added.
void CompiledLineTemplate::Write(char* out) const {
  for (const Op& op : ops_) {
    if (!op.isDirective) {
      std::memcpy(out, literals_.data() + op.begin, op.length);
      out += op.length;
      continue;
    }
    const Field& field = fields_[op.begin];
    // Cannot wrap below zero, since Measure makes the width at least the text length.
    const std::uint64_t fill = field.width - field.textLength;
    if (field.leftJustified) {
      std::memcpy(out, field.text, field.textLength);
      std::memset(out + field.textLength, ' ', fill);
    } else {
      std::memset(out, ' ', fill);
      std::memcpy(out + fill, field.text, field.textLength);
    }
    out += field.width;
  }
}

std::string CompiledLineTemplate::Format(const LineArguments& arguments) {
  const std::uint64_t length = Measure(arguments);
  // Checked before the string is made, because a short directive such as "%4000000000d" is valid
  // and asks for gigabytes.
  CheckAllocation(length);
  std::string line(length, '\0');
  Write(line.data());
  return line;
}

// Parses the template on every call; for many lines, one CompiledLineTemplate saves that work. The
// glyph value 0 is never read, as a directive reaching position 1 fails first.
std::string FormatLine(std::string_view lineTemplate, std::int32_t code) {
  return CompiledLineTemplate(lineTemplate).Format({code, false, 0});
}

std::string FormatLine(std::string_view lineTemplate, std::int32_t code, unsigned char glyph) {
  return CompiledLineTemplate(lineTemplate).Format({code, true, glyph});
}

}  // namespace i2v
