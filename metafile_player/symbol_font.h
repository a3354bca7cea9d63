// Text in symbol fonts: their codes are not Latin letters but Greek letters,
// mathematical signs and dingbats, which other fonts hold at their Unicode
// places.
#pragma once

#include <QString>
#include <QStringList>

namespace i2v::metafile {

enum class SymbolFont { None, Symbol, Wingdings, Wingdings2, Wingdings3, Webdings };

// The symbol font a face name names (in any letter case), or None.
SymbolFont SymbolFontOf(const QString& face);

// The symbol font whose codes are drawn as the characters they stand for:
// SymbolFontOf(face), or None where the system holds that font itself and
// draws its codes as they are (system_fonts.h).
SymbolFont MappedSymbolFont(const QString& face);

// What each code of `codes` stands for in `font`, one string per code (a
// character beyond the first plane is two UTF-16 units). A code comes as a
// byte (0x20-0xFF) or in the private-use range that symbol fonts map their
// codes to (U+F020-U+F0FF); codes without a character, and every code of
// SymbolFont::None, stay as they are.
QStringList SymbolFontText(SymbolFont font, const QString& codes);

// The font families that hold those characters, in the order to try them.
QStringList SymbolFontStandIns(SymbolFont font);

}  // namespace i2v::metafile
