// The application's error box, and the one wrapper every handler runs in so
// that no exception crosses Qt's event loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace i2v {

struct ErrorBoxContent {
  QString caption;  // the application title
  QString text;     // the message, with the full-stop rule applied
  QMessageBox::Icon icon = QMessageBox::Critical;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// What the box shows for a message as the user reads it (UTF-8, full-stop
// rule applied: UserMessage in app/error_text.h).
ErrorBoxContent ErrorBoxFor(const std::string& userMessage);

// The message box as it is shown (not yet shown), at least
// ErrorBoxMinimumWidth(caption) wide.
std::unique_ptr<QMessageBox> MakeErrorBox(const ErrorBoxContent& content, QWidget* parent);

// Room beside a caption for the frame's icon and buttons, in pixels.
inline constexpr int kCaptionFrameAllowance = 140;

// The least width of a box whose caption should show whole in its frame.
int ErrorBoxMinimumWidth(const QString& caption);

// Shows the box for that message modally, or hands its content to the hook
// when one is set.
void ShowErrorBox(const std::string& userMessage);

// While a hook is set, boxes go to it instead of the screen (tests); an
// empty function removes it.
using ErrorBoxHook = std::function<void(const ErrorBoxContent&)>;
void SetErrorBoxHook(ErrorBoxHook hook);

// Runs an event handler. An exception that escapes it ends the handler and
// is shown in the error box; the window goes on.
void RunHandler(const std::function<void()>& handler);

}  // namespace i2v
