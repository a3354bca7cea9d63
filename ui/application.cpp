#include "ui/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>

#include "metafile_player/metafile_player.h"
#include "pictures/picture.h"
#include "ui/dialogs.h"

// The resource file is compiled into this static library; registering it by
// hand makes sure the linker keeps it.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace i2v {
namespace {

QString& StoredTitle() {
  static QString title;
  return title;
}

}  // namespace

QString ApplicationTitleFromExecutable(const QString& path) {
  // Both separators: the name may come from either kind of system.
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  QString name = path.mid(slash + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ApplicationTitle() { return StoredTitle(); }

void SetApplicationTitle(const QString& title) { StoredTitle() = title; }

QIcon MainIcon() {
  InitResources();
  return QIcon(QStringLiteral(":/MAINICON.ico"));
}

bool LoadQtTranslations() {
  // Every text of the window is Russian, so Qt's own texts are too (dialog
  // titles and buttons, the result view's menu, Qt's messages), whatever
  // the locale says.
  static QTranslator translator;
  if (!translator.isEmpty()) return true;
  if (!translator.load(QStringLiteral("qtbase_ru"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return QCoreApplication::installTranslator(&translator);
}

void SetUpApplication() {
  // argv[0] may be a link or a relative call; the file that runs is what
  // gives the program its name.
  QString executable = QCoreApplication::applicationFilePath();
  if (executable.isEmpty()) executable = QCoreApplication::arguments().value(0);
  SetApplicationTitle(ApplicationTitleFromExecutable(executable));
  // The title names the program towards the system (WM_CLASS on X11). The
  // display name is left alone: Qt would append it to every window caption.
  QCoreApplication::setApplicationName(ApplicationTitle());
  QApplication::setWindowIcon(MainIcon());
  LoadQtTranslations();
  KeepNoSettings();
  // Metafiles are drawn on a worker; what text drawing needs is made ready
  // here, on the main thread.
  PrepareTextDrawing();
}

ReadOptions PictureReadOptions() {
  // The window draws metafiles itself: it has Qt's GUI library already.
  return ReadOptions(PictureLimits{},
                     [](std::string_view bytes, Raster& into) { DrawMetafile(bytes, into); });
}

}  // namespace i2v
