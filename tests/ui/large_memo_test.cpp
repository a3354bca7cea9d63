// The result view holds any bytes and edits them like a memo: what is set
// comes back unchanged, keys edit CR LF lines, typed and pasted text enters
// as code page bytes, the caret stays on screen, and a large text edits
// correctly far from its start.
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTestEventList>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ui/field_text.h"
#include "ui/large_memo.h"

// QTest keeps the cells of a data table as meta-type values; this declaration makes std::string a
// type that a column can hold, so rows can carry raw bytes, NULs among them.
Q_DECLARE_METATYPE(std::string)

namespace {

// Bytes are compared as spaced hex so that a failed comparison prints control bytes readably: CR
// LF shows as "0d 0a". A literal passed in becomes a std::string first and so would stop at a NUL.
QByteArray Hex(const std::string& bytes) { return QByteArray::fromStdString(bytes).toHex(' '); }

std::string AllBytes() {
  std::string bytes;
  // The counter is an int because a byte-sized one could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// The lines of a text as [begin, end) byte offsets: a CR LF pair ends a line,
// any other CR or LF is part of one.
std::vector<std::pair<std::size_t, std::size_t>> LinesOf(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t begin = 0;
  // The bound is written i + 1 < size() because size() - 1 would wrap round on an empty text. The
  // last byte cannot begin a pair, so it needs no look.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      lines.emplace_back(begin, i);
      // The next line begins after both bytes of the pair. In "a\r\r\nb" the pair is found at i =
      // 2, which gives the line [0, 2) with its lone CR, and the next one begins at 4.
      begin = i + 2;
      ++i;
    }
  }
  // The rest is a line even when nothing is left: "a\r\n" gives [0, 1) and [3, 3), and an empty
  // text gives the one line [0, 0). So callers can count on at least one line.
  lines.emplace_back(begin, text.size());
  return lines;
}

// Reads the text by the memo's second way out, the writer callback. The pieces are appended in the
// order they come, so the result does not depend on where the memo cuts them.
std::string Written(const i2v::TLargeMemo& memo) {
  std::string bytes;
  memo.WriteTextBytes([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// A memo in a window of its own, shown, active and focused.
std::unique_ptr<i2v::TLargeMemo> ShownMemo(std::string bytes, QSize size = {300, 200}) {
  // Without a parent the memo is a top-level window, which can be made active, and the unique_ptr
  // is its only owner.
  auto memo = std::make_unique<i2v::TLargeMemo>(nullptr);
  memo->resize(size);
  memo->SetTextBytes(std::move(bytes));
  memo->show();
  memo->activateWindow();
  // Keyboard focus needs an active window, so a window that does not become active in time gives
  // null. QVERIFY cannot be used here, since it returns without a value; each caller therefore
  // checks the pointer before using it.
  if (!QTest::qWaitForWindowActive(memo.get())) return nullptr;
  memo->setFocus();
  return memo;
}

bool CaretOnScreen(const i2v::TLargeMemo& memo) {
  // The rectangle comes in the memo's own coordinates, and the viewport's geometry is in those of
  // its parent, the memo, so the two compare directly. The whole caret has to lie inside; one cut
  // off at an edge does not count.
  const QRect caret = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  return !caret.isEmpty() && memo.viewport()->geometry().contains(caret);
}

// Sends a press that carries only text, with key code 0, because QTest's key clicks work from
// Latin-1 characters and cannot type Cyrillic or Chinese. sendEvent delivers at once, so the event
// may live on the stack.
void TypeCharacter(QWidget* widget, const QString& character) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
  QApplication::sendEvent(widget, &press);
}

}  // namespace

// QTest runs the private slots in the order of their declaration. A slot ending in _data fills the
// table for the slot of the same name without the ending, which then runs once for each row. The
// class has no fields: each test builds its own memo, and those that read the clipboard fill it
// first.
class LargeMemoTest : public QObject {
  Q_OBJECT
 private slots:
  void bytesComeBackUnchanged_data();
  void bytesComeBackUnchanged();
  void keysEdit_data();
  void keysEdit();
  void doubleClickSelectsTheWordUnderThePointer_data();
  void doubleClickSelectsTheWordUnderThePointer();
  void enteredTextBecomesCodePageBytes_data();
  void enteredTextBecomesCodePageBytes();
  void pasteBreaksLinesWithCrLf_data();
  void pasteBreaksLinesWithCrLf();
  void copyAndCutGiveUnicodeLines();
  void tabMovesTheFocusOn_data();
  void tabMovesTheFocusOn();
  void caretStaysOnScreen_data();
  void caretStaysOnScreen();
  void wordWrapIsOnScreenOnly_data();
  void wordWrapIsOnScreenOnly();
  void awkwardTextsShowAndEdit_data();
  void awkwardTextsShowAndEdit();
  void editsNearTheEndOfALargeText();
  void randomEditsMatchAPlainByteString();
};

void LargeMemoTest::bytesComeBackUnchanged_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<int>("lines");
  QTest::newRow("all 256 bytes in order (LF before CR)") << AllBytes() << 1;
  std::string eachOnItsLine;
  // Each of the 256 lines ends in its own CR LF and an empty line follows the last, which makes
  // 257. The bytes CR and LF add none: "x\r\r\n" and "x\n\r\n" each hold a single pair.
  for (int b = 0; b < 256; ++b) eachOnItsLine += std::string("x") + static_cast<char>(b) + "\r\n";
  QTest::newRow("each byte on a line of its own") << eachOnItsLine << 257;
  QTest::newRow("empty") << std::string() << 1;
  QTest::newRow("lone CR") << std::string("a\rb") << 1;
  QTest::newRow("lone LF") << std::string("a\nb") << 1;
  QTest::newRow("LF CR") << std::string("a\n\rb") << 1;
  // Only the second CR pairs with the LF; the first stays in the line as its last byte.
  QTest::newRow("CR CR LF") << std::string("a\r\r\nb") << 2;
  QTest::newRow("CR LF LF") << std::string("a\r\n\nb") << 2;
  QTest::newRow("CR LF at the end") << std::string("line\r\n") << 2;
  QTest::newRow("line breaks only") << std::string("\r\n\r\n") << 3;
  // The length is given because the literal holds NULs, at which the plain constructor would stop.
  // The 7 bytes are the line "a\0", the pair, and the line "\0b\0".
  QTest::newRow("NUL bytes") << std::string("a\0\r\n\0b\0", 7) << 2;
}

void LargeMemoTest::bytesComeBackUnchanged() {
  QFETCH(std::string, bytes);
  QFETCH(int, lines);
  i2v::TLargeMemo memo(nullptr);
  memo.SetTextBytes(bytes);
  QCOMPARE(Hex(memo.TextBytes()), Hex(bytes));
  QCOMPARE(Hex(Written(memo)), Hex(bytes));
  QCOMPARE(memo.TextSize(), bytes.size());
  QCOMPARE(memo.LineCount(), static_cast<std::size_t>(lines));
  std::string joined;
  // Joining the lines with CR LF has to give the text again. This shows that LineBytes leaves the
  // pair out and keeps lone CRs and LFs in.
  for (std::size_t line = 0; line < memo.LineCount(); ++line) {
    if (line > 0) joined += "\r\n";
    joined += memo.LineBytes(line);
  }
  QCOMPARE(Hex(joined), Hex(bytes));

  // The same bytes handed over at the front of a larger buffer: only the
  // given size counts.
  i2v::LargeBuffer buffer(bytes.size() + 3);
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  // Read by mistake, this tail would show at once: three more bytes and one more line.
  std::memcpy(buffer.data() + bytes.size(), "\r\nx", 3);
  i2v::TLargeMemo fromBuffer(nullptr);
  fromBuffer.SetTextBytes(std::move(buffer), bytes.size());
  QCOMPARE(Hex(fromBuffer.TextBytes()), Hex(bytes));
  QCOMPARE(Hex(Written(fromBuffer)), Hex(bytes));
  QCOMPARE(fromBuffer.LineCount(), static_cast<std::size_t>(lines));
}

// clang-format off
void LargeMemoTest::keysEdit_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("column");
  QTest::addColumn<QTestEventList>("keys");
  QTest::addColumn<std::string>("expected");
  QTest::addColumn<int>("caretLine");
  QTest::addColumn<int>("caretColumn");

  // Builds a list with the presses first and the typed text after them. A row that needs more
  // presses after its typing extends the list in a lambda called on the spot.
  const auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses,
                       const QString& typed = {}) {
    QTestEventList list;
    for (const auto& [key, modifiers] : presses) list.addKeyClick(key, modifiers);
    if (!typed.isEmpty()) list.addKeyClicks(typed);
    return list;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

  QTest::newRow("typing goes in at the caret")
      << std::string("abc") << 0 << 1 << keys({}, "XY") << std::string("aXYbc") << 0 << 3;
  QTest::newRow("Enter splits the line with CR LF")
      << std::string("abc") << 0 << 1 << keys({{Qt::Key_Return, none}}) << std::string("a\r\nbc")
      << 1 << 0;
  QTest::newRow("Enter in place of two selected bytes")
      << std::string("abXYcd") << 0 << 2
      << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Return, none}})
      << std::string("ab\r\ncd") << 1 << 0;
  QTest::newRow("Backspace at a line start joins across CR LF")
      << std::string("ab\r\ncd") << 1 << 0 << keys({{Qt::Key_Backspace, none}})
      << std::string("abcd") << 0 << 2;
  QTest::newRow("Delete at a line end joins the next line")
      << std::string("ab\r\ncd") << 0 << 2 << keys({{Qt::Key_Delete, none}})
      << std::string("abcd") << 0 << 2;
  QTest::newRow("Backspace at the start of the text does nothing")
      << std::string("ab") << 0 << 0 << keys({{Qt::Key_Backspace, none}}) << std::string("ab")
      << 0 << 0;
  QTest::newRow("Delete at the end of the text does nothing")
      << std::string("ab\r\n") << 1 << 0 << keys({{Qt::Key_Delete, none}})
      << std::string("ab\r\n") << 1 << 0;
  QTest::newRow("typing replaces a Shift+Right selection")
      << std::string("hello world") << 0 << 0
      << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift},
               {Qt::Key_Right, shift}, {Qt::Key_Right, shift}},
              "X")
      << std::string("X world") << 0 << 1;
  // Two Shift+Down take the selection from (0, 1) to (2, 1), that is "b", both line breaks, "cd"
  // and "e". One Z replaces it all and the three lines become one.
  QTest::newRow("typing replaces a selection over lines")
      << std::string("ab\r\ncd\r\nef") << 0 << 1
      << keys({{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}, "Z") << std::string("aZf") << 0
      << 2;
  QTest::newRow("Shift+Left selection goes with Backspace")
      << std::string("abcd") << 0 << 4
      << keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Backspace, none}})
      << std::string("ab") << 0 << 2;
  QTest::newRow("Ctrl+A and Delete empty the text")
      << std::string("a\r\nb\r\n") << 0 << 0 << keys({{Qt::Key_A, ctrl}, {Qt::Key_Delete, none}})
      << std::string() << 0 << 0;
  // End goes to column 3 for the "!", Home back to column 0 for the "^", which leaves the caret
  // after it in column 1.
  QTest::newRow("End and Home") << std::string("abc\r\ndef") << 1 << 1
                                << [&] {
                                     QTestEventList list = keys({{Qt::Key_End, none}}, "!");
                                     list.addKeyClick(Qt::Key_Home);
                                     list.addKeyClicks("^");
                                     return list;
                                   }()
                                << std::string("abc\r\n^def!") << 1 << 1;
  QTest::newRow("Ctrl+End and Ctrl+Home") << std::string("abc\r\ndef") << 0 << 1
                                          << [&] {
                                               QTestEventList list = keys({{Qt::Key_End, ctrl}}, "!");
                                               list.addKeyClick(Qt::Key_Home, ctrl);
                                               list.addKeyClicks("^");
                                               return list;
                                             }()
                                          << std::string("^abc\r\ndef!") << 0 << 1;
  // The line "xy" ends before the caret's x, yet the next Down comes back to column 4. Both long
  // lines begin with "abcd", so the same x is the same column in any font.
  QTest::newRow("Down past a short line keeps the x")
      << std::string("abcdef\r\nxy\r\nabcdef") << 0 << 4
      << keys({{Qt::Key_Down, none}, {Qt::Key_Down, none}}, "|")
      << std::string("abcdef\r\nxy\r\nabcd|ef") << 2 << 5;
  QTest::newRow("Right and Left cross line breaks")
      << std::string("ab\r\ncd") << 0 << 2
      << [&] {
           QTestEventList list = keys({{Qt::Key_Right, none}}, "1");
           list.addKeyClick(Qt::Key_Left);
           list.addKeyClick(Qt::Key_Left);
           list.addKeyClicks("2");
           return list;
         }()
      << std::string("ab2\r\n1cd") << 0 << 3;
  QTest::newRow("Ctrl+Backspace deletes a word")
      << std::string("one two") << 0 << 7 << keys({{Qt::Key_Backspace, ctrl}})
      << std::string("one ") << 0 << 4;
  // A word is a run of bytes other than space and tab: punctuation and
  // Cyrillic letters belong to it.
  QTest::newRow("Ctrl+Left goes to word starts over blanks and punctuation")
      << std::string("ab, cd\tef") << 0 << 9
      << keys({{Qt::Key_Left, ctrl}, {Qt::Key_Left, ctrl}}, "|")
      << std::string("ab, |cd\tef") << 0 << 5;
  // The line break is a stop of its own: one press goes to column 2, the end of "ab", and not on
  // to the start of that word. Typing the mark then makes the column 3.
  QTest::newRow("Ctrl+Left at a line start goes to the end of the line before")
      << std::string("ab\r\ncd") << 1 << 0 << keys({{Qt::Key_Left, ctrl}}, "|")
      << std::string("ab|\r\ncd") << 0 << 3;
  // From column 1 the word "ab,cd" runs to column 5 and the two blanks to 7, where "ef" starts;
  // the typed mark moves the caret to 8.
  QTest::newRow("Ctrl+Right goes past the word and the blanks after it")
      << std::string("ab,cd  ef") << 0 << 1 << keys({{Qt::Key_Right, ctrl}}, "|")
      << std::string("ab,cd  |ef") << 0 << 8;
  QTest::newRow("Ctrl+Right at a line end goes to the start of the next line")
      << std::string("ab\r\ncd") << 0 << 2 << keys({{Qt::Key_Right, ctrl}}, "|")
      << std::string("ab\r\n|cd") << 1 << 1;
  // These bytes are above 0x7F, and so negative where char is signed. They have to count as word
  // bytes all the same.
  QTest::newRow("Ctrl+Left over Windows-1251 letters")
      << std::string("\xE0\xE1 \xC2\xC3") << 0 << 5 << keys({{Qt::Key_Left, ctrl}}, "|")
      << std::string("\xE0\xE1 |\xC2\xC3") << 0 << 4;
  QTest::newRow("Ctrl+Shift+Right selects to the next word")
      << std::string("one two") << 0 << 0 << keys({{Qt::Key_Right, ctrl | shift}}, "X")
      << std::string("Xtwo") << 0 << 1;
  // From column 9 the deletion goes back over both blanks and then over "two" to its start in
  // column 4; the blank before the word stays.
  QTest::newRow("Ctrl+Backspace after blanks takes them with the word")
      << std::string("one two  ") << 0 << 9 << keys({{Qt::Key_Backspace, ctrl}})
      << std::string("one ") << 0 << 4;
  QTest::newRow("Ctrl+Backspace at a line start joins the lines")
      << std::string("ab\r\ncd") << 1 << 0 << keys({{Qt::Key_Backspace, ctrl}})
      << std::string("abcd") << 0 << 2;
  // From inside "two" the deletion takes "wo" and the blank after it, columns 5 to 7, so the "t"
  // left over meets "three".
  QTest::newRow("Ctrl+Delete deletes up to the next word")
      << std::string("one two three") << 0 << 5 << keys({{Qt::Key_Delete, ctrl}})
      << std::string("one tthree") << 0 << 5;
  QTest::newRow("Ctrl+Delete at a line end joins the lines")
      << std::string("ab\r\ncd") << 0 << 2 << keys({{Qt::Key_Delete, ctrl}})
      << std::string("abcd") << 0 << 2;
  // The text is its bytes: a lone CR and a lone LF that meet are a line break.
  QTest::newRow("deleting what stood between a lone CR and LF breaks the line")
      << std::string("x\rZ\ny") << 0 << 2 << keys({{Qt::Key_Delete, none}})
      << std::string("x\r\ny") << 1 << 0;
  // The three typed characters come out with a single Ctrl+Z, so typing in a row is one step to
  // undo.
  QTest::newRow("Ctrl+Z takes back the typing")
      << std::string("12") << 0 << 1 << [&] {
           QTestEventList list = keys({}, "abc");
           list.addKeyClick(Qt::Key_Z, ctrl);
           return list;
         }() << std::string("12") << 0 << 1;
  // There is one step of undo, and undoing is itself undone by the next Ctrl+Z. The caret returns
  // to the end of the typed text, column 4.
  QTest::newRow("Ctrl+Z twice redoes")
      << std::string("12") << 0 << 1 << [&] {
           QTestEventList list = keys({}, "abc");
           list.addKeyClick(Qt::Key_Z, ctrl);
           list.addKeyClick(Qt::Key_Z, ctrl);
           return list;
         }() << std::string("1abc2") << 0 << 4;
  QTest::newRow("Ctrl+Z takes back Enter")
      << std::string("ab") << 0 << 1 << keys({{Qt::Key_Return, none}, {Qt::Key_Z, ctrl}})
      << std::string("ab") << 0 << 1;
  // Deleting the Z made two lines of one, and undo has to make them one again. The caret ends in
  // column 4, after the LF, and not beside the Z that came back.
  QTest::newRow("Ctrl+Z parts a lone CR and LF that met again")
      << std::string("x\rZ\ny") << 0 << 2 << keys({{Qt::Key_Delete, none}, {Qt::Key_Z, ctrl}})
      << std::string("x\rZ\ny") << 0 << 4;
}
// clang-format on

void LargeMemoTest::keysEdit() {
  QFETCH(std::string, text);
  QFETCH(int, line);
  QFETCH(int, column);
  QFETCH(QTestEventList, keys);
  QFETCH(std::string, expected);
  QFETCH(int, caretLine);
  QFETCH(int, caretColumn);
  const auto memo = ShownMemo(text);
  QVERIFY(memo);
  // The caret is placed after the text is set and before the keys are played, since each row's
  // keys start from this place.
  memo->SetCaret(line, column);
  keys.simulate(memo.get());
  QCOMPARE(Hex(memo->TextBytes()), Hex(expected));
  // The expected count comes from a plain scan of the expected bytes, so it does not lean on the
  // memo's own bookkeeping of lines.
  QCOMPARE(memo->LineCount(), LinesOf(expected).size());
  QCOMPARE(memo->TextSize(), expected.size());
  QCOMPARE(memo->CaretLine(), static_cast<std::size_t>(caretLine));
  QCOMPARE(memo->CaretColumn(), static_cast<std::size_t>(caretColumn));
}

void LargeMemoTest::doubleClickSelectsTheWordUnderThePointer_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("column");  // the pointer is over the left part of this byte
  QTest::addColumn<std::string>("word");
  // Byte 5 is the full stop itself, so a word that ended at punctuation would fail here.
  QTest::newRow("punctuation belongs to the word")
      << std::string("aa bb.cc\tdd") << 5 << std::string("bb.cc");
  QTest::newRow("first word of the line") << std::string("one two") << 1 << std::string("one");
  // The pointer is over the first byte, just right of the blank, and still has to pick the word
  // and not the blank.
  QTest::newRow("first byte of a word after a blank")
      << std::string("one two") << 4 << std::string("two");
  QTest::newRow("last word of the line") << std::string("one two") << 5 << std::string("two");
  QTest::newRow("Windows-1251 letters")
      << std::string("\xE0\xE1 \xC2\xC3\xC4") << 4 << std::string("\xC2\xC3\xC4");
}

void LargeMemoTest::doubleClickSelectsTheWordUnderThePointer() {
  QFETCH(std::string, text);
  QFETCH(int, column);
  QFETCH(std::string, word);
  // The second line is there so that a selection running past the end of the first would show in
  // the rows for its last word.
  const auto memo = ShownMemo(text + "\r\nsecond line");
  QVERIFY(memo);
  // A quarter into the byte: nearer the caret's place before it than after.
  memo->SetCaret(0, static_cast<std::size_t>(column));
  // The carets before and after the byte measure its place on the screen, so the test does not
  // depend on the font.
  const QRect before = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  memo->SetCaret(0, static_cast<std::size_t>(column) + 1);
  const QRect after = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // At least 4 pixels are needed for a quarter of the width to be a whole pixel or more. With
  // edges at 20 and 28 the pointer goes to 22, nearer to 20.
  QVERIFY(after.left() - before.left() >= 4);
  const QPoint at(before.left() + (after.left() - before.left()) / 4, before.center().y());
  // Mouse events go to the viewport, while the point was worked out in the memo's coordinates, so
  // it is mapped first.
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                     memo->viewport()->mapFrom(memo.get(), at));
  QCOMPARE(Hex(memo->SelectedBytes()), Hex(word));
}

void LargeMemoTest::enteredTextBecomesCodePageBytes_data() {
  QTest::addColumn<bool>("byInputMethod");
  QTest::addColumn<QString>("entered");
  QTest::addColumn<std::string>("bytes");
  // The expected bytes are Windows-1251, where the euro sign is 0x88. A character that the code
  // page lacks gives one "?", even where it takes two UTF-16 units.
  const struct {
    const char* name;
    QString text;
    std::string bytes;
  } cases[] = {
      {"cyrillic", QString::fromUtf8("Жё"), "\xC6\xB8"},
      {"euro sign and no-break space", QString::fromUtf8("€\u00A0"), "\x88\xA0"},
      {"chinese", QString::fromUtf8("漢"), "?"},
      {"outside the BMP (one character, one ?)", QString::fromUtf8("😀"), "?"},
  };
  for (const auto& c : cases) {
    // Each case becomes two rows with the same expected bytes, so a key press and an input method
    // commit have to agree.
    QTest::addRow("typed, %s", c.name) << false << c.text << c.bytes;
    QTest::addRow("input method, %s", c.name) << true << c.text << c.bytes;
  }
}

void LargeMemoTest::enteredTextBecomesCodePageBytes() {
  QFETCH(bool, byInputMethod);
  QFETCH(QString, entered);
  QFETCH(std::string, bytes);
  // The brackets show that the bytes went in at the caret and that nothing on either side was
  // lost.
  const auto memo = ShownMemo("[]");
  QVERIFY(memo);
  memo->SetCaret(0, 1);
  if (byInputMethod) {
    QInputMethodEvent event;
    event.setCommitString(entered);
    QApplication::sendEvent(memo.get(), &event);
  } else {
    // A key press carries a whole character; a surrogate pair is one press.
    for (qsizetype i = 0; i < entered.size(); ++i) {
      // For an emoji, entered.size() is 2 and length is 2, so both halves go in one press; i then
      // moves on by 1 here and by 1 in the loop. Sent apart, each half would be a character that
      // means nothing.
      const qsizetype length = entered[i].isHighSurrogate() ? 2 : 1;
      TypeCharacter(memo.get(), entered.mid(i, length));
      i += length - 1;
    }
  }
  QCOMPARE(Hex(memo->TextBytes()), Hex("[" + bytes + "]"));
  // The column counts bytes of the text, not UTF-16 units: after "Жё" it is 1 + 2 = 3.
  QCOMPARE(memo->CaretColumn(), 1 + bytes.size());
}

// clang-format off
void LargeMemoTest::pasteBreaksLinesWithCrLf_data() {
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<std::string>("expected");
  QTest::addColumn<int>("caretLine");
  QTest::addColumn<int>("caretColumn");
  // The CR LF counts as one break and not two, so the four letters take four lines. The caret ends
  // after "d", at (3, 1).
  QTest::newRow("CR LF, CR and LF") << QStringLiteral("a\r\nb\rc\nd")
                                    << std::string("<a\r\nb\r\nc\r\nd>") << 3 << 1;
  // The separator at the end of the clipboard text breaks a line too, which leaves ">" on a line
  // of its own with the caret before it.
  QTest::newRow("Unicode line and paragraph separators")
      << QString::fromUtf8("a\u2028b\u2029") << std::string("<a\r\nb\r\n>") << 2 << 0;
  // The column is 4 because "<", the Cyrillic letter's byte, "?" and "x" are one byte each.
  QTest::newRow("characters outside the code page") << QString::fromUtf8("Ж漢x")
                                                    << std::string("<\xC6?x>") << 0 << 4;
  // What holds a lone CR or LF in a copy cannot be pasted back in as one.
  QTest::newRow("lone CR and LF stand-ins")
      << QString(QChar(i2v::kLoneCr)) + QChar(i2v::kLoneLf) << std::string("<?" "?>") << 0 << 3;
}
// clang-format on

void LargeMemoTest::pasteBreaksLinesWithCrLf() {
  QFETCH(QString, clipboard);
  QFETCH(std::string, expected);
  QFETCH(int, caretLine);
  QFETCH(int, caretColumn);
  const auto memo = ShownMemo("<>");
  QVERIFY(memo);
  memo->SetCaret(0, 1);
  QApplication::clipboard()->setText(clipboard);
  QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Hex(memo->TextBytes()), Hex(expected));
  QCOMPARE(memo->CaretLine(), static_cast<std::size_t>(caretLine));
  QCOMPARE(memo->CaretColumn(), static_cast<std::size_t>(caretColumn));
}

void LargeMemoTest::copyAndCutGiveUnicodeLines() {
  // The literal is in two parts because "\xC6ab" would be read as one long hex escape: "a" and "b"
  // are hex digits.
  const auto memo = ShownMemo("\xC6"
                              "ab\r\ncd\r\nef");
  QVERIFY(memo);
  memo->SetCaret(0, 1);
  // The third argument keeps the anchor where the call before put the caret, so the selection runs
  // from (0, 1) to (1, 1).
  memo->SetCaret(1, 1, true);
  QCOMPARE(Hex(memo->SelectedBytes()), Hex("ab\r\nc"));
  QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
  // The clipboard gets one LF for each CR LF, while the selected bytes above still hold the pair.
  // Copying must leave the memo's text as it was.
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab\nc"));
  QCOMPARE(Hex(memo->TextBytes()), Hex("\xC6"
                                       "ab\r\ncd\r\nef"));

  memo->SetCaret(0, 0);
  memo->SetCaret(2, 1, true);
  QTest::keyClick(memo.get(), Qt::Key_X, Qt::ControlModifier);
  // As text the byte 0xC6 is the letter Ж: the copy is decoded from the code page, not passed on
  // byte by byte.
  QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8("Жab\ncd\ne"));
  QCOMPARE(Hex(memo->TextBytes()), Hex("f"));
  QCOMPARE(memo->LineCount(), std::size_t{1});
  // What was cut pastes back to the same bytes.
  QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
  // The way back turns Ж into 0xC6 and each LF into CR LF, so the bytes match those from before
  // the cut.
  QCOMPARE(Hex(memo->TextBytes()), Hex("\xC6"
                                       "ab\r\ncd\r\nef"));
}

void LargeMemoTest::tabMovesTheFocusOn_data() {
  QTest::addColumn<bool>("backwards");
  QTest::newRow("Tab") << false;
  QTest::newRow("Shift+Tab") << true;
}

void LargeMemoTest::tabMovesTheFocusOn() {
  QFETCH(bool, backwards);
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  // Focus moves in the order in which the widgets are created, so the memo has to be made between
  // the two line edits. The window owns all three.
  auto* before = new QLineEdit(&window);
  auto* memo = new i2v::TLargeMemo(&window);
  auto* after = new QLineEdit(&window);
  layout->addWidget(before);
  layout->addWidget(memo);
  layout->addWidget(after);
  memo->SetTextBytes("ab");
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  memo->setFocus();
  QVERIFY(memo->hasFocus());
  memo->SetCaret(0, 1);
  if (backwards) {
    // Qt reports Shift+Tab as the key Backtab with Shift held, so that is what has to be sent.
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
  } else {
    QTest::keyClick(memo, Qt::Key_Tab);
  }
  QVERIFY((backwards ? before : after)->hasFocus());
  // The key only moves the focus; no tab byte may enter the text.
  QCOMPARE(Hex(memo->TextBytes()), Hex("ab"));
}

void LargeMemoTest::caretStaysOnScreen_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<bool>("wrap");
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  QTest::newRow("5000 short lines") << lines + "last" << true;
  std::string words;
  // This makes 3000 bytes without a line break: many rows in a view 300 pixels wide when wrapped,
  // and one very wide row when not.
  for (int i = 0; i < 600; ++i) words += "word ";
  QTest::newRow("last line wraps to more rows than the view holds") << lines + words << true;
  QTest::newRow("last line far wider than the view, no wrap") << lines + words << false;
}

void LargeMemoTest::caretStaysOnScreen() {
  QFETCH(std::string, text);
  QFETCH(bool, wrap);
  const auto memo = ShownMemo(text);
  QVERIFY(memo);
  memo->SetWordWrap(wrap);
  const std::size_t lastLine = memo->LineCount() - 1;

  QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(memo->CaretLine(), lastLine);
  QCOMPARE(memo->CaretColumn(), memo->LineBytes(lastLine).size());
  QVERIFY(memo->TopLine() > 4900);
  QVERIFY(CaretOnScreen(*memo));
  // Typing at the very end makes the last line longer, so the view has to follow the caret after
  // edits as well as after moves.
  QTest::keyClicks(memo.get(), "xyz");
  QVERIFY(CaretOnScreen(*memo));
  QCOMPARE(Hex(memo->TextBytes()), Hex(text + "xyz"));

  QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(memo->TopLine(), std::size_t{0});
  QVERIFY(CaretOnScreen(*memo));
  QTest::keyClick(memo.get(), Qt::Key_PageDown);
  QTest::keyClick(memo.get(), Qt::Key_PageDown);
  QVERIFY(memo->CaretLine() >= 10);
  QVERIFY(memo->TopLine() > 0);
  QVERIFY(CaretOnScreen(*memo));
  QTest::keyClick(memo.get(), Qt::Key_PageUp);
  // Two pages up undo two pages down and stop at the first line.
  QTest::keyClick(memo.get(), Qt::Key_PageUp);
  QCOMPARE(memo->CaretLine(), std::size_t{0});
  QVERIFY(CaretOnScreen(*memo));
}

void LargeMemoTest::wordWrapIsOnScreenOnly_data() {
  QTest::addColumn<bool>("wrap");
  QTest::newRow("word wrap on") << true;
  QTest::newRow("word wrap off") << false;
}

void LargeMemoTest::wordWrapIsOnScreenOnly() {
  QFETCH(bool, wrap);
  std::string longLine;
  for (int i = 0; i < 60; ++i) longLine += "first ";
  const std::string text = longLine + "\r\nsecond";
  const auto memo = ShownMemo(text);
  QVERIFY(memo);
  QVERIFY(memo->WordWrap());  // the default
  memo->SetWordWrap(wrap);
  // The horizontal bar stays hidden in both modes, even with a line of 360 bytes that does not
  // wrap, while the vertical bar shows. The same is checked again after the caret has moved.
  QVERIFY(!memo->horizontalScrollBar()->isVisible());
  QVERIFY(memo->verticalScrollBar()->isVisible());

  // The caret has not been moved yet, so this is the first screen row, and the row after Down is
  // measured against it.
  const QRect firstRow = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QTest::keyClick(memo.get(), Qt::Key_Down);
  const QRect secondRow = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QVERIFY(secondRow.top() > firstRow.top());
  if (wrap) {
    // Down went to the long line's second screen row, which starts after a
    // word, not in one.
    QCOMPARE(memo->CaretLine(), std::size_t{0});
    QVERIFY(memo->CaretColumn() > 0 && memo->CaretColumn() < longLine.size());
    QCOMPARE(longLine[memo->CaretColumn() - 1], ' ');
  } else {
    // Without wrapping a line is one screen row, so Down leaves the long line altogether.
    QCOMPARE(memo->CaretLine(), std::size_t{1});
    // The view follows the caret to the end of the long line sideways.
    memo->SetCaret(0, longLine.size());
    QVERIFY(CaretOnScreen(*memo));
  }
  QCOMPARE(memo->LineCount(), std::size_t{2});
  QCOMPARE(Hex(memo->TextBytes()), Hex(text));
  QVERIFY(!memo->horizontalScrollBar()->isVisible());
}

void LargeMemoTest::awkwardTextsShowAndEdit_data() {
  QTest::addColumn<std::string>("text");
  QTest::newRow("10 MB in one line, no blank") << std::string(10 << 20, 'a');
  std::string words;
  while (words.size() < (10u << 20)) words += "txtcolor=240; ";
  QTest::newRow("10 MB in one line of words") << words;
  std::string controls;
  // The values run from 0 to 31 over and over. LF is followed by byte 11 and CR by byte 14, so no
  // pair forms and all 100,000 bytes are one line.
  for (int i = 0; i < 100000; ++i) controls += static_cast<char>(i % 32);
  QTest::newRow("control bytes, lone CR and LF among them") << controls;
  QTest::newRow("NUL bytes only") << std::string(1 << 20, '\0');
}

void LargeMemoTest::awkwardTextsShowAndEdit() {
  QFETCH(std::string, text);
  const auto memo = ShownMemo(text);
  QVERIFY(memo);
  for (const bool wrap : {true, false}) {
    memo->SetWordWrap(wrap);
    // grab() draws the widget into a pixmap at once, so painting such a text is tested at its
    // start and, below, at its end.
    QVERIFY(!memo->grab().isNull());
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(!memo->grab().isNull());
    QVERIFY(CaretOnScreen(*memo));
    // Nothing is compared after Up and Down; they only have to get through these texts and leave
    // the memo able to go on.
    QTest::keyClick(memo.get(), Qt::Key_Up);
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(CaretOnScreen(*memo));
  }
  QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(memo.get(), "x");
  QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(memo.get(), "y");
  // The strings are compared directly: hex would turn 10 MB into some 30 MB on each side.
  QVERIFY(memo->TextBytes() == "y" + text + "x");
  // The "x" and "y" cannot form a CR LF with their neighbours, so the count is still that of the
  // text before the edits.
  QCOMPARE(memo->LineCount(), LinesOf(text).size());
}

void LargeMemoTest::editsNearTheEndOfALargeText() {
  std::string expected;
  for (int i = 0; i < 200000; ++i) expected += "txtcolor=" + std::to_string(i) + ";\r\n";
  const auto memo = ShownMemo(expected);
  QVERIFY(memo);
  QCOMPARE(memo->LineCount(), std::size_t{200001});
  // Gives the byte offset of a place in the expected text as it stands at the call. It scans the
  // whole text each time, which keeps it right after every edit to that string.
  const auto offset = [&](std::size_t line, std::size_t column) {
    return LinesOf(expected)[line].first + column;
  };

  QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(memo->CaretLine(), std::size_t{200000});
  QTest::keyClicks(memo.get(), "end");
  QTest::keyClick(memo.get(), Qt::Key_Up);
  QTest::keyClick(memo.get(), Qt::Key_End);
  QTest::keyClick(memo.get(), Qt::Key_Return);
  QTest::keyClicks(memo.get(), "new");
  // The expected text does not hold "end" yet and still finishes with CR LF, so size() - 2 is just
  // before that last pair, where Enter was pressed. Adding "end" first would put the new line in
  // the wrong place.
  expected.insert(expected.size() - 2, "\r\nnew");
  expected += "end";
  QCOMPARE(memo->LineBytes(200000), std::string("new"));
  QCOMPARE(memo->LineBytes(200001), std::string("end"));

  // Backspace at a line start near the end joins two lines.
  memo->SetCaret(199990, 0);
  QTest::keyClick(memo.get(), Qt::Key_Backspace);
  // Takes out the two bytes before the start of the line, which are the CR LF that joins it to the
  // one above.
  expected.erase(offset(199990, 0) - 2, 2);
  QCOMPARE(memo->LineBytes(199989), std::string("txtcolor=199989;txtcolor=199990;"));

  // A selection over some 50,000 lines replaced by typing.
  memo->SetCaret(150000, 3);
  memo->SetCaret(199000, 2, true);
  QTest::keyClicks(memo.get(), "#");
  // The offsets are worked out before replace() runs, so all of them refer to the text with the
  // selection still in it.
  expected.replace(offset(150000, 3), offset(199000, 2) - offset(150000, 3), "#");
  QCOMPARE(memo->CaretLine(), std::size_t{150000});
  QCOMPARE(memo->CaretColumn(), std::size_t{4});

  // Ten thousand pasted lines go in, then Ctrl+Z takes them out again.
  QString paste;
  // Each pasted line ends in an LF, so the caret moves down by exactly 10,000 lines, from 149990
  // to 159990.
  for (int i = 0; i < 10000; ++i) paste += QStringLiteral("pasted %1\n").arg(i);
  QApplication::clipboard()->setText(paste);
  memo->SetCaret(149990, 1);
  QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(memo->CaretLine(), std::size_t{159990});
  QCOMPARE(memo->LineBytes(149995), std::string("pasted 5"));
  // The expected string was not changed for the paste, so the checks below hold only if undo takes
  // all of it out.
  QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);

  QCOMPARE(memo->LineCount(), LinesOf(expected).size());
  QCOMPARE(memo->TextSize(), expected.size());
  QVERIFY(memo->TextBytes() == expected);
  QVERIFY(Written(*memo) == expected);
  QVERIFY(CaretOnScreen(*memo));
}

// Random replacements at random places, lone CRs and LFs among the bytes so
// that pairs form and part at the edges of edits, checked against the same
// edits on a plain string.
void LargeMemoTest::randomEditsMatchAPlainByteString() {
  // The fixed seed makes each run repeat the same edits, so a failure can be met again.
  std::mt19937 random(20240611);
  const auto pick = [&](std::size_t below) {
    // The argument has to be at least 1, as 0 - 1 would wrap round. Callers that pick a column
    // pass the length plus one, which also lets the end of the line be chosen.
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  const auto someBytes = [&](std::size_t length) {
    // A list of characters has no NUL at its end, so sizeof gives exactly the six bytes to choose
    // from.
    static const char kAlphabet[] = {'a', 'b', '\r', '\n', ' ', '\xC6'};
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += kAlphabet[pick(sizeof kAlphabet)];
    return bytes;
  };
  std::string text = someBytes(90000);  // some 10,000 lines: a few thousand in each chunk
  i2v::TLargeMemo memo(nullptr);
  // This memo is never shown, so the edits are tested without a window or keys.
  memo.resize(300, 200);
  memo.SetTextBytes(text);
  std::string beforeLastEdit;
  bool canUndo = false;

  for (int step = 0; step < 400; ++step) {
    const auto lines = LinesOf(text);
    if (canUndo && pick(10) == 0) {
      memo.Undo();
      // A second Undo takes back the first, so the two strings change places and do not simply go
      // back. This models the memo's single step.
      std::swap(text, beforeLastEdit);
    } else {
      std::size_t fromLine = pick(lines.size());
      // Most selections cover at most three lines; one in ten may run over thousands.
      std::size_t toLine = pick(10) == 0 ? fromLine + pick(5000) : fromLine + pick(3);
      toLine = std::min(toLine, lines.size() - 1);
      const auto lineLength = [&](std::size_t line) {
        return lines[line].second - lines[line].first;
      };
      const std::size_t fromColumn = pick(lineLength(fromLine) + 1);
      std::size_t toColumn = pick(lineLength(toLine) + 1);
      // On a single line the end may not come before the start. On different lines the later line
      // sees to that by itself.
      if (toLine == fromLine) toColumn = std::max(toColumn, fromColumn);
      std::string bytes;
      if (pick(20) == 0) {
        // One edit in twenty puts in 6000 short lines, 24,000 bytes, so the line count makes big
        // jumps as well as small ones.
        for (int i = 0; i < 6000; ++i) bytes += "zz\r\n";
      } else {
        bytes = someBytes(pick(8));
      }
      memo.SetCaret(fromLine, fromColumn);
      memo.SetCaret(toLine, toColumn, true);
      memo.ReplaceSelectedBytes(bytes);

      // The offsets come from the lines as they were before the edit, the same ones that the caret
      // places were chosen from.
      const std::size_t from = lines[fromLine].first + fromColumn;
      const std::size_t to = lines[toLine].first + toColumn;
      // Replacing nothing by nothing is no edit, and leaves the last one to undo.
      if (from != to || !bytes.empty()) {
        // The copy has to be made before the string changes, as it is what a later Undo gives
        // back.
        beforeLastEdit = text;
        canUndo = true;
      }
      text.replace(from, to - from, bytes);
      // The caret ends after the inserted bytes; between the CR and LF of a
      // pair that means the start of the next line.
      const std::size_t end = from + bytes.size();
      const auto after = LinesOf(text);
      std::size_t caretLine = 0;
      while (after[caretLine].second < end && after[caretLine].second + 1 != end) ++caretLine;
      const std::size_t caretColumn =
          after[caretLine].second + 1 == end ? 0 : end - after[caretLine].first;
      // This comes after the column is worked out, because both tests look at the line before the
      // pair.
      if (after[caretLine].second + 1 == end) ++caretLine;
      QCOMPARE(memo.CaretLine(), caretLine);
      QCOMPARE(memo.CaretColumn(), caretColumn);
    }
    QCOMPARE(memo.TextSize(), text.size());
    QCOMPARE(memo.LineCount(), LinesOf(text).size());
    // Sizes and line counts are checked at every step, the full bytes at every 25th to save time,
    // and once more after the loop.
    if (step % 25 == 0) {
      QVERIFY(memo.TextBytes() == text);
      QVERIFY(Written(memo) == text);
    }
  }
  QVERIFY(memo.TextBytes() == text);
  QVERIFY(Written(memo) == text);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and has to be seen first.
QTEST_MAIN(LargeMemoTest)
#include "large_memo_test.moc"
