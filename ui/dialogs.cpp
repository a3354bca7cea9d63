#include "ui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace i2v {

QStringList TFileDialog::NameFilters(const QString& filter) {
  // Qt reads the patterns from the last parentheses of an entry, separated
  // by blanks; the description is shown as the class library shows it.
  QStringList result;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    result << parts[i] + QStringLiteral(" (") + patterns + u')';
  }
  return result;
}

bool TFileDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix(QString());
  const QStringList filters = NameFilters(Filter);
  dialog.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (!FileName.isEmpty()) {
    const QFileInfo info(FileName);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().front();
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) FilterIndex = static_cast<int>(chosen) + 1;
  return true;
}

}  // namespace i2v
