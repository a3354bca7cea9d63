#include "ui/error_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

#include "app/error_text.h"
#include "ui/application.h"

namespace i2v {
namespace {

ErrorBoxHook& Hook() {
  static ErrorBoxHook hook;
  return hook;
}

}  // namespace

ErrorBoxContent ErrorBoxFor(const std::string& userMessage) {
  ErrorBoxContent content;
  content.caption = ApplicationTitle();
  content.text = QString::fromUtf8(userMessage);
  return content;
}

int ErrorBoxMinimumWidth(const QString& caption) {
  // Window managers draw captions in a bold face, beside an icon and three
  // frame buttons: a box narrower than that cuts the title to "ima…rnok".
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(caption) + kCaptionFrameAllowance;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const ErrorBoxContent& content, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(content.icon, content.caption, content.text,
                                           content.buttons, parent);
  box->setTextFormat(Qt::PlainText);
  // The box is as wide as its message needs, and never so narrow that its
  // caption is cut: a row across its whole grid holds it open. (A minimum
  // width on the box itself is overridden by its own layout.)
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(ErrorBoxMinimumWidth(content.caption), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

void ShowErrorBox(const std::string& userMessage) {
  const ErrorBoxContent content = ErrorBoxFor(userMessage);
  if (Hook()) {
    Hook()(content);
    return;
  }
  MakeErrorBox(content, QApplication::activeWindow())->exec();
}

void SetErrorBoxHook(ErrorBoxHook hook) { Hook() = std::move(hook); }

void RunHandler(const std::function<void()>& handler) {
  // The box is shown outside the catch blocks, so an exception's memory is
  // released before a modal loop starts.
  std::string message;
  try {
    handler();
    return;
  } catch (...) {
    message = UserMessage(std::current_exception());
  }
  ShowErrorBox(message);
}

}  // namespace i2v
