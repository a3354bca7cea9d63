#include "ui/error_box.h"

#include <QApplication>
#include <new>

#include "engine/codepage.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "ui/application.h"

namespace i2v {
namespace {

ErrorBoxHook& Hook() {
  static ErrorBoxHook hook;
  return hook;
}

}  // namespace

ErrorBoxContent ErrorBoxFor(const std::string& messageBytes) {
  ErrorBoxContent content;
  content.caption = ApplicationTitle();
  // The full stop is decided on the 8-bit message, where "last character"
  // means last byte.
  content.text = QString::fromStdString(Cp1251ToUtf8(WithFullStop(messageBytes)));
  return content;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const ErrorBoxContent& content, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(content.icon, content.caption, content.text,
                                           content.buttons, parent);
  box->setTextFormat(Qt::PlainText);
  return box;
}

void ShowErrorBox(const std::string& messageBytes) {
  const ErrorBoxContent content = ErrorBoxFor(messageBytes);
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
  } catch (const std::bad_alloc&) {
    message = messages::kOutOfMemory;
  } catch (const std::exception& e) {
    message = e.what();
  }
  ShowErrorBox(message);
}

}  // namespace i2v
