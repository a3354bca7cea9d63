#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QThread>

#include "metafile_player/system_fonts.h"

namespace i2v::metafile {

void PointOffscreenFontsAtSystem() {
  // The offscreen platform reads the faces of one folder (FreeType); the
  // system's are those the window program sees.
  if (qEnvironmentVariableIsSet("QT_QPA_FONTDIR")) return;
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const QString fonts = QString::fromWCharArray(windows, static_cast<int>(length)) + QStringLiteral("\\Fonts");
  qputenv("QT_QPA_FONTDIR", fonts.toUtf8());
}

void AddShippedFonts() {
  // Qt's font list takes new faces on its own thread only; a drawing on a
  // worker finds them there once the program has prepared text drawing.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  // DejaVu and Symbola travel in the program's "fonts" folder, for systems
  // without the symbol fonts or a face the stand-ins need.
  static const bool added = [] {
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
      QFontDatabase::addApplicationFont(folder.filePath(name));
    }
    return true;
  }();
  (void)added;
}

bool SystemDrawsSymbolFont(const QString& face) { return QFontDatabase::hasFamily(face); }

}  // namespace i2v::metafile
