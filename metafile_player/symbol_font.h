// Text in the Symbol font: its codes are not Latin letters but Greek letters
// and mathematical signs, which other fonts hold at their Unicode places.
#pragma once

#include <QString>
#include <QStringList>

namespace i2v::metafile {

// Whether a font face is the Symbol font (the name in any letter case).
bool IsSymbolFace(const QString& face);

// The Unicode characters that Symbol font codes stand for. A code comes as
// a byte (0x20-0xFF) or in the private-use range that symbol fonts map
// their codes to (U+F020-U+F0FF); codes without a character stay as they are.
QString SymbolFontText(const QString& text);

// The font families that hold those characters, in the order to try them.
QStringList SymbolFontStandIns();

}  // namespace i2v::metafile
