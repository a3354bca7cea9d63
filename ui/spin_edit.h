// The spin edit: a one-line field for a 32-bit integer with two step buttons,
// up above down, inside its right edge.
#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace i2v {

// The class library's integer conversion: optional leading spaces, an
// optional sign, then decimal digits in the int32 range, or a hexadecimal
// number of at most 32 bits after "$", "x", "X", "0x" or "0X" (the sign
// negates it, modulo 2^32). Nothing may follow. Nothing for any other text.
std::optional<std::int32_t> ReadInteger(std::string_view text);

// One step button. Left button only. (A press of any button on it focuses
// the field: Qt gives the focus to the nearest ancestor that takes it by
// click before the button sees the press.) Released over the button it makes one
// step; held, it repeats: first 400 ms after the press, then every 100 ms
// while the pointer stays over it.
class SpinStepButton : public QWidget {
  Q_OBJECT
 public:
  enum class Direction { Up, Down };
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 100;

  SpinStepButton(Direction direction, QWidget* parent);

  Direction direction() const { return direction_; }
  bool isDown() const { return held_ && over_; }

  // The repeat timer, exposed so tests can see it armed and fire it without
  // waiting: RepeatTimerExpired is exactly what its timeout runs.
  const QTimer& RepeatTimer() const { return repeat_; }
  void RepeatTimerExpired();

 signals:
  void pressed();  // left button went down on it
  void step();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Direction direction_;
  QTimer repeat_;
  bool held_ = false;  // left button pressed on it and not yet released
  bool over_ = false;  // pointer over it while held
};

class TSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kButtonWidth = 15;

  explicit TSpinEdit(QWidget* parent);

  // Read from the text each time; MinValue when the text is no integer. No
  // bound is applied.
  std::int32_t Value() const;
  // Writes the checked value as decimal text.
  void SetValue(std::int32_t value);

  std::int32_t MinValue() const { return minValue_; }
  std::int32_t MaxValue() const { return maxValue_; }
  void SetMinValue(std::int32_t value) { minValue_ = value; }
  void SetMaxValue(std::int32_t value) { maxValue_ = value; }
  std::int32_t Increment() const { return increment_; }
  void SetIncrement(std::int32_t value) { increment_ = value; }

  // Equal bounds mean no bounds; otherwise the value is clamped to them.
  std::int32_t CheckValue(std::int32_t value) const;

  // One step up or down (32-bit wrap-around, then the bounds check); a
  // read-only field beeps instead.
  void UpClick();
  void DownClick();

  std::string TextBytes() const;
  void SetTextBytes(std::string_view bytes);

  SpinStepButton* UpButton() const { return up_; }
  SpinStepButton* DownButton() const { return down_; }

  // Whether a typed character is taken: digits, "+", "-", the locale's
  // decimal separator, control characters other than Enter.
  static bool IsAcceptedChar(QChar c);

 signals:
  // The system beep sounded: a typed character was refused, or a read-only
  // field was stepped.
  void beeped();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Beep();
  void Step(std::int32_t delta);
  void FocusFromButton();
  void PlaceButtons();

  std::int32_t minValue_ = 0;
  std::int32_t maxValue_ = 0;
  std::int32_t increment_ = 1;
  SpinStepButton* up_;
  SpinStepButton* down_;
};

}  // namespace i2v
