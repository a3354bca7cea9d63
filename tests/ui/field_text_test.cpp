// The text fields hold Windows-1251 bytes: every byte survives a trip into a
// field and back, and a character the code page cannot hold enters as "?".
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <string>

#include "ui/controls.h"
#include "ui/field_text.h"
#include "ui/spin_edit.h"

Q_DECLARE_METATYPE(std::string)

namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

QByteArray Hex(const std::string& bytes) { return QByteArray::fromStdString(bytes).toHex(' '); }

}  // namespace

class FieldTextTest : public QObject {
  Q_OBJECT
 private slots:
  void memoKeepsEveryByte_data();
  void memoKeepsEveryByte();
  void memoLinesAreCrLf();
  void editKeepsEveryByte();
  void characterOutsideCodePageEntersAsQuestionMark_data();
  void characterOutsideCodePageEntersAsQuestionMark();
  void memoPasteBreaksLinesWithCrLf();
  void memoInputMethodCommitIsKeptToCodePage();
};

// clang-format off
void FieldTextTest::memoKeepsEveryByte_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::newRow("all 256 bytes in order") << AllBytes();
  std::string reversed = AllBytes();
  std::reverse(reversed.begin(), reversed.end());
  QTest::newRow("all 256 bytes reversed (LF before CR)") << reversed;
  QTest::newRow("no-break space 0xA0 between words") << std::string("a\xA0" "b\xA0");
  QTest::newRow("byte 0x98, no character of its own") << std::string("\x98\x98x");
  QTest::newRow("lone CR and lone LF") << std::string("a\rb\nc\n\rd");
  QTest::newRow("CR CR LF") << std::string("a\r\r\nb");
  QTest::newRow("NUL bytes") << std::string("a\0b\0", 4);
  QTest::newRow("text ending with CR LF") << std::string("line\r\n");
  QTest::newRow("empty lines only") << std::string("\r\n\r\n");
  QTest::newRow("empty") << std::string();
  QTest::newRow("cyrillic and typography") << std::string("\xC0\xFF\xA8\xB8\x85\x96\x97\x88\xB9");
}
// clang-format on

void FieldTextTest::memoKeepsEveryByte() {
  QFETCH(std::string, bytes);
  i2v::TMemo memo(nullptr);
  memo.SetTextBytes(bytes);
  const std::string back = memo.TextBytes();
  QCOMPARE(Hex(back), Hex(bytes));
}

void FieldTextTest::memoLinesAreCrLf() {
  i2v::TMemo memo(nullptr);
  memo.SetTextBytes("one\r\ntwo\r\nthree");
  QCOMPARE(memo.document()->blockCount(), 3);
  QCOMPARE(memo.document()->findBlockByNumber(1).text(), QStringLiteral("two"));
  // Enter in the field starts a new line: CR LF in the bytes.
  memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&memo, Qt::Key_Return);
  QTest::keyClicks(&memo, QStringLiteral("four"));
  QCOMPARE(Hex(memo.TextBytes()), Hex("one\r\ntwo\r\nthree\r\nfour"));
}

void FieldTextTest::editKeepsEveryByte() {
  i2v::TEdit edit(nullptr);
  edit.SetTextBytes(AllBytes());
  QCOMPARE(Hex(edit.TextBytes()), Hex(AllBytes()));
  i2v::TSpinEdit spin(nullptr);
  spin.SetTextBytes(AllBytes());
  QCOMPARE(Hex(spin.TextBytes()), Hex(AllBytes()));
}

// clang-format off
void FieldTextTest::characterOutsideCodePageEntersAsQuestionMark_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("entered");
  QTest::addColumn<std::string>("bytes");
  const QString mixed = QString::fromUtf8("Ж漢€x");  // CJK is not in the code page; € is (0x88)
  const std::string mixedBytes("\xC6?\x88x");
  const QString emoji = QString::fromUtf8("a😀b");  // one character, two UTF-16 units
  for (const char* how : {"typed", "pasted", "set"}) {
    QTest::addRow("%s, mixed", how) << QString::fromLatin1(how) << mixed << mixedBytes;
    QTest::addRow("%s, outside the BMP", how) << QString::fromLatin1(how) << emoji << std::string("a?b");
  }
}
// clang-format on

void FieldTextTest::characterOutsideCodePageEntersAsQuestionMark() {
  QFETCH(QString, how);
  QFETCH(QString, entered);
  QFETCH(std::string, bytes);
  QWidget window;
  auto* memo = new i2v::TMemo(&window);
  auto* edit = new i2v::TEdit(&window);
  auto* spin = new i2v::TSpinEdit(&window);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const auto enter = [&](QWidget* field) {
    field->setFocus();
    if (how == u"typed") {
      // A key press carries a whole character; a surrogate pair is one press.
      for (qsizetype i = 0; i < entered.size(); ++i) {
        const qsizetype length = entered[i].isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, entered.mid(i, length));
        QApplication::sendEvent(field, &press);
        i += length - 1;
      }
    } else if (how == u"pasted") {
      QApplication::clipboard()->setText(entered);
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
      line->setText(entered);
    } else {
      static_cast<QPlainTextEdit*>(field)->setPlainText(entered);
    }
  };
  enter(edit);
  QCOMPARE(Hex(edit->TextBytes()), Hex(bytes));
  QCOMPARE(edit->text(), i2v::OneLineTextFromBytes(bytes));  // shown as held
  if (how != u"typed") {  // a spin edit refuses typed letters; pasted and set text enter
    enter(spin);
    QCOMPARE(Hex(spin->TextBytes()), Hex(bytes));
  }
  if (how != u"set") {  // setPlainText is the program's own path (SetTextBytes)
    enter(memo);
    QCOMPARE(Hex(memo->TextBytes()), Hex(bytes));
    QCOMPARE(memo->toPlainText(), i2v::OneLineTextFromBytes(bytes));
  }
}

void FieldTextTest::memoPasteBreaksLinesWithCrLf() {
  i2v::TMemo memo(nullptr);
  memo.show();
  QVERIFY(QTest::qWaitForWindowExposed(&memo));
  QApplication::clipboard()->setText(QString::fromUtf8("a\nb\r\nc\rd\u2029e"));
  QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Hex(memo.TextBytes()), Hex("a\r\nb\r\nc\r\nd\r\ne"));
  // The private characters that hold lone CR and LF bytes cannot be pasted in.
  memo.clear();
  QApplication::clipboard()->setText(QString(QChar(i2v::kLoneCr)) + QChar(i2v::kLoneLf));
  QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Hex(memo.TextBytes()), Hex("??"));
}

void FieldTextTest::memoInputMethodCommitIsKeptToCodePage() {
  i2v::TMemo memo(nullptr);
  memo.show();
  QVERIFY(QTest::qWaitForWindowExposed(&memo));
  memo.setFocus();
  QInputMethodEvent event;
  event.setCommitString(QString::fromUtf8("ы漢"));
  QApplication::sendEvent(&memo, &event);
  QCOMPARE(Hex(memo.TextBytes()), Hex("\xFB?"));
}

QTEST_MAIN(FieldTextTest)
#include "field_text_test.moc"
