#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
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
  const QString fonts =
      QString::fromWCharArray(windows, static_cast<int>(length)) + QStringLiteral("\\Fonts");
  qputenv("QT_QPA_FONTDIR", fonts.toUtf8());
}

namespace {

// Where Windows puts the faces a user installs for themselves alone (no
// administrator rights needed): %LOCALAPPDATA%\Microsoft\Windows\Fonts.
QString UserFontFolder() {
  wchar_t* local = nullptr;
  QString folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    folder = QString::fromWCharArray(local) + QStringLiteral("\\Microsoft\\Windows\\Fonts");
  }
  CoTaskMemFree(local);
  return folder;
}

QStringList FontFilesIn(const QString& folder, const QStringList& patterns) {
  QStringList files;
  if (folder.isEmpty()) return files;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name))
    files << dir.filePath(name);
  return files;
}

}  // namespace

QStringList FontFilesToAdd() {
  // DejaVu and Symbola travel in the program's "fonts" folder, for systems
  // without the symbol fonts or a face the stand-ins need.
  QStringList files = FontFilesIn(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"),
                                  {QStringLiteral("*.ttf")});
  // The offscreen platform reads the system's folder alone; the window's
  // platform asks Windows, which knows the user's own faces too.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    files << FontFilesIn(UserFontFolder(), {QStringLiteral("*.ttf"), QStringLiteral("*.ttc"),
                                            QStringLiteral("*.otf")});
  }
  return files;
}

void AddShippedFonts() {
  // Qt's font list takes new faces on its own thread only; a drawing on a
  // worker finds them there once the program has prepared text drawing.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  static const bool added = [] {
    for (const QString& file : FontFilesToAdd()) QFontDatabase::addApplicationFont(file);
    return true;
  }();
  (void)added;
}

bool SystemDrawsSymbolFont(const QString& face) { return QFontDatabase::hasFamily(face); }

}  // namespace i2v::metafile
