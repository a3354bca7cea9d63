#include "ui/error_box.h"

#include <QApplication>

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

std::unique_ptr<QMessageBox> MakeErrorBox(const ErrorBoxContent& content, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(content.icon, content.caption, content.text,
                                           content.buttons, parent);
  box->setTextFormat(Qt::PlainText);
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
