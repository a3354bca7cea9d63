// A memo for texts of any size: the result view of the window. It holds the
// Windows-1251 bytes themselves and lays out only the lines on screen, so
// putting 500 MB into it, scrolling and typing take no longer than with a
// page of text.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ui/byte_text.h"

class QMenu;
class QTextLayout;

namespace i2v {

// Looks and behaves like a plain Windows memo with a vertical scroll bar: no
// margins, the widget's font, word wrap on the screen only, Tab moves the
// focus on. Lines are separated by CR LF in the bytes; a CR or LF of its own
// is an ordinary byte of its line, shown as a symbol like the other control
// bytes. What is typed or pasted enters as code page bytes ("?" for a
// character the code page cannot hold).
//
// The vertical scroll bar counts lines of the text (like QPlainTextEdit), so
// it works the same for 16 million lines; wheel, keys and the caret move by
// screen rows, which lets the top line be scrolled partly out of view. A
// line longer than 4 KB is laid out in pieces of about 4 KB (cut after a
// blank where one is near), each starting a new screen row, so that a 10 MB
// line costs no more to show than the piece on screen.
class TLargeMemo : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TLargeMemo(QWidget* parent);
  ~TLargeMemo() override;

  // Replaces the whole text; the buffer is taken over, not copied. An empty
  // text is one empty line; a text ending in CR LF has an empty last line.
  void SetTextBytes(std::string bytes);
  // The first `size` bytes of the buffer, taken over likewise.
  void SetTextBytes(LargeBuffer bytes, std::size_t size);
  // The whole text, lines joined by CR LF: exactly the bytes that were set,
  // with the edits made since.
  std::string TextBytes() const;
  // The same bytes in pieces, in order, without a copy of the whole.
  void WriteTextBytes(const std::function<void(std::string_view)>& sink) const;
  std::uint64_t TextSize() const;
  std::size_t LineCount() const;
  std::string LineBytes(std::size_t line) const;

  // Caret and selection, in lines and byte columns. Out-of-range values are
  // clamped to the text.
  void SetCaret(std::size_t line, std::size_t column, bool keepAnchor = false);
  std::size_t CaretLine() const;
  std::size_t CaretColumn() const;
  bool HasSelection() const;
  std::string SelectedBytes() const;
  void SelectAll();
  // Puts bytes (lines separated by CR LF) in place of the selection, as an
  // edit of the user's: undoable, caret after them, textChanged.
  void ReplaceSelectedBytes(std::string_view bytes);

  // Word wrap is on the screen only; the text keeps its lines.
  void SetWordWrap(bool on);
  bool WordWrap() const;

  // The line the top screen row belongs to.
  std::size_t TopLine() const;

  // The caret's rectangle (Qt::ImCursorRectangle) is empty while the caret
  // is off the screen.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public slots:
  void Copy();
  void Cut();
  void Paste();
  // One level, as in a Windows memo: undoing again redoes.
  void Undo();

 public:
  bool CanUndo() const { return undo_.valid; }
  // The right-click menu: Undo, Cut, Copy, Paste, Delete, Select All, in Qt's
  // own (translated) words, each enabled as the text and clipboard allow.
  // The caller owns it.
  QMenu* CreateContextMenu();

 signals:
  void textChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // A screen row: row `row` of the laid-out piece `piece` of a line. A line
  // is one piece unless it is very long (see Piece in the .cpp).
  struct Row {
    std::size_t line = 0;
    std::size_t piece = 0;
    int row = 0;
    // NOLINTNEXTLINE(modernize-use-nullptr): the "0" is the defaulted comparison's own
    friend auto operator<=>(const Row&, const Row&) = default;
  };
  // One piece laid out; rows sit at multiples of the row spacing.
  struct Laid {
    std::unique_ptr<QTextLayout> layout;
    std::size_t start = 0;  // the piece's bytes in its line
    std::size_t end = 0;
    int rows = 1;
  };
  enum class EditKind { kTyping, kOther };
  enum class Motion;
  struct KeyAction;
  struct UndoStep {
    bool valid = false;
    bool typing = false;
    TextPos from;
    TextPos to;
    std::string removed;
  };

  // Caret, undo, layouts and scrolling as for a text just loaded.
  void AfterNewText();

  // Layout (the cache is filled by const queries too).
  Laid& Layout(std::size_t line, std::size_t piece) const;
  std::size_t PieceCount(std::size_t line) const;
  std::size_t PieceStart(std::size_t line, std::size_t piece) const;
  std::size_t PieceOf(TextPos pos) const;
  int RowsOf(std::size_t line, std::size_t piece) const;
  bool NextRow(Row& row) const;
  bool PrevRow(Row& row) const;
  Row RowOf(TextPos pos) const;
  Row LastRow() const;
  bool IsLastRowOfLine(const Row& row) const;
  TextPos PosInRow(const Row& row, qreal x) const;
  qreal XOf(TextPos pos) const;
  TextPos PosAt(QPointF point) const;
  int VisibleRows() const;
  int RowSpacing() const;
  int LayoutWidth() const;
  QRect CaretRect() const;
  using LaidMap = std::map<std::pair<std::size_t, std::size_t>, Laid>;
  void ForgetLayouts();
  void ForgetLayout(LaidMap::iterator& at) const;
  void TrimLayouts() const;

  // Scrolling.
  void UpdateBottom();
  void SetTop(Row top);
  void ScrollRows(long long rows);
  void SyncScrollBar();
  void EnsureCaretVisible();
  void Rewrap();

  // Caret and editing.
  static KeyAction ActionOf(const QKeyEvent& event);
  std::pair<TextPos, TextPos> Selection() const;
  void MoveCaret(TextPos pos, bool keepAnchor, bool keepGoal = false);
  void Move(Motion motion, bool keepAnchor);
  void Edit(std::string_view bytes, EditKind kind);
  void AfterChange(const ByteText::Change& change);
  void DeleteBackward(bool word);
  void DeleteForward(bool word);
  void RestartBlink();
  void SetSelectionClipboard();

  ByteText text_;
  TextPos caret_;
  TextPos anchor_;
  qreal goalX_ = -1;  // x kept by Up, Down and the page keys; -1: take the caret's
  bool wordWrap_ = true;
  Row top_;
  Row bottom_;       // the lowest top row: the one that shows the end of the text last
  int xOffset_ = 0;  // without word wrap: how far the text is scrolled to the left
  bool settingScrollBar_ = false;
  std::size_t barScale_ = 1;  // lines per scroll bar step (more than INT_MAX lines)
  int wheelRest_ = 0;
  int laidWidth_ = -1;
  UndoStep undo_;
  QBasicTimer blink_;
  bool caretShown_ = true;
  QBasicTimer dragScroll_;
  QPointF dragPoint_;
  bool dragging_ = false;
  // Layouts by line and piece; whatever is not on screen may go at any time.
  mutable LaidMap laid_;
  mutable std::size_t laidBytes_ = 0;
};

}  // namespace i2v
