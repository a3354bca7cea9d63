#include "metafile_player/system_fonts.h"

namespace i2v::metafile {

// fontconfig knows the system's faces, and the stand-ins come with the
// system's packages (DejaVu, Symbola).
void PointOffscreenFontsAtSystem() {}

void AddShippedFonts() {}

QStringList FontFilesToAdd() { return {}; }

// Linux systems rarely hold the Windows symbol fonts, and where one does
// (a fonts package from elsewhere) its faces differ from Windows' own; every
// code is drawn as the character it stands for, the same on every machine.
bool SystemDrawsSymbolFont(const QString&) { return false; }

}  // namespace i2v::metafile
