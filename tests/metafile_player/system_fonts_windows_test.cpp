// Where metafile text finds its faces on Windows: besides the system's
// folder and the faces the program brings, the faces a user installed for
// themselves alone (%LOCALAPPDATA%\Microsoft\Windows\Fonts), which the
// offscreen platform of the batch converter would not see by itself.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "metafile_player/metafile_player.h"
#include "metafile_player/system_fonts.h"

namespace i2v {
namespace {

TEST(SystemFontsTest, TheUsersOwnFacesAreAddedOnTheOffscreenPlatform) {
  PrepareTextDrawing();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  wchar_t* local = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  const QString folder =
      QString::fromWCharArray(local) + QStringLiteral("/Microsoft/Windows/Fonts");
  CoTaskMemFree(local);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString face = folder + QStringLiteral("/i2v-user-face-test.ttf");
  {
    QFile file(face);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not read here");
  }
  const QStringList files = metafile::FontFilesToAdd();
  QFile::remove(face);
  bool found = false;
  for (const QString& file : files) found = found || QDir::cleanPath(file) == QDir::cleanPath(face);
  EXPECT_TRUE(found) << files.join(u'\n').toStdString();
}

}  // namespace
}  // namespace i2v
