// The error box and the handler wrapper: caption, text with its full stop
// in the right encoding, stop icon, one OK button; no exception escapes a
// handler.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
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
  void handlerExceptionsBecomeBoxes_data();
  void handlerExceptionsBecomeBoxes();
  void handlerWithoutErrorShowsNothing();
  void boxIsStopIconWithOneOkButton();
  void aShortMessageLeavesRoomForTheWholeCaption();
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

void ErrorBoxTest::handlerExceptionsBecomeBoxes_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  QTest::newRow("conversion error") << 0 << "Division by zero.";
  QTest::newRow("line format error") << 1 << "Format '%x' invalid or incompatible with argument.";
  QTest::newRow("out of memory") << 2 << "Out of memory.";
  QTest::newRow("std::bad_alloc") << 3 << "Out of memory.";
  QTest::newRow("picture error") << 4 << "Unknown picture file extension (.)";
  // Paths are the file system's UTF-8 bytes; engine texts are Windows-1251.
  QTest::newRow("file error quoting a Cyrillic path")
      << 5 << QString::fromUtf8("Cannot open file \"/tmp/Привет.bmp\". No such file or directory.");
  QTest::newRow("line format error quoting Windows-1251 text")
      << 6 << QString::fromUtf8("Format '%Ж' invalid or incompatible with argument.");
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
      case 4: throw i2v::PictureError("Unknown picture file extension (.)");
      case 5:
        throw i2v::FileError(
            "Cannot open file \"/tmp/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.bmp\". "
            "No such file or directory");
      default: throw i2v::LineFormatError("Format '%\xC6' invalid or incompatible with argument");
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
  const auto box = i2v::MakeErrorBox(i2v::ErrorBoxFor("Division by zero."), nullptr);
  QCOMPARE(box->windowTitle(), QStringLiteral("Picturetool"));
  QCOMPARE(box->text(), QStringLiteral("Division by zero."));
  QCOMPARE(box->icon(), QMessageBox::Critical);
  QCOMPARE(box->buttons().size(), 1);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(box->textFormat(), Qt::PlainText);  // a "<" in a message is shown as typed
}

void ErrorBoxTest::aShortMessageLeavesRoomForTheWholeCaption() {
  // "Division by zero." alone makes a box narrower than its caption in a
  // window manager's frame.
  for (const char* message : {"Division by zero.", "Out of memory."}) {
    const auto box = i2v::MakeErrorBox(i2v::ErrorBoxFor(message), nullptr);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance(box->windowTitle()) +
                                 i2v::kCaptionFrameAllowance,
             qPrintable(QString::number(box->width())));
    box->hide();
  }
  // A long message still sets the width; the caption's room adds nothing.
  const QString longText(300, QLatin1Char('x'));
  const auto wide = i2v::MakeErrorBox(i2v::ErrorBoxFor(longText.toStdString()), nullptr);
  wide->show();
  QVERIFY(QTest::qWaitForWindowExposed(wide.get()));
  QVERIFY(wide->width() > i2v::ErrorBoxMinimumWidth(wide->windowTitle()));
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
