// The defaults the window starts with; the batch converter uses the same.
// All texts are Windows-1251 bytes.
#pragma once

#include <string>
#include <vector>

namespace i2v::defaults {

inline constexpr char kLineTemplate[] = "txtcolor=%d; p(char(160));";
inline constexpr char kLineBreakText[] = "pln \"\"";
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 12;
inline constexpr int kGlyphOffset = 32;

// The location template; its fourth line is the marker the generated lines replace.
inline std::vector<std::string> LocationTemplateLines() {
  // clang-format off
  return {
    ":location",
    "if console==true then",
    "function char(i) return string.char(i) end;",
    "*",
    "else",
    // pln "ASCII графика не поддерживается HTML версией!"
    "pln \"ASCII \xE3""\xF0""\xE0""\xF4""\xE8""\xEA""\xE0"" \xED""\xE5"" \xEF""\xEE""\xE4""\xE4""\xE5""\xF0""\xE6""\xE8""\xE2""\xE0""\xE5""\xF2""\xF1""\xFF"" HTML \xE2""\xE5""\xF0""\xF1""\xE8""\xE5""\xE9""!\"",
    "end",
    "endl",
  };
  // clang-format on
}

}  // namespace i2v::defaults
