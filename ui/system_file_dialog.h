// The system's own file dialog, where the program shows it instead of Qt's:
// Windows' common item dialog on the Windows platform. One file per system
// (system_file_dialog_linux.cpp: none; system_file_dialog_windows.cpp).
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace i2v {

// What a file dialog is asked and answers: the filter as "text|patterns|..."
// entries, the entry chosen (from 1), the file name.
struct FileDialogChoice {
  QString filter;
  int filterIndex = 1;
  QString fileName;
};

// Shows the system's dialog for opening (`save` false) or saving, modally
// over `parent`'s window, with no overwrite question, no extension added,
// and no need for the chosen file to exist. Nothing when this system or
// platform has no dialog of its own to show (Qt's then serves); otherwise
// whether the user chose a file, which `choice` then holds.
std::optional<bool> ExecuteSystemFileDialog(QWidget* parent, bool save, FileDialogChoice& choice);

// A folder path below which nothing can ever be created or read, for
// settings that must not be kept.
QString NowhereFolder();

}  // namespace i2v
