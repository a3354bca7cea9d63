/*
 * Implements an integer field whose text is the sole store of its value: it is parsed anew at each
 * query, and a step parses, adds, checks the bounds and writes decimal text back. The two child
 * buttons know nothing of the number; they turn mouse presses and a repeat timer into signals that
 * the field connects to its stepping. Keystrokes are filtered one event at a time, while the
 * bounds are enforced later, on a step or when the focus moves on. Until then the text may hold a
 * number out of range or no number.
 */
#include "ui/spin_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <limits>

#include "ui/controls.h"
#include "ui/field_text.h"

namespace i2v {

std::optional<std::int32_t> ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches an empty text as well as a lone sign or prefix, such as "-", "$" or "0x".
  if (i == text.size()) return std::nullopt;  // no digits at all

  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // Trailing spaces end up here too, so "12 " is no integer although " 12" is.
      return std::nullopt;
    }
    // The previous magnitude has passed the limit below, so at most 0xFFFFFFFF * 16 + 15 is formed
    // here, which fits in 64 bits.
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Stop before the magnitude could outgrow 64 bits on a long digit run.
    if (magnitude > (hex ? 0xFFFFFFFFull : 2147483648ull)) return std::nullopt;
  }
  if (hex) {
    // Hexadecimal texts spell the 32 bits; a sign negates modulo 2^32.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation is defined for each bit pattern: "-$1" gives 0xFFFFFFFF, which reads as
    // -1, the same value as "$FFFFFFFF".
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  // The loop lets 2147483648 through for the sake of "-2147483648"; without the minus sign it is
  // out of range. The negation below is done in 64 bits because that magnitude does not fit in an
  // int32.
  if (!negative && magnitude > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

SpinStepButton::SpinStepButton(Direction direction, QWidget* parent)
    : QWidget(parent), direction_(direction) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  repeat_.setSingleShot(false);
  connect(&repeat_, &QTimer::timeout, this, &SpinStepButton::RepeatTimerExpired);
}

void SpinStepButton::RepeatTimerExpired() {
  // The first timeout comes after the longer delay and switches the timer to the short interval.
  // The timer keeps running while the pointer is off the button, so stepping resumes when it
  // returns.
  if (repeat_.interval() != kRepeatMs) repeat_.start(kRepeatMs);
  if (held_ && over_) emit step();
}

void SpinStepButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);

  // A small triangle, pointing the way the button steps.
  const int cx = width() / 2 + (isDown() ? 1 : 0);
  const int cy = height() / 2 + (isDown() ? 1 : 0);
  QPolygon triangle;
  if (direction_ == Direction::Up) {
    triangle << QPoint(cx - 3, cy + 1) << QPoint(cx + 3, cy + 1) << QPoint(cx, cy - 2);
  } else {
    triangle << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
  }
  const QColor color = isEnabled() ? palette().color(QPalette::ButtonText)
                                   : palette().color(QPalette::Disabled, QPalette::ButtonText);
  painter.setPen(color);
  painter.setBrush(color);
  painter.drawPolygon(triangle);
}

void SpinStepButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The state is set before pressed is emitted, so isDown() is already true for the slots, and the
  // field can take the focus before the first step.
  held_ = true;
  over_ = true;
  emit pressed();
  repeat_.start(kFirstRepeatMs);
  update();
}

void SpinStepButton::mouseMoveEvent(QMouseEvent* event) {
  if (!held_) return;
  // Qt sends moves to the widget that got the press even when the pointer is outside it, hence the
  // check against the button's own rectangle.
  const bool over = rect().contains(event->position().toPoint());
  if (over != over_) {
    over_ = over;
    update();
  }
}

void SpinStepButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !held_) return;
  held_ = false;
  over_ = false;
  repeat_.stop();
  update();
  // Releasing over the button steps once more even after repeats: held for 650 ms, it steps at
  // 400, 500 and 600 ms and again on release, four steps in all.
  if (rect().contains(event->position().toPoint())) emit step();
}

TSpinEdit::TSpinEdit(QWidget* parent)
    : QLineEdit(parent),
      up_(new SpinStepButton(SpinStepButton::Direction::Up, this)),
      down_(new SpinStepButton(SpinStepButton::Direction::Down, this)) {
  setValidator(new CodePageValidator(this));
  setMaxLength(std::numeric_limits<int>::max());  // no length limit, as in the edit fields
  // Keeps the text from running underneath the step buttons, which lie on top of the field.
  setTextMargins(0, 0, kButtonWidth, 0);
  connect(up_, &SpinStepButton::pressed, this, &TSpinEdit::FocusFromButton);
  connect(down_, &SpinStepButton::pressed, this, &TSpinEdit::FocusFromButton);
  connect(up_, &SpinStepButton::step, this, &TSpinEdit::UpClick);
  connect(down_, &SpinStepButton::step, this, &TSpinEdit::DownClick);
  PlaceButtons();
}

std::int32_t TSpinEdit::Value() const { return ReadInteger(TextBytes()).value_or(minValue_); }

// The text is always rewritten in decimal, so stepping "$10" up by 1 leaves "17".
void TSpinEdit::SetValue(std::int32_t value) { setText(QString::number(CheckValue(value))); }

std::int32_t TSpinEdit::CheckValue(std::int32_t value) const {
  // This is also the initial state, as both bounds start at 0: a field whose bounds were never set
  // takes any int32.
  if (minValue_ == maxValue_) return value;
  if (value < minValue_) return minValue_;
  if (value > maxValue_) return maxValue_;
  return value;
}

void TSpinEdit::UpClick() { Step(increment_); }

void TSpinEdit::DownClick() { Step(-increment_); }

void TSpinEdit::Step(std::int32_t delta) {
  if (isReadOnly()) {
    Beep();
    return;
  }
  // 32-bit arithmetic: the sum wraps around, as the platform's integers do.
  const auto sum = static_cast<std::uint32_t>(Value()) + static_cast<std::uint32_t>(delta);
  // Without bounds, one step up from 2147483647 gives -2147483648. Text that is no integer counts
  // as the minimum, so with a minimum of 32 and an increment of 1 a step up from it writes 33.
  SetValue(static_cast<std::int32_t>(sum));
}

std::string TSpinEdit::TextBytes() const { return OneLineTextToBytes(text()); }

void TSpinEdit::SetTextBytes(std::string_view bytes) { setText(OneLineTextFromBytes(bytes)); }

bool TSpinEdit::IsAcceptedChar(QChar c) {
  if (c == u'\r') return false;
  if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  // Neither "$" nor "x" is in this set, though ReadInteger understands both. A decimal separator
  // may be typed, but "1.5" is no integer, and Value then returns the minimum.
  if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-') return true;
  const QString separator = QLocale::system().decimalPoint();
  return !separator.isEmpty() && c == separator.front();
}

void TSpinEdit::Beep() {
  QApplication::beep();
  emit beeped();
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  // The arrow keys are handled ahead of the filter and not passed on; in a read-only field they
  // beep through Step.
  if (event->key() == Qt::Key_Up) {
    UpClick();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    DownClick();
    return;
  }
  // Enter is refused however the platform spells its text.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    Beep();
    return;
  }
  // With Ctrl (and not AltGr, which some systems report as Ctrl+Alt) a key
  // stands for a control character: the clipboard keys, Ctrl+A and the like.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString text = event->text();
  // Keys without text, such as Left or Home, skip this loop and reach the base class. One refused
  // character drops the whole event, so no part of it is inserted.
  for (QChar c : text) {
    if (!IsAcceptedChar(c)) {
      Beep();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TSpinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  SelectAllOnEntry(*this, *event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Only leaving for another control of the window counts: the window losing
  // activation or a popup opening over the field is no leaving.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  const std::int32_t value = Value();
  // Rewrites the text only when the number is out of bounds: with 32 to 240, "500" becomes "240",
  // while "$20" stays as typed. Text that is no integer also stays, since Value answers with the
  // minimum, which passes the check.
  if (CheckValue(value) != value) SetValue(value);
}

void TSpinEdit::FocusFromButton() {
  // Leaves the focus alone where a click on the field itself would not move it there.
  if (!hasFocus() && isEnabled() && (focusPolicy() & Qt::ClickFocus))
    setFocus(Qt::OtherFocusReason);
}

void TSpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceButtons();
}

void TSpinEdit::PlaceButtons() {
  // Inside the field's 2-pixel frame, at its right edge, up above down.
  const int frame = 2;
  const int x = width() - frame - kButtonWidth;
  const int innerHeight = std::max(0, height() - 2 * frame);
  // An odd height gives the spare pixel to the upper button: a field 21 high has 17 inside, split
  // into 9 and 8. The lower button takes the remainder, so there is neither gap nor overlap.
  const int upHeight = (innerHeight + 1) / 2;
  up_->setGeometry(x, frame, kButtonWidth, upHeight);
  down_->setGeometry(x, frame + upHeight, kButtonWidth, innerHeight - upHeight);
}

}  // namespace i2v
