// The window's three file dialogs, over Qt's file dialog.
//
// A filter is given as the class library spells it: entries of description
// and pattern, everything joined by "|"; several patterns in one entry are
// joined by ";". FilterIndex counts entries from 1. Each dialog keeps the
// file name and the filter entry chosen last and opens with them again.
#pragma once

#include <QString>
#include <QStringList>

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

  // The filter as Qt's name filters, one per entry.
  static QStringList NameFilters(const QString& filter);

 protected:
  explicit TFileDialog(bool save) : save_(save) {}

 private:
  bool save_;
};

// Open: the chosen file need not exist.
class TOpenPictureDialog : public TFileDialog {
 public:
  TOpenPictureDialog() : TFileDialog(false) {}
};

// Save: an existing file is replaced without a question; no extension is
// added to a name typed without one.
class TSavePictureDialog : public TFileDialog {
 public:
  TSavePictureDialog() : TFileDialog(true) {}
};

class TSaveDialog : public TFileDialog {
 public:
  TSaveDialog() : TFileDialog(true) {}
};

}  // namespace i2v
