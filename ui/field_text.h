// Text of the window's fields as 8-bit Windows-1251 bytes.
//
// The fields show Unicode (Qt), but what they hold, and what a conversion
// reads and Save result writes, is bytes of the 8-bit code page. So every
// character that enters a field is reduced to what the code page can hold
// ("?" for the rest), and bytes put into a field come back unchanged.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace i2v {

// One-line fields (edits, spin edits): every byte becomes its own character,
// byte 0x98 included (U+0098), control characters too.
QString OneLineTextFromBytes(std::string_view bytes);
std::string OneLineTextToBytes(const QString& text);

// Replaces every character the code page cannot hold by "?".
QString KeepToCodePage(const QString& text);

// Multi-line fields (memos). A line break of the field is CR LF in bytes. A
// CR or LF byte that is not part of a CR LF pair is held as a character of
// its own (kLoneCr, kLoneLf: private-use characters the code page cannot
// produce, so nothing typed or pasted turns into them), shown as a box and
// read back as the byte it was. Every other byte, NUL included, is its own
// character.
inline constexpr char16_t kLoneCr = 0xE00D;
inline constexpr char16_t kLoneLf = 0xE00A;

// The memo's lines for the bytes, joined by "\n" (QPlainTextEdit's line break
// on input).
QString MemoTextFromBytes(std::string_view bytes);
// Bytes of one line's raw text (no line breaks inside).
std::string MemoLineToBytes(const QString& line);

// Typed or pasted text for a memo: line breaks ("\r\n", "\r", "\n", U+2028,
// U+2029) become "\n", characters outside the code page "?".
QString KeepToCodePageMultiLine(const QString& text);

}  // namespace i2v
