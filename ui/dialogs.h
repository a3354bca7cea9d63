// The window's three file dialogs: the system's own where the program shows
// it (Windows, system_file_dialog.h), else Qt's own file dialog, which also
// shows a preview of the selected picture.
//
// A filter is given as the class library spells it: entries of text and
// pattern, everything joined by "|"; several patterns in one entry are joined
// by ";". The dialog shows each entry's text as it stands. FilterIndex counts
// entries from 1. Each dialog keeps the file name and the filter entry chosen
// last and opens with them again.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace i2v {

class TFileDialog {
 public:
  virtual ~TFileDialog() = default;

  QString Filter;
  int FilterIndex = 1;
  QString FileName;

  // Shows the dialog modally. True when the user chose a file: FileName and
  // FilterIndex then hold the choice. False on cancel, changing nothing.
  bool Execute(QWidget* parent);

  // The filter as Qt's name filters, one per entry: the entry's text, then
  // its patterns in parentheses for Qt to read (the dialog hides them).
  static QStringList NameFilters(const QString& filter);

  // The seam for tests: while set, the hook is called with each dialog once
  // it is on the screen and its modal loop runs; the hook plays the user
  // (types a name and accepts, or rejects). Empty: people use the dialogs.
  using ShownHook = std::function<void(QFileDialog& dialog)>;
  static void SetShownHook(ShownHook hook);

 protected:
  TFileDialog(bool save, bool picturePreview) : save_(save), picturePreview_(picturePreview) {}

 private:
  bool save_;
  bool picturePreview_;
};

// Open: the chosen file need not exist. A preview shows the selected picture
// as Open picture would load it.
class TOpenPictureDialog : public TFileDialog {
 public:
  TOpenPictureDialog() : TFileDialog(false, true) {}
};

// Save: an existing file is replaced without a question; no extension is
// added to a name typed without one.
class TSavePictureDialog : public TFileDialog {
 public:
  TSavePictureDialog() : TFileDialog(true, true) {}
};

class TSaveDialog : public TFileDialog {
 public:
  TSaveDialog() : TFileDialog(true, false) {}
};

// Qt's file dialog keeps its history and last folder in the user's settings
// ("QtProject.conf" on Linux) and writes them whenever a dialog closes. The program
// keeps nothing between runs and writes no file but the user's: this points
// Qt's settings at a place where nothing can be read or created. Call once
// at start-up, before any dialog.
void KeepNoSettings();

}  // namespace i2v
