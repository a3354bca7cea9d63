// Where metafile text finds its faces on each system. One file per system
// implements it (system_fonts_linux.cpp, system_fonts_windows.cpp).
#pragma once

#include <QString>
#include <QStringList>

namespace i2v::metafile {

// Before a program without a window makes its offscreen application: points
// that platform's font list at the system's faces, unless the environment
// already names a folder (QT_QPA_FONTDIR).
void PointOffscreenFontsAtSystem();

// Once the application is there, on its main thread (elsewhere this does
// nothing): adds the faces shipped with the program (the stand-ins for
// missing symbol fonts), where the program brings its own, and on the
// offscreen platform the faces the user installed for themselves alone.
void AddShippedFonts();

// The font files AddShippedFonts adds to Qt's list, in that order.
QStringList FontFilesToAdd();

// Whether the system holds the symbol font `face` itself, so that its codes
// are drawn in it as they are rather than as the characters they stand for.
bool SystemDrawsSymbolFont(const QString& face);

}  // namespace i2v::metafile
