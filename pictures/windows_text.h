// UTF-8 to and from the UTF-16 of Windows' wide API: paths, console text and
// system messages. Built only for Windows.
#pragma once

#include <string>
#include <string_view>

namespace i2v {

// The UTF-16 form of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// The UTF-8 form of UTF-16 text; unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace i2v
