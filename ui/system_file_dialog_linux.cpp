#include "ui/system_file_dialog.h"

namespace i2v {

// Qt's own dialog is the one shown on Linux: it takes the picture preview.
std::optional<bool> ExecuteSystemFileDialog(QWidget*, bool, FileDialogChoice&) {
  return std::nullopt;
}

// /dev/null is no folder, so no folder or file can be made below it, by any
// user; reading finds nothing there either.
QString NowhereFolder() { return QStringLiteral("/dev/null/image2varnok-keeps-no-settings"); }

}  // namespace i2v
