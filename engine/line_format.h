// The line template language: "%%" and "%" [index ":"] ["-"] [width] ["." precision] type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace i2v {

// The line for one cell: arguments [code]. Throws LineFormatError.
std::string FormatLine(std::string_view lineTemplate, std::int32_t code);
// The line for one cell with its glyph: arguments [code, glyph]. Throws LineFormatError.
std::string FormatLine(std::string_view lineTemplate, std::int32_t code, unsigned char glyph);

}  // namespace i2v
