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

// Where a path reaches the length at which the 260-character limit of
// Windows' file functions bites, less the 12 characters a temporary name
// adds beside a file.
inline constexpr std::size_t kLongPathFrom = 248;

// A UTF-8 path as Windows' file functions take it at any length: unchanged
// while its full form is shorter than kLongPathFrom; from there on the full
// form (GetFullPathNameW: made absolute, "." and ".." resolved, '/' turned
// into '\') as an extended-length path, which the limit does not hold
// where long paths are not switched on.
std::wstring WidePath(std::string_view path);

// The extended-length form of a full path: "C:\x" becomes "\\?\C:\x",
// the share "\\server\x" becomes "\\?\UNC\server\x"; a path already in
// that form or a device path ("\\.\") stays as it is.
std::wstring ExtendedLengthPath(std::wstring_view fullPath);

// The ordinary form of a path the system gave in extended length (as
// GetFinalPathNameByHandleW does), for messages and for further joining.
std::wstring OrdinaryPath(std::wstring_view path);

}  // namespace i2v
