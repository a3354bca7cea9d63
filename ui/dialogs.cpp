#include "ui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QSettings>
#include <QTimer>

#include "app/conversion.h"
#include "ui/application.h"
#include "ui/picture_view.h"
#include "ui/system_file_dialog.h"

namespace i2v {
namespace {

TFileDialog::ShownHook& Hook() {
  static TFileDialog::ShownHook hook;
  return hook;
}

// Files larger than this are not decoded for the preview: a click in the
// list must not stall the dialog.
constexpr qint64 kPreviewFileLimit = qint64{64} * 1024 * 1024;

// Shows the picture the dialog's current file holds, read by the same
// readers Open picture uses, placed like the window's views place pictures.
void AddPicturePreview(QFileDialog& dialog) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr) return;
  auto* preview = new TImage(&dialog);
  preview->setObjectName(QStringLiteral("picturePreview"));
  preview->setFixedSize(TImage::kSize, TImage::kSize);
  grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
    preview->Clear();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kPreviewFileLimit) return;
    try {
      preview->SetSourcePicture(LoadPictureFile(path.toStdString(), PictureReadOptions()));
    } catch (...) {
      // Not a picture that opens: the preview stays empty; Open picture
      // reports why if the user chooses it.
    }
  });
}

}  // namespace

QStringList TFileDialog::NameFilters(const QString& filter) {
  // Qt reads an entry's patterns from its last parentheses, separated by
  // blanks, and with HideNameFilterDetails shows only what stands before
  // them: the entry's own text.
  QStringList result;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    result << parts[i] + QStringLiteral(" (") + patterns + u')';
  }
  return result;
}

void TFileDialog::SetShownHook(ShownHook hook) { Hook() = std::move(hook); }

bool TFileDialog::Execute(QWidget* parent) {
  // Where the system has a dialog of its own (Windows), people get that one;
  // a test's hook plays Qt's.
  if (!Hook()) {
    FileDialogChoice choice{Filter, FilterIndex, FileName};
    if (const std::optional<bool> chosen = ExecuteSystemFileDialog(parent, save_, choice)) {
      if (*chosen) {
        FileName = choice.fileName;
        FilterIndex = choice.filterIndex;
      }
      return *chosen;
    }
  }
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString());
  const QStringList filters = NameFilters(Filter);
  dialog.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (picturePreview_) AddPicturePreview(dialog);
  if (!FileName.isEmpty()) {
    const QFileInfo info(FileName);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (Hook()) {
    ShownHook hook = Hook();
    QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().front();
  // With the details hidden Qt reports the entry as shown: its own text.
  const QString selected = dialog.selectedNameFilter();
  const QStringList parts = Filter.split(u'|');
  for (qsizetype i = 0; i < filters.size(); ++i) {
    if (selected == filters[i] || selected == parts[2 * i]) {
      FilterIndex = static_cast<int>(i) + 1;
      break;
    }
  }
  return true;
}

void KeepNoSettings() {
  const QString nowhere = NowhereFolder();
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, nowhere);
}

}  // namespace i2v
