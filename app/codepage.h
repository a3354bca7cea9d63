// Windows-1251, the 8-bit code page of the program's texts, and Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace i2v {

// The character a byte stands for. Byte 0x98 has no character in the code
// page; it maps to U+0098 so that every byte survives a trip through Unicode.
char32_t Cp1251ToUnicode(unsigned char byte);

// The byte for a character, or nothing when the code page cannot hold it.
std::optional<unsigned char> UnicodeToCp1251(char32_t c);

std::string Cp1251ToUtf8(std::string_view bytes);

// Nothing when the text is not valid UTF-8 or holds a character the code
// page cannot hold; `bad` then gets that character (U+FFFD for bad UTF-8).
std::optional<std::string> Utf8ToCp1251(std::string_view utf8, char32_t* bad = nullptr);

}  // namespace i2v
