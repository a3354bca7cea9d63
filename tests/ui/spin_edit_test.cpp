// The spin edit: reading its text as an integer, the bounds, leaving the
// field, steps by keys and buttons with their auto-repeat, typed characters.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <climits>
#include <memory>

#include "ui/spin_edit.h"

using i2v::SpinStepButton;
using i2v::TSpinEdit;

namespace {

// A window with a spin edit and a plain field after it, so the spin edit can
// be left for another control of the window.
struct Window {
  // Owns both fields below as child widgets, so destroying a Window frees them; the raw pointers
  // must not be deleted or used afterwards.
  QWidget widget;
  TSpinEdit* spin;
  QLineEdit* other;

  // The spin edit is created before the plain field, and Qt's default tab order follows creation,
  // so Tab leads from the first to the second. Bounds of 0 and 0 stand for an unbounded field
  // throughout these tests. Activation is merely requested here; a test that needs focus has to
  // wait for the window to become active first.
  Window(int minValue, int maxValue) {
    auto* layout = new QVBoxLayout(&widget);
    spin = new TSpinEdit(&widget);
    spin->setFixedSize(121, 22);
    spin->SetMinValue(minValue);
    spin->SetMaxValue(maxValue);
    other = new QLineEdit(&widget);
    layout->addWidget(spin);
    layout->addWidget(other);
    widget.show();
    widget.activateWindow();
  }
};

// Lets `ms` milliseconds of holding pass for a step button: fires its repeat
// timer each time its interval runs out within that span, as the event loop
// would. The interval in force is read before each firing (it changes from
// the first repeat to the later ones).
void Hold(SpinStepButton& button, int ms) {
  int elapsed = 0;
  // With 400 ms before the first repeat and 100 ms between later ones, a hold of 450 fires once,
  // since 400 + 100 exceeds it, and a hold of 650 fires at 400, 500 and 600. An active timer with
  // an interval of 0 would keep this loop running forever.
  while (button.RepeatTimer().isActive() && elapsed + button.RepeatTimer().interval() <= ms) {
    elapsed += button.RepeatTimer().interval();
    button.RepeatTimerExpired();
  }
}

// Pasting brings in text that the field refuses when typed, such as "$10" or "abc". It overwrites
// whatever the clipboard held.
void Paste(QWidget* field, const QString& text) {
  QApplication::clipboard()->setText(text);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

// Reading text is tested first without a window, then the field's behaviour in a real active
// window. Tests with a Window build a new one for each row or pass, so text, focus and timers do
// not carry over. Stepping is checked in two ways: the result of one step by key and by button,
// and the number of steps a held button makes, counted by firing its timer by hand.
class SpinEditTest : public QObject {
  Q_OBJECT
 private slots:
  void readsIntegers_data();
  void readsIntegers();
  void valueReadsTextOrMinValue_data();
  void valueReadsTextOrMinValue();
  void leavingTheField_data();
  void leavingTheField();
  void steps_data();
  void steps();
  void typedCharacters_data();
  void typedCharacters();
  void stepButtonRepeat_data();
  void stepButtonRepeat();
  void stepButtonTakesLeftButtonOnly();
  void stepButtonRepeatRunsOnItsTimer();
  void stepButtonPressFocusesField();
  void disabledFieldKeepsTextAndTakesNothing();
  void readOnlyFieldBeepsOnStep();
};

// In rows marked invalid the value 0 is a filler that is not compared. Decimal text has to fit a
// signed 32-bit integer, while hex text may use all 32 bits as a pattern.
void SpinEditTest::readsIntegers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<int>("value");
  QTest::newRow("decimal") << "12" << true << 12;
  QTest::newRow("leading blanks") << "  12" << true << 12;
  QTest::newRow("plus sign") << "+12" << true << 12;
  QTest::newRow("minus sign") << "-8" << true << -8;
  QTest::newRow("zero") << "0" << true << 0;
  QTest::newRow("leading zeros") << "007" << true << 7;
  QTest::newRow("int32 max") << "2147483647" << true << INT_MAX;
  QTest::newRow("int32 min") << "-2147483648" << true << INT_MIN;
  // One past the limit is rejected, not wrapped, unlike a hex number of the same size: $80000000
  // reads as the lowest integer.
  QTest::newRow("above int32 max") << "2147483648" << false << 0;
  QTest::newRow("below int32 min") << "-2147483649" << false << 0;
  QTest::newRow("twenty digits") << "99999999999999999999" << false << 0;
  QTest::newRow("dollar hex") << "$10" << true << 16;
  QTest::newRow("x hex") << "x1F" << true << 31;
  QTest::newRow("X hex, lower digits") << "X1f" << true << 31;
  QTest::newRow("0x hex") << "0x10" << true << 16;
  QTest::newRow("0X hex") << "0X10" << true << 16;
  QTest::newRow("negated hex") << "-$10" << true << -16;
  QTest::newRow("hex all 32 bits") << "$FFFFFFFF" << true << -1;
  QTest::newRow("hex sign bit") << "$80000000" << true << INT_MIN;
  // $FFFFFFFF reads as -1, and the sign then turns that into 1.
  QTest::newRow("negated hex wraps") << "-$FFFFFFFF" << true << 1;
  // Ten digits are accepted because the leading zeros add nothing; what counts is the value, not
  // the length. $100000000 needs a 33rd bit and fails.
  QTest::newRow("hex with leading zeros") << "0x0000000010" << true << 16;
  QTest::newRow("hex beyond 32 bits") << "$100000000" << false << 0;
  QTest::newRow("hex prefix alone") << "$" << false << 0;
  QTest::newRow("0x alone") << "0x" << false << 0;
  QTest::newRow("bad hex digit") << "$1G" << false << 0;
  QTest::newRow("empty") << "" << false << 0;
  QTest::newRow("blanks only") << "   " << false << 0;
  QTest::newRow("lone minus") << "-" << false << 0;
  QTest::newRow("lone plus") << "+" << false << 0;
  QTest::newRow("two signs") << "+-5" << false << 0;
  QTest::newRow("blank after sign") << "- 5" << false << 0;
  QTest::newRow("decimal point") << "1.5" << false << 0;
  QTest::newRow("decimal comma") << "1,5" << false << 0;
  // Blanks are skipped in front of the number only, and a tab does not count as a blank.
  QTest::newRow("trailing blank") << "12 " << false << 0;
  QTest::newRow("leading tab") << "\t12" << false << 0;
  QTest::newRow("letters") << "abc" << false << 0;
}

void SpinEditTest::readsIntegers() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(int, value);
  const auto read = i2v::ReadInteger(text.toStdString());
  // A failed comparison leaves the function, so the value below is not read from an empty result
  // when a valid row fails to parse.
  QCOMPARE(read.has_value(), valid);
  if (valid) QCOMPARE(*read, value);
}

// Value() applies no bounds: 500 in 32..240 reads as 500. MinValue steps in just when the text is
// no integer, which is also why an empty unbounded field reads 0.
void SpinEditTest::valueReadsTextOrMinValue_data() {
  QTest::addColumn<int>("minValue");
  QTest::addColumn<int>("maxValue");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("value");
  QTest::newRow("unbounded, empty reads 0") << 0 << 0 << "" << 0;
  QTest::newRow("unbounded, negative as typed") << 0 << 0 << "-8" << -8;
  QTest::newRow("bounded, no integer reads MinValue") << 32 << 240 << "abc" << 32;
  QTest::newRow("bounded, above MaxValue reads as typed") << 32 << 240 << "500" << 500;
  QTest::newRow("bounded, below MinValue reads as typed") << 32 << 240 << "7" << 7;
  QTest::newRow("bounded, hex") << 32 << 240 << "$40" << 64;
}

void SpinEditTest::valueReadsTextOrMinValue() {
  QFETCH(int, minValue);
  QFETCH(int, maxValue);
  QFETCH(QString, text);
  QFETCH(int, value);
  // Reading needs neither focus nor a window, so the field stands alone and is never shown.
  TSpinEdit spin(nullptr);
  spin.SetMinValue(minValue);
  spin.SetMaxValue(maxValue);
  spin.setText(text);
  QCOMPARE(spin.Value(), value);
  QCOMPARE(spin.text(), text);  // reading changes nothing
}

// clang-format off
void SpinEditTest::leavingTheField_data() {
  // Bounds are applied when the focus leaves, and the text is rewritten only if its integer lies
  // outside them. "$10" is 16, so in 32..240 it becomes "32", but unbounded it keeps its hex form.
  // Text that is no integer stays as it is and reads as MinValue.
  QTest::addColumn<int>("minValue");
  QTest::addColumn<int>("maxValue");
  QTest::addColumn<QString>("input");
  QTest::addColumn<bool>("pasted");
  QTest::addColumn<QString>("textAfterLeaving");
  QTest::addColumn<int>("valueAfterLeaving");
  QTest::newRow("typed 500 in 32..240 becomes 240") << 32 << 240 << "500" << false << "240" << 240;
  QTest::newRow("typed 7 in 32..240 becomes 32") << 32 << 240 << "7" << false << "32" << 32;
  QTest::newRow("typed 100 in 32..240 stays") << 32 << 240 << "100" << false << "100" << 100;
  QTest::newRow("pasted abc stays, reads MinValue") << 32 << 240 << "abc" << true << "abc" << 32;
  QTest::newRow("pasted $10 in 32..240 becomes 32") << 32 << 240 << "$10" << true << "32" << 32;
  QTest::newRow("pasted $10 unbounded stays") << 0 << 0 << "$10" << true << "$10" << 16;
  QTest::newRow("pasted leading blank, 300 in 32..240") << 32 << 240 << " 300" << true << "240" << 240;
  QTest::newRow("typed 0 unbounded stays") << 0 << 0 << "0" << false << "0" << 0;
  QTest::newRow("typed -8 unbounded stays") << 0 << 0 << "-8" << false << "-8" << -8;
  QTest::newRow("typed lone minus unbounded stays") << 0 << 0 << "-" << false << "-" << 0;
}
// clang-format on

void SpinEditTest::leavingTheField() {
  QFETCH(int, minValue);
  QFETCH(int, maxValue);
  QFETCH(QString, input);
  QFETCH(bool, pasted);
  QFETCH(QString, textAfterLeaving);
  QFETCH(int, valueAfterLeaving);
  Window window(minValue, maxValue);
  // Without an active window the field would not really receive the focus, and leaving it would
  // trigger nothing.
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setFocus(Qt::TabFocusReason);  // selects all: typing replaces
  if (pasted) {
    Paste(window.spin, input);
  } else {
    QTest::keyClicks(window.spin, input);
  }
  // Confirms that the whole input arrived unchanged, and so that bounds are not applied while
  // typing or pasting.
  QCOMPARE(window.spin->text(), input);
  QTest::keyClick(window.spin, Qt::Key_Tab);
  // Proves that the focus really moved; otherwise unchanged text below could merely mean that the
  // field was never left.
  QVERIFY(window.other->hasFocus());
  QCOMPARE(window.spin->text(), textAfterLeaving);
  QCOMPARE(window.spin->Value(), valueAfterLeaving);
}

// A step starts from what Value() reads and must end within the bounds, so a step can move against
// its direction: up from 500 gives 240, and down from 7 gives 32. From "abc" it starts at MinValue
// 32 and gives 33. The result is written in decimal even if the text was hex.
void SpinEditTest::steps_data() {
  QTest::addColumn<int>("minValue");
  QTest::addColumn<int>("maxValue");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("textAfterStep");
  QTest::newRow("up at MaxValue stays") << 32 << 240 << "240" << true << "240";
  QTest::newRow("down at MinValue stays") << 32 << 240 << "32" << false << "32";
  QTest::newRow("up inside bounds") << 32 << 240 << "100" << true << "101";
  QTest::newRow("up above MaxValue comes to MaxValue") << 32 << 240 << "500" << true << "240";
  QTest::newRow("down below MinValue comes to MinValue") << 32 << 240 << "7" << false << "32";
  QTest::newRow("up from no integer starts at MinValue") << 32 << 240 << "abc" << true << "33";
  QTest::newRow("up from no integer, unbounded") << 0 << 0 << "x" << true << "1";
  QTest::newRow("down from empty, unbounded") << 0 << 0 << "" << false << "-1";
  QTest::newRow("up from hex writes decimal") << 0 << 0 << "$10" << true << "17";
  // Both ends wrap in an unbounded field. Signed overflow is undefined in C++, so the step cannot
  // be a plain int addition.
  QTest::newRow("up wraps at int32 max") << 0 << 0 << "2147483647" << true << "-2147483648";
  QTest::newRow("down wraps at int32 min") << 0 << 0 << "-2147483648" << false << "2147483647";
}

void SpinEditTest::steps() {
  QFETCH(int, minValue);
  QFETCH(int, maxValue);
  QFETCH(QString, text);
  QFETCH(bool, up);
  QFETCH(QString, textAfterStep);
  // Arrow key and step button must give the same result. The second pass gets a new Window, since
  // the first has already changed its text.
  for (const bool byButton : {false, true}) {
    Window window(minValue, maxValue);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    window.spin->setText(text);
    window.spin->setFocus(Qt::TabFocusReason);
    if (byButton) {
      QTest::mouseClick(up ? window.spin->UpButton() : window.spin->DownButton(), Qt::LeftButton);
    } else {
      QTest::keyClick(window.spin, up ? Qt::Key_Up : Qt::Key_Down);
    }
    // The message names the way the step was made, which the row name alone would not tell.
    QVERIFY2(window.spin->text() == textAfterStep, byButton ? "by step button" : "by arrow key");
  }
}

// A key of 0 marks characters without a fixed key code, where the text of the event has to decide.
// Accepting a character does not make the text an integer: the decimal separator may be typed, yet
// "1.5" is not read as a number.
void SpinEditTest::typedCharacters_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("keyText");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("digit") << int(Qt::Key_5) << "5" << true;
  QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << true;
  QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << true;
  // Taken from the system locale because the separator differs between machines; a fixed "." or
  // "," would fail on some of them.
  const QString separator = QLocale::system().decimalPoint();
  QTest::newRow("locale decimal separator") << 0 << separator << true;
  QTest::newRow("latin letter") << int(Qt::Key_A) << "a" << false;
  QTest::newRow("cyrillic letter") << 0 << QString::fromUtf8("ж") << false;
  QTest::newRow("blank") << int(Qt::Key_Space) << " " << false;
  QTest::newRow("dollar (hex only by paste)") << int(Qt::Key_Dollar) << "$" << false;
  // Enter is refused like a letter, with a beep, and its carriage return must not reach the text.
  QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << false;
  QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "\r" << false;
}

void SpinEditTest::typedCharacters() {
  QFETCH(int, key);
  QFETCH(QString, keyText);
  QFETCH(bool, accepted);
  Window window(0, 0);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("12"));
  // A Tab focus would select the whole text, and an accepted character would then replace "12"
  // instead of following it.
  window.spin->setFocus(Qt::MouseFocusReason);
  window.spin->end(false);
  QSignalSpy beeps(window.spin, &TSpinEdit::beeped);
  // The event is built by hand so that key code and text can be set separately, as the rows with
  // key 0 require.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
  QApplication::sendEvent(window.spin, &press);
  QCOMPARE(window.spin->text(), accepted ? QStringLiteral("12") + keyText : QStringLiteral("12"));
  // One refused character gives exactly one beep, and an accepted one gives none.
  QCOMPARE(beeps.count(), accepted ? 0 : 1);
}

// The expected steps are the timer firings made with the pointer over the button, plus one if the
// release happens over it. Held 650 ms this is 3 + 1 = 4; held 450 ms and released elsewhere it is
// 1 + 0.
void SpinEditTest::stepButtonRepeat_data() {
  QTest::addColumn<int>("holdMs");
  QTest::addColumn<bool>("pointerLeavesAtPress");
  QTest::addColumn<bool>("releasedOver");
  QTest::addColumn<int>("steps");
  QTest::newRow("quick click: one step at the release") << 0 << false << true << 1;
  QTest::newRow("held 399 ms: still one") << 399 << false << true << 1;
  QTest::newRow("held 450 ms: at 400 ms and at the release") << 450 << false << true << 2;
  QTest::newRow("held 650 ms: 400, 500, 600 and the release") << 650 << false << true << 4;
  QTest::newRow("held 450 ms, released elsewhere") << 450 << false << false << 1;
  // The timer still fires three times here, but no firing counts while the pointer is away, and
  // neither does the release.
  QTest::newRow("pointer off the button while held") << 650 << true << false << 0;
}

void SpinEditTest::stepButtonRepeat() {
  QFETCH(int, holdMs);
  QFETCH(bool, pointerLeavesAtPress);
  QFETCH(bool, releasedOver);
  QFETCH(int, steps);
  Window window(0, 0);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("10"));
  SpinStepButton& up = *window.spin->UpButton();
  const QPoint inside = up.rect().center();
  // Both points are in the button's own coordinates; this one lies 40 pixels beyond its right and
  // bottom edges.
  const QPoint outside(up.width() + 40, up.height() + 40);

  QTest::mousePress(&up, Qt::LeftButton, Qt::NoModifier, inside);
  QVERIFY(up.RepeatTimer().isActive());
  QCOMPARE(up.RepeatTimer().interval(), SpinStepButton::kFirstRepeatMs);
  // The pointer has to leave before the hold, so that it is already away at the first firing.
  if (pointerLeavesAtPress) QTest::mouseMove(&up, outside);
  Hold(up, holdMs);
  // The first firing must shorten the interval. This also holds with the pointer off the button,
  // which shows that the timer keeps running there and only the steps are left out.
  if (holdMs >= 400) QCOMPARE(up.RepeatTimer().interval(), SpinStepButton::kRepeatMs);
  if (!releasedOver) QTest::mouseMove(&up, outside);
  QTest::mouseRelease(&up, Qt::LeftButton, Qt::NoModifier, releasedOver ? inside : outside);
  // A timer left active would go on stepping after the button is let go.
  QVERIFY(!up.RepeatTimer().isActive());
  QCOMPARE(window.spin->Value(), 10 + steps);
}

void SpinEditTest::stepButtonRepeatRunsOnItsTimer() {
  // The event loop's timer drives the repeat: holding long enough steps
  // before any release. (How long exactly is asserted above, without a clock.)
  Window window(0, 0);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("10"));
  SpinStepButton& down = *window.spin->DownButton();
  QTest::mousePress(&down, Qt::LeftButton);
  // Tests for less than 10 and not for 9, because several repeats may have run by the time the
  // condition is polled. The 5000 ms are just an upper limit for slow machines.
  QTRY_VERIFY_WITH_TIMEOUT(window.spin->Value() < 10, 5000);
  QTest::mouseRelease(&down, Qt::LeftButton);
  // The final value is not compared, since it depends on how many repeats took place; what matters
  // is that the release ends them.
  QVERIFY(!down.RepeatTimer().isActive());
}

void SpinEditTest::stepButtonTakesLeftButtonOnly() {
  Window window(0, 0);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("10"));
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(window.spin->DownButton(), button);
    // Checked while the button is still held: another mouse button must neither start the repeat
    // nor show the step button as pressed.
    QVERIFY(!window.spin->DownButton()->RepeatTimer().isActive());
    QVERIFY(!window.spin->DownButton()->isDown());
    QTest::mouseRelease(window.spin->DownButton(), button);
  }
  QCOMPARE(window.spin->text(), QStringLiteral("10"));
}

void SpinEditTest::stepButtonPressFocusesField() {
  Window window(32, 240);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("100"));
  // The focus starts in the other field, so the press has to bring it over; with the spin edit
  // focused beforehand the test would prove nothing.
  window.other->setFocus();
  QTest::mousePress(window.spin->UpButton(), Qt::LeftButton);
  QVERIFY(window.spin->hasFocus());
  QCOMPARE(window.spin->text(), QStringLiteral("100"));  // the press alone makes no step
  QTest::mouseRelease(window.spin->UpButton(), Qt::LeftButton);
  QCOMPARE(window.spin->text(), QStringLiteral("101"));
}

void SpinEditTest::disabledFieldKeepsTextAndTakesNothing() {
  Window window(32, 240);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("100"));
  window.other->setFocus();
  // Disabled while the focus is elsewhere. The text of 100 must survive the change of state.
  window.spin->setEnabled(false);
  QCOMPARE(window.spin->text(), QStringLiteral("100"));
  window.spin->setFocus(Qt::TabFocusReason);
  QVERIFY(!window.spin->hasFocus());
  // Tab from the other field must pass over the disabled one, so asking for the focus in code and
  // moving by keyboard both fail to reach it.
  QTest::keyClick(window.other, Qt::Key_Tab);
  QVERIFY(!window.spin->hasFocus());
  // These events are sent straight to the widgets, without relying on focus. Click, typed digit
  // and arrow key must each leave the text alone.
  QTest::mouseClick(window.spin->UpButton(), Qt::LeftButton);
  QTest::keyClicks(window.spin, QStringLiteral("5"));
  QTest::keyClick(window.spin, Qt::Key_Up);
  QCOMPARE(window.spin->text(), QStringLiteral("100"));
  // A user has to be able to see that the field is disabled, so its text colour must differ from
  // the active one.
  QVERIFY(window.spin->palette().color(QPalette::Disabled, QPalette::Text) !=
          window.spin->palette().color(QPalette::Active, QPalette::Text));
}

void SpinEditTest::readOnlyFieldBeepsOnStep() {
  Window window(0, 0);
  QVERIFY(QTest::qWaitForWindowActive(&window.widget));
  window.spin->setText(QStringLiteral("5"));
  // Read-only has to block steps as well as typing, although a step changes the text from code and
  // not through typed characters.
  window.spin->setReadOnly(true);
  window.spin->setFocus();
  QSignalSpy beeps(window.spin, &TSpinEdit::beeped);
  QTest::keyClick(window.spin, Qt::Key_Up);
  QTest::mouseClick(window.spin->DownButton(), Qt::LeftButton);
  QCOMPARE(window.spin->text(), QStringLiteral("5"));
  // One beep for the key and one for the click: press and release together count as a single
  // refused step.
  QCOMPARE(beeps.count(), 2);
}

QTEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
