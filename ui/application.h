// The application object's part of start-up: its title and its icon.
#pragma once

#include <QIcon>
#include <QString>

#include "pictures/picture.h"

namespace i2v {

// The executable's file name without its folder, cut before its first ".",
// its first character unchanged and every following letter in lower case:
// "C:\Tools\PictureTool.Win.EXE" gives "Picturetool".
QString ApplicationTitleFromExecutable(const QString& path);

// The title the error box shows as its caption and the task bar shows for
// the program. Empty until set.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// MAINICON: the program's 32 x 32, 16-colour icon, built into the program.
QIcon MainIcon();

// Installs Qt's Russian translations of its own texts (Debian's
// qt6-translations-l10n), once; false when they cannot be loaded, and then
// Qt's texts stay English.
bool LoadQtTranslations();

// Sets the title from the running executable's name and the icon MAINICON
// on the application object, loads Qt's Russian translations and keeps Qt
// from reading or writing settings files. Call once, after QApplication
// exists.
void SetUpApplication();

// How the window reads pictures: the default size limit, metafiles drawn
// by the player.
ReadOptions PictureReadOptions();

}  // namespace i2v
