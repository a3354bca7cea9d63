// The error box and the handler wrapper: caption, text with its full stop,
// stop icon, one OK button; no exception escapes a handler.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <new>
#include <optional>
#include <stdexcept>

#include "engine/errors.h"
#include "pictures/errors.h"
#include "ui/application.h"
#include "ui/error_box.h"

Q_DECLARE_METATYPE(std::string)

class ErrorBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup();
  void textGetsFullStopByRule_data();
  void textGetsFullStopByRule();
  void handlerExceptionsBecomeBoxes_data();
  void handlerExceptionsBecomeBoxes();
  void handlerWithoutErrorShowsNothing();
  void boxIsStopIconWithOneOkButton();
  void shownBoxWaitsForOk();

 private:
  std::optional<i2v::ErrorBoxContent> shown_;
  int shownCount_ = 0;
};

void ErrorBoxTest::initTestCase() {
  i2v::SetApplicationTitle(QStringLiteral("Picturetool"));
  i2v::SetErrorBoxHook([this](const i2v::ErrorBoxContent& content) {
    shown_ = content;
    ++shownCount_;
  });
}

void ErrorBoxTest::cleanup() {
  shown_.reset();
  shownCount_ = 0;
}

void ErrorBoxTest::textGetsFullStopByRule_data() {
  QTest::addColumn<std::string>("message");
  QTest::addColumn<QString>("text");
  QTest::newRow("ends in a letter") << std::string("Division by zero") << "Division by zero.";
  QTest::newRow("ends in a full stop") << std::string("Bad file.") << "Bad file.";
  QTest::newRow("ends in a bracket") << std::string("Unknown picture file extension (.txt)")
                                     << "Unknown picture file extension (.txt)";
  QTest::newRow("ends in a quote (code above '.')")
      << std::string("Format '%x' invalid") << "Format '%x' invalid.";
  QTest::newRow("ends in a comma (code below '.')") << std::string("a,") << "a,";
  QTest::newRow("ends in a digit") << std::string("code 7") << "code 7.";
  QTest::newRow("empty gets nothing") << std::string() << "";
  QTest::newRow("Windows-1251 letter, shown as Unicode")
      << std::string("\xCE\xF8\xE8\xE1\xEA\xE0") << QString::fromUtf8("Ошибка.");
}

void ErrorBoxTest::textGetsFullStopByRule() {
  QFETCH(std::string, message);
  QFETCH(QString, text);
  const i2v::ErrorBoxContent content = i2v::ErrorBoxFor(message);
  QCOMPARE(content.text, text);
  QCOMPARE(content.caption, QStringLiteral("Picturetool"));
}

void ErrorBoxTest::handlerExceptionsBecomeBoxes_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  QTest::newRow("conversion error") << 0 << "Division by zero.";
  QTest::newRow("line format error") << 1 << "Format '%x' invalid or incompatible with argument.";
  QTest::newRow("out of memory") << 2 << "Out of memory.";
  QTest::newRow("std::bad_alloc") << 3 << "Out of memory.";
  QTest::newRow("picture error") << 4 << "Unknown picture file extension (.)";
}

void ErrorBoxTest::handlerExceptionsBecomeBoxes() {
  QFETCH(int, kind);
  QFETCH(QString, text);
  bool ranToTheThrow = false;
  i2v::RunHandler([&] {
    ranToTheThrow = true;
    switch (kind) {
      case 0: throw i2v::ConversionError("Division by zero");
      case 1: throw i2v::LineFormatError("Format '%x' invalid or incompatible with argument");
      case 2: throw i2v::OutOfMemoryError();
      case 3: throw std::bad_alloc();
      default: throw i2v::PictureError("Unknown picture file extension (.)");
    }
  });
  QVERIFY(ranToTheThrow);
  QCOMPARE(shownCount_, 1);
  QCOMPARE(shown_->text, text);
  QCOMPARE(shown_->caption, QStringLiteral("Picturetool"));
  // The window goes on: the next handler runs normally.
  bool ranAgain = false;
  i2v::RunHandler([&] { ranAgain = true; });
  QVERIFY(ranAgain);
  QCOMPARE(shownCount_, 1);
}

void ErrorBoxTest::handlerWithoutErrorShowsNothing() {
  int runs = 0;
  i2v::RunHandler([&] { ++runs; });
  QCOMPARE(runs, 1);
  QCOMPARE(shownCount_, 0);
}

void ErrorBoxTest::boxIsStopIconWithOneOkButton() {
  const auto box = i2v::MakeErrorBox(i2v::ErrorBoxFor("Division by zero"), nullptr);
  QCOMPARE(box->windowTitle(), QStringLiteral("Picturetool"));
  QCOMPARE(box->text(), QStringLiteral("Division by zero."));
  QCOMPARE(box->icon(), QMessageBox::Critical);
  QCOMPARE(box->buttons().size(), 1);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(box->textFormat(), Qt::PlainText);  // a "<" in a message is shown as typed
}

void ErrorBoxTest::shownBoxWaitsForOk() {
  // Without the hook the box is shown modally; the handler's caller goes on
  // once OK is pressed.
  i2v::SetErrorBoxHook({});
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer poll;
  connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(10);
  i2v::RunHandler([] { throw i2v::ConversionError("Division by zero"); });
  poll.stop();
  initTestCase();  // the recording hook again
  QCOMPARE(title, QStringLiteral("Picturetool"));
  QCOMPARE(text, QStringLiteral("Division by zero."));
  QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(ErrorBoxTest)
#include "error_box_test.moc"
