#include "ui/large_memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "app/codepage.h"
#include "ui/field_text.h"
#include "ui/word_bounds.h"

namespace i2v {
namespace {

// A line longer than this is laid out in pieces of about this many bytes,
// each beginning a new screen row. A whole 10 MB line takes seconds to lay
// out; a piece takes about a millisecond, and only pieces on screen are laid
// out, so a long line scrolls and edits like a short one. A piece boundary
// moves up to kPieceSlack bytes on to just after a blank, so the forced
// break mostly falls between words.
constexpr std::size_t kPieceBytes = 4096;
constexpr std::size_t kPieceSlack = 128;

// Undo keeps the bytes an edit removed; for a larger removal it keeps
// nothing rather than a second copy of a huge selection. The same limit
// keeps a mouse selection out of the X11 selection clipboard.
constexpr std::uint64_t kCopyLimit = std::uint64_t{64} << 20;

// Layouts kept for lines scrolled away, before all but those on screen are
// dropped: this many, or this many bytes of text (a piece of a long line
// lays out to some 100 KB).
constexpr std::size_t kKeptLayouts = 512;
constexpr std::size_t kKeptLaidBytes = 256 << 10;

const std::array<char16_t, 256>& ShownChars() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> chars{};
    for (int b = 0; b < 256; ++b) {
      chars[b] = static_cast<char16_t>(Cp1251ToUnicode(static_cast<unsigned char>(b)));
    }
    // Control bytes (NUL, a lone CR or LF among them) would be invisible or
    // would upset the layout; Control Pictures has a symbol for each. A tab
    // stays a tab.
    for (int b = 0; b < 0x20; ++b) {
      if (b != '\t') chars[b] = static_cast<char16_t>(0x2400 + b);
    }
    chars[0x7F] = 0x2421;
    return chars;
  }();
  return table;
}

// One character per byte, so a byte column is a position in the layout.
QString ShownText(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  const auto& chars = ShownChars();
  for (const char b : bytes) *out++ = QChar(chars[static_cast<unsigned char>(b)]);
  return text;
}

// Typed or pasted text as bytes: any line break becomes CR LF, a character
// outside the code page "?".
std::string EnteredBytes(const QString& text) {
  const QString kept = KeepToCodePageMultiLine(text);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kept.size()));
  for (const QChar c : kept) {
    if (c == u'\n') {
      bytes += "\r\n";
    } else {
      const auto byte = UnicodeToCp1251(c.unicode());
      bytes += static_cast<char>(byte ? *byte : '?');
    }
  }
  return bytes;
}

// QPlainTextEdit's rule for a key press that types, without the tab, which
// moves the focus on here.
bool IsTyping(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const QChar c = text.front();
  if (c.category() == QChar::Other_Format) return true;
  // Ctrl and Ctrl+Shift give commands; AltGr (Ctrl+Alt) types on some layouts.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
    return false;
  }
  if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
  return c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate();
}

}  // namespace

enum class TLargeMemo::Motion {
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kUp,
  kDown,
  kRowStart,
  kRowEnd,
  kTextStart,
  kTextEnd,
  kPageUp,
  kPageDown,
};

struct TLargeMemo::KeyAction {
  enum Kind {
    kNone,
    kMove,
    kSelect,
    kSelectAll,
    kCopy,
    kCut,
    kPaste,
    kUndo,
    kDelete,
    kDeleteWordBack,
    kDeleteWordForward,
    kBackspace,
    kNewLine,
    kType,
  };
  Kind kind = kNone;
  Motion motion = Motion::kLeft;
};

TLargeMemo::TLargeMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  laidWidth_ = viewport()->width();
  UpdateBottom();
  SyncScrollBar();
}

TLargeMemo::~TLargeMemo() = default;

// ---------------------------------------------------------------- the text

void TLargeMemo::SetTextBytes(std::string bytes) {
  text_.Assign(std::move(bytes));
  AfterNewText();
}

void TLargeMemo::SetTextBytes(LargeBuffer bytes, std::size_t size) {
  text_.Assign(std::move(bytes), size);
  AfterNewText();
}

void TLargeMemo::AfterNewText() {
  caret_ = anchor_ = {};
  goalX_ = -1;
  undo_ = {};
  ForgetLayouts();
  top_ = {};
  xOffset_ = 0;
  UpdateBottom();
  SyncScrollBar();
  viewport()->update();
  emit textChanged();
}

std::string TLargeMemo::TextBytes() const {
  std::string bytes;
  bytes.reserve(text_.Size());
  text_.Write([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void TLargeMemo::WriteTextBytes(const std::function<void(std::string_view)>& sink) const {
  text_.Write(sink);
}

std::uint64_t TLargeMemo::TextSize() const { return text_.Size(); }

std::size_t TLargeMemo::LineCount() const { return text_.LineCount(); }

std::string TLargeMemo::LineBytes(std::size_t line) const {
  return line < text_.LineCount() ? std::string(text_.Line(line)) : std::string();
}

void TLargeMemo::SetCaret(std::size_t line, std::size_t column, bool keepAnchor) {
  MoveCaret({line, column}, keepAnchor);
}

std::size_t TLargeMemo::CaretLine() const { return caret_.line; }

std::size_t TLargeMemo::CaretColumn() const { return caret_.column; }

bool TLargeMemo::HasSelection() const { return caret_ != anchor_; }

std::string TLargeMemo::SelectedBytes() const {
  const auto [from, to] = Selection();
  return text_.Bytes(from, to);
}

void TLargeMemo::SelectAll() {
  anchor_ = {};
  caret_ = text_.End();
  goalX_ = -1;
  RestartBlink();
  viewport()->update();
}

void TLargeMemo::ReplaceSelectedBytes(std::string_view bytes) {
  // An edit must not read bytes from storage it is changing; a copy is safe
  // whatever the view points into.
  Edit(std::string(bytes), EditKind::kOther);
}

void TLargeMemo::SetWordWrap(bool on) {
  if (on == wordWrap_) return;
  wordWrap_ = on;
  xOffset_ = 0;
  Rewrap();
  EnsureCaretVisible();
}

bool TLargeMemo::WordWrap() const { return wordWrap_; }

std::size_t TLargeMemo::TopLine() const { return top_.line; }

// ---------------------------------------------------------------- layout

int TLargeMemo::RowSpacing() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

int TLargeMemo::VisibleRows() const { return std::max(1, viewport()->height() / RowSpacing()); }

int TLargeMemo::LayoutWidth() const { return std::max(1, viewport()->width()); }

std::size_t TLargeMemo::PieceCount(std::size_t line) const {
  const std::size_t length = text_.Line(line).size();
  return length <= kPieceBytes ? 1 : (length + kPieceBytes - 1) / kPieceBytes;
}

std::size_t TLargeMemo::PieceStart(std::size_t line, std::size_t piece) const {
  if (piece == 0) return 0;
  const std::string_view bytes = text_.Line(line);
  const std::size_t nominal = piece * kPieceBytes;
  // Never the line's end: every piece keeps at least one byte.
  const std::size_t limit = std::min(nominal + kPieceSlack, bytes.size());
  for (std::size_t i = nominal; i + 1 < limit; ++i) {
    if (IsBlank(bytes[i])) return i + 1;
  }
  return nominal;
}

std::size_t TLargeMemo::PieceOf(TextPos pos) const {
  std::size_t piece = std::min(pos.column / kPieceBytes, PieceCount(pos.line) - 1);
  if (piece > 0 && pos.column < PieceStart(pos.line, piece)) --piece;
  return piece;
}

TLargeMemo::Laid& TLargeMemo::Layout(std::size_t line, std::size_t piece) const {
  const auto key = std::make_pair(line, piece);
  if (const auto found = laid_.find(key); found != laid_.end()) return found->second;

  Laid laid;
  const std::string_view bytes = text_.Line(line);
  laid.start = PieceStart(line, piece);
  laid.end = piece + 1 < PieceCount(line) ? PieceStart(line, piece + 1) : bytes.size();
  laid.layout = std::make_unique<QTextLayout>(
      ShownText(bytes.substr(laid.start, laid.end - laid.start)), font(), viewport());
  QTextOption option;
  option.setWrapMode(wordWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  laid.layout->setTextOption(option);
  laid.layout->setCacheEnabled(true);
  const int spacing = RowSpacing();
  const int width = LayoutWidth();
  laid.layout->beginLayout();
  for (int row = 0;; ++row) {
    QTextLine screenRow = laid.layout->createLine();
    if (!screenRow.isValid()) break;
    screenRow.setLineWidth(width);
    screenRow.setPosition(QPointF(0, row * spacing));
  }
  laid.layout->endLayout();
  laid.rows = std::max(1, laid.layout->lineCount());
  laidBytes_ += laid.end - laid.start;
  return laid_.emplace(key, std::move(laid)).first->second;
}

int TLargeMemo::RowsOf(std::size_t line, std::size_t piece) const {
  return Layout(line, piece).rows;
}

void TLargeMemo::ForgetLayouts() {
  laid_.clear();
  laidBytes_ = 0;
}

void TLargeMemo::ForgetLayout(LaidMap::iterator& at) const {
  laidBytes_ -= at->second.end - at->second.start;
  at = laid_.erase(at);
}

void TLargeMemo::TrimLayouts() const {
  if (laid_.size() <= kKeptLayouts && laidBytes_ <= kKeptLaidBytes) return;
  // The pieces on screen stay: from the top one down to the one holding the
  // row below the last.
  std::pair<std::size_t, std::size_t> last(top_.line, top_.piece);
  const int visible = VisibleRows();
  int rows = RowsOf(top_.line, top_.piece) - top_.row;
  while (rows <= visible) {
    if (last.second + 1 < PieceCount(last.first)) {
      ++last.second;
    } else if (last.first + 1 < text_.LineCount()) {
      last = {last.first + 1, 0};
    } else {
      break;
    }
    rows += RowsOf(last.first, last.second);
  }
  const std::pair<std::size_t, std::size_t> first(top_.line, top_.piece);
  for (auto it = laid_.begin(); it != laid_.end();) {
    if (it->first < first || last < it->first) {
      ForgetLayout(it);
    } else {
      ++it;
    }
  }
}

bool TLargeMemo::NextRow(Row& row) const {
  if (row.row + 1 < RowsOf(row.line, row.piece)) {
    ++row.row;
  } else if (row.piece + 1 < PieceCount(row.line)) {
    row = {row.line, row.piece + 1, 0};
  } else if (row.line + 1 < text_.LineCount()) {
    row = {row.line + 1, 0, 0};
  } else {
    return false;
  }
  return true;
}

bool TLargeMemo::PrevRow(Row& row) const {
  if (row.row > 0) {
    --row.row;
    return true;
  }
  if (row.piece > 0) {
    --row.piece;
  } else if (row.line > 0) {
    --row.line;
    row.piece = PieceCount(row.line) - 1;
  } else {
    return false;
  }
  row.row = RowsOf(row.line, row.piece) - 1;
  return true;
}

TLargeMemo::Row TLargeMemo::RowOf(TextPos pos) const {
  const std::size_t piece = PieceOf(pos);
  const Laid& laid = Layout(pos.line, piece);
  // A place where a row breaks belongs to the row it starts.
  const QTextLine screenRow =
      laid.layout->lineForTextPosition(static_cast<int>(pos.column - laid.start));
  return {pos.line, piece, screenRow.isValid() ? screenRow.lineNumber() : laid.rows - 1};
}

TLargeMemo::Row TLargeMemo::LastRow() const {
  const std::size_t line = text_.LineCount() - 1;
  const std::size_t piece = PieceCount(line) - 1;
  return {line, piece, RowsOf(line, piece) - 1};
}

bool TLargeMemo::IsLastRowOfLine(const Row& row) const {
  return row.piece + 1 == PieceCount(row.line) && row.row + 1 == RowsOf(row.line, row.piece);
}

TextPos TLargeMemo::PosInRow(const Row& row, qreal x) const {
  const Laid& laid = Layout(row.line, row.piece);
  const QTextLine screenRow = laid.layout->lineAt(row.row);
  int index = screenRow.xToCursor(x);
  // The end of a row other than the line's last is where the next row
  // starts, and a caret there shows on the next row; a byte back keeps it
  // on this one.
  const int rowEnd = screenRow.textStart() + screenRow.textLength();
  if (index >= rowEnd && screenRow.textLength() > 0 && !IsLastRowOfLine(row)) index = rowEnd - 1;
  return {row.line, laid.start + static_cast<std::size_t>(index)};
}

qreal TLargeMemo::XOf(TextPos pos) const {
  const Laid& laid = Layout(pos.line, PieceOf(pos));
  const int index = static_cast<int>(pos.column - laid.start);
  const QTextLine screenRow = laid.layout->lineForTextPosition(index);
  return screenRow.isValid() ? screenRow.cursorToX(index) : 0;
}

TextPos TLargeMemo::PosAt(QPointF point) const {
  // Far outside the view (a drag) counts as just outside it.
  const int limit = VisibleRows() + 1;
  long long rows = static_cast<long long>(std::floor(point.y() / RowSpacing()));
  rows = std::clamp<long long>(rows, -limit, limit);
  Row row = top_;
  for (; rows > 0 && NextRow(row); --rows) {
  }
  for (; rows < 0 && PrevRow(row); ++rows) {
  }
  return PosInRow(row, point.x() + xOffset_);
}

QRect TLargeMemo::CaretRect() const {
  const Row caret = RowOf(caret_);
  const int visible = VisibleRows();
  Row row = top_;
  for (int k = 0; k <= visible; ++k) {
    if (row == caret) {
      return QRect(static_cast<int>(XOf(caret_)) - xOffset_, k * RowSpacing(), 1, RowSpacing());
    }
    if (caret < row || !NextRow(row)) break;
  }
  return {};
}

// ---------------------------------------------------------------- scrolling

void TLargeMemo::UpdateBottom() {
  Row row = LastRow();
  const int visible = VisibleRows();
  for (int k = 1; k < visible && PrevRow(row); ++k) {
  }
  bottom_ = row;
}

void TLargeMemo::SetTop(Row top) {
  top_ = std::min(top, bottom_);
  // Every scroll, caret move and edit ends here, with no layout in use: the
  // place to keep the cache small even while nothing is painted.
  TrimLayouts();
  SyncScrollBar();
  viewport()->update();
}

void TLargeMemo::ScrollRows(long long rows) {
  Row row = top_;
  for (; rows > 0 && row < bottom_ && NextRow(row); --rows) {
  }
  for (; rows < 0 && PrevRow(row); ++rows) {
  }
  SetTop(row);
}

void TLargeMemo::SyncScrollBar() {
  // QScrollBar counts in int; a text of more lines than that moves the bar
  // several lines a step.
  barScale_ = text_.LineCount() / INT_MAX + 1;
  QScrollBar* bar = verticalScrollBar();
  settingScrollBar_ = true;
  bar->setRange(0, static_cast<int>(bottom_.line / barScale_));
  bar->setPageStep(VisibleRows());
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(top_.line / barScale_));
  settingScrollBar_ = false;
}

void TLargeMemo::scrollContentsBy(int, int) {
  if (settingScrollBar_) return;
  // The bar was moved by the user. Its end shows the end of the text, even
  // when that needs the last line scrolled partly out at the top.
  const QScrollBar* bar = verticalScrollBar();
  const Row top = bar->value() >= bar->maximum()
                      ? bottom_
                      : Row{static_cast<std::size_t>(bar->value()) * barScale_, 0, 0};
  top_ = std::min(top, bottom_);
  viewport()->update();
}

void TLargeMemo::EnsureCaretVisible() {
  const Row caret = RowOf(caret_);
  const int visible = VisibleRows();
  Row top = top_;
  if (caret < top_) {
    top = caret;
  } else {
    Row row = top_;
    bool seen = row == caret;
    for (int k = 1; k < visible && !seen && NextRow(row); ++k) seen = row == caret;
    if (!seen) {
      top = caret;
      for (int k = 1; k < visible && PrevRow(top); ++k) {
      }
    }
  }
  if (wordWrap_) {
    xOffset_ = 0;
  } else {
    // Jumps by a third of the view, so typing on does not scroll every key.
    const int x = static_cast<int>(XOf(caret_));
    const int width = viewport()->width();
    if (x < xOffset_) {
      xOffset_ = std::max(0, x - width / 3);
    } else if (x > xOffset_ + width - 2) {
      xOffset_ = x - width + width / 3;
    }
  }
  SetTop(top);
}

void TLargeMemo::Rewrap() {
  // The top row goes on showing the same text.
  std::size_t topColumn = PieceStart(top_.line, top_.piece);
  if (const auto found = laid_.find({top_.line, top_.piece}); found != laid_.end()) {
    const Laid& laid = found->second;
    topColumn = laid.start + laid.layout->lineAt(std::min(top_.row, laid.rows - 1)).textStart();
  }
  ForgetLayouts();
  laidWidth_ = viewport()->width();
  top_ = RowOf({top_.line, topColumn});
  UpdateBottom();
  SetTop(top_);
}

// ---------------------------------------------------------------- caret

std::pair<TextPos, TextPos> TLargeMemo::Selection() const {
  return caret_ < anchor_ ? std::make_pair(caret_, anchor_) : std::make_pair(anchor_, caret_);
}

void TLargeMemo::MoveCaret(TextPos pos, bool keepAnchor, bool keepGoal) {
  caret_ = text_.Clamp(pos);
  if (!keepAnchor) anchor_ = caret_;
  if (!keepGoal) goalX_ = -1;
  RestartBlink();
  EnsureCaretVisible();
  viewport()->update();
}

void TLargeMemo::Move(Motion motion, bool keepAnchor) {
  TextPos pos = caret_;
  const std::string_view bytes = text_.Line(pos.line);
  bool keepGoal = false;
  // clang-format off
  switch (motion) {
    case Motion::kLeft:
      if (HasSelection() && !keepAnchor) {
        pos = Selection().first;
      } else if (pos.column > 0) {
        --pos.column;
      } else if (pos.line > 0) {
        pos = {pos.line - 1, text_.Line(pos.line - 1).size()};
      }
      break;
    case Motion::kRight:
      if (HasSelection() && !keepAnchor) {
        pos = Selection().second;
      } else if (pos.column < bytes.size()) {
        ++pos.column;
      } else if (pos.line + 1 < text_.LineCount()) {
        pos = {pos.line + 1, 0};
      }
      break;
    case Motion::kWordLeft:
      pos = WordBoundary(text_, pos, WordEdge::kPreviousStart);
      break;
    case Motion::kWordRight:
      pos = WordBoundary(text_, pos, WordEdge::kNextStart);
      break;
    case Motion::kUp:
    case Motion::kDown:
    case Motion::kPageUp:
    case Motion::kPageDown: {
      keepGoal = true;
      if (goalX_ < 0) goalX_ = XOf(caret_);
      const bool down = motion == Motion::kDown || motion == Motion::kPageDown;
      const bool page = motion == Motion::kPageUp || motion == Motion::kPageDown;
      const int wanted = page ? VisibleRows() : 1;
      Row row = RowOf(caret_);
      int moved = 0;
      while (moved < wanted && (down ? NextRow(row) : PrevRow(row))) ++moved;
      if (moved == 0) return;
      pos = PosInRow(row, goalX_);
      // A page key moves the view along with the caret, as far as it can.
      if (page) ScrollRows(down ? moved : -moved);
      break;
    }
    case Motion::kRowStart: {
      const Row row = RowOf(caret_);
      const Laid& laid = Layout(row.line, row.piece);
      pos.column = laid.start + static_cast<std::size_t>(laid.layout->lineAt(row.row).textStart());
      break;
    }
    case Motion::kRowEnd: {
      const Row row = RowOf(caret_);
      const Laid& laid = Layout(row.line, row.piece);
      const QTextLine screenRow = laid.layout->lineAt(row.row);
      std::size_t end = static_cast<std::size_t>(screenRow.textStart()) +
                        static_cast<std::size_t>(screenRow.textLength());
      // As in PosInRow: the caret stays on this row.
      if (!IsLastRowOfLine(row) && screenRow.textLength() > 0) --end;
      pos.column = laid.start + end;
      break;
    }
    case Motion::kTextStart:
      pos = {};
      break;
    case Motion::kTextEnd:
      pos = text_.End();
      break;
  }
  // clang-format on
  MoveCaret(pos, keepAnchor, keepGoal);
}

void TLargeMemo::RestartBlink() {
  caretShown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (flash > 0 && hasFocus()) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

void TLargeMemo::SetSelectionClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection() || !HasSelection()) return;
  const auto [from, to] = Selection();
  if (text_.Distance(from, to) > kCopyLimit) return;
  clipboard->setText(MemoTextFromBytes(text_.Bytes(from, to)), QClipboard::Selection);
}

// ---------------------------------------------------------------- editing

void TLargeMemo::Edit(std::string_view bytes, EditKind kind) {
  const auto [from, to] = Selection();
  if (from == to && bytes.empty()) return;
  // Typing straight on after typing is one step to undo.
  const bool goesOn =
      kind == EditKind::kTyping && undo_.valid && undo_.typing && from == to && undo_.to == from;
  if (!goesOn) {
    undo_ = {};
    if (text_.Distance(from, to) <= kCopyLimit) {
      undo_.valid = true;
      undo_.typing = kind == EditKind::kTyping;
      undo_.removed = text_.Bytes(from, to);
    }
  }
  const ByteText::Change change = text_.Replace(from, to, bytes);
  if (undo_.valid) {
    if (!goesOn) undo_.from = change.from;
    if (change.tookCrBefore) undo_.removed.insert(0, 1, '\r');
    if (change.tookLfAfter) undo_.removed += '\n';
    undo_.to = change.to;
  }
  caret_ = anchor_ = change.end;
  goalX_ = -1;
  AfterChange(change);
  emit textChanged();
}

void TLargeMemo::AfterChange(const ByteText::Change& change) {
  const std::size_t first = change.firstLine;
  const std::size_t pastRemoved = first + change.removedLines;
  const auto shift = [&](std::size_t line) {
    return line - change.removedLines + change.insertedLines;
  };

  // Layouts of the replaced lines go; those after them are renumbered.
  auto it = laid_.lower_bound({first, 0});
  while (it != laid_.end() && it->first.first < pastRemoved) ForgetLayout(it);
  if (change.insertedLines != change.removedLines) {
    decltype(laid_) after;
    while (it != laid_.end()) {
      auto node = laid_.extract(it++);
      node.key().first = shift(node.key().first);
      after.insert(std::move(node));
    }
    laid_.merge(after);
  }

  if (top_.line >= pastRemoved) {
    top_.line = shift(top_.line);
  } else if (top_.line >= first) {
    top_.line = std::min(top_.line, first + change.insertedLines - 1);
    top_.piece = std::min(top_.piece, PieceCount(top_.line) - 1);
    top_.row = std::min(top_.row, RowsOf(top_.line, top_.piece) - 1);
  }
  // The lowest top row depends only on the lines from it to the end.
  if (pastRemoved <= bottom_.line) {
    bottom_.line = shift(bottom_.line);
  } else {
    UpdateBottom();
  }
  RestartBlink();
  EnsureCaretVisible();
  viewport()->update();
}

void TLargeMemo::DeleteBackward(bool word) {
  if (!HasSelection()) {
    TextPos from = word ? WordBoundary(text_, caret_, WordEdge::kPreviousStart) : caret_;
    if (from == caret_) {
      if (from.column > 0) {
        --from.column;
      } else if (from.line > 0) {
        from = {from.line - 1, text_.Line(from.line - 1).size()};
      } else {
        return;
      }
    }
    anchor_ = from;
  }
  Edit({}, EditKind::kOther);
}

void TLargeMemo::DeleteForward(bool word) {
  if (!HasSelection()) {
    TextPos to = word ? WordBoundary(text_, caret_, WordEdge::kNextStart) : caret_;
    if (to == caret_) {
      if (to.column < text_.Line(to.line).size()) {
        ++to.column;
      } else if (to.line + 1 < text_.LineCount()) {
        to = {to.line + 1, 0};
      } else {
        return;
      }
    }
    anchor_ = to;
  }
  Edit({}, EditKind::kOther);
}

void TLargeMemo::Copy() {
  if (!HasSelection()) return;
  QGuiApplication::clipboard()->setText(MemoTextFromBytes(SelectedBytes()));
}

void TLargeMemo::Cut() {
  if (!HasSelection()) return;
  Copy();
  Edit({}, EditKind::kOther);
}

void TLargeMemo::Paste() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (mime == nullptr || !mime->hasText()) return;
  Edit(EnteredBytes(mime->text()), EditKind::kOther);
}

void TLargeMemo::Undo() {
  if (!undo_.valid) return;
  UndoStep step = std::move(undo_);
  undo_ = {};
  // Putting the old bytes back is an edit like any other, and records the
  // bytes it replaces: the next Undo redoes.
  anchor_ = step.from;
  caret_ = step.to;
  Edit(step.removed, EditKind::kOther);
}

QMenu* TLargeMemo::CreateContextMenu() {
  // The words of Qt's own edit fields, so that its translations apply.
  const auto text = [](const char* source) {
    return QCoreApplication::translate("QLineEdit", source);
  };
  auto* menu = new QMenu(this);
  menu->addAction(text("&Undo"), this, &TLargeMemo::Undo)->setEnabled(CanUndo());
  menu->addSeparator();
  const bool selected = HasSelection();
  menu->addAction(text("Cu&t"), this, &TLargeMemo::Cut)->setEnabled(selected);
  menu->addAction(text("&Copy"), this, &TLargeMemo::Copy)->setEnabled(selected);
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  menu->addAction(text("&Paste"), this, &TLargeMemo::Paste)
      ->setEnabled(clipboard != nullptr && clipboard->hasText());
  menu->addAction(text("Delete"), this, [this] { ReplaceSelectedBytes({}); })->setEnabled(selected);
  menu->addSeparator();
  menu->addAction(text("Select All"), this, &TLargeMemo::SelectAll)->setEnabled(text_.Size() > 0);
  return menu;
}

// ---------------------------------------------------------------- events

void TLargeMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

TLargeMemo::KeyAction TLargeMemo::ActionOf(const QKeyEvent& event) {
  struct Binding {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    Motion motion;
  };
  static constexpr Binding kBindings[] = {
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::kLeft},
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::kRight},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::kWordLeft},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::kWordRight},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::kUp},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::kDown},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::kRowStart},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::kRowEnd},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
       Motion::kTextStart},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::kTextEnd},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::kPageUp},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::kPageDown},
  };
  for (const Binding& binding : kBindings) {
    if (event.matches(binding.move)) return {KeyAction::kMove, binding.motion};
    if (event.matches(binding.select)) return {KeyAction::kSelect, binding.motion};
  }
  static constexpr std::pair<QKeySequence::StandardKey, KeyAction::Kind> kCommands[] = {
      {QKeySequence::SelectAll, KeyAction::kSelectAll},
      {QKeySequence::Copy, KeyAction::kCopy},
      {QKeySequence::Cut, KeyAction::kCut},
      {QKeySequence::Paste, KeyAction::kPaste},
      {QKeySequence::Undo, KeyAction::kUndo},
      {QKeySequence::Delete, KeyAction::kDelete},
      {QKeySequence::DeleteStartOfWord, KeyAction::kDeleteWordBack},
      {QKeySequence::DeleteEndOfWord, KeyAction::kDeleteWordForward},
      {QKeySequence::InsertParagraphSeparator, KeyAction::kNewLine},
      {QKeySequence::InsertLineSeparator, KeyAction::kNewLine},
  };
  for (const auto& [key, kind] : kCommands) {
    if (event.matches(key)) return {kind};
  }
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
    return {KeyAction::kBackspace};
  }
  if (IsTyping(event)) return {KeyAction::kType};
  return {};
}

bool TLargeMemo::event(QEvent* event) {
  // Keys the memo uses are not shortcuts of the window around it; a letter
  // with Alt still is (a mnemonic).
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const KeyAction::Kind kind = ActionOf(*key).kind;
    const bool plain = (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (kind != KeyAction::kNone && (kind != KeyAction::kType || plain)) {
      key->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TLargeMemo::keyPressEvent(QKeyEvent* event) {
  // Tab and Backtab never get here while there is a widget to move to; when
  // there is none they are ignored like any key without an action.
  const KeyAction action = ActionOf(*event);
  // clang-format off
  switch (action.kind) {
    case KeyAction::kNone:
      event->ignore();
      return;
    case KeyAction::kMove:
    case KeyAction::kSelect:
      Move(action.motion, action.kind == KeyAction::kSelect);
      break;
    case KeyAction::kSelectAll:
      SelectAll();
      break;
    case KeyAction::kCopy:
      Copy();
      break;
    case KeyAction::kCut:
      Cut();
      break;
    case KeyAction::kPaste:
      Paste();
      break;
    case KeyAction::kUndo:
      Undo();
      break;
    case KeyAction::kDelete:
      DeleteForward(false);
      break;
    case KeyAction::kDeleteWordBack:
      DeleteBackward(true);
      break;
    case KeyAction::kDeleteWordForward:
      DeleteForward(true);
      break;
    case KeyAction::kBackspace:
      DeleteBackward(false);
      break;
    case KeyAction::kNewLine:
      Edit("\r\n", EditKind::kOther);
      break;
    case KeyAction::kType:
      Edit(EnteredBytes(event->text()), EditKind::kTyping);
      break;
  }
  // clang-format on
  event->accept();
}

void TLargeMemo::inputMethodEvent(QInputMethodEvent* event) {
  // The composition is not shown in the text; what the input method commits
  // enters like typing.
  if (!event->commitString().isEmpty()) {
    Edit(EnteredBytes(event->commitString()), EditKind::kTyping);
  }
  event->accept();
}

QVariant TLargeMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  // clang-format off
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return QRectF(CaretRect().translated(viewport()->pos()));
    case Qt::ImFont:
      return font();
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
  // clang-format on
}

void TLargeMemo::paintEvent(QPaintEvent* event) {
  TrimLayouts();
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.setPen(palette().color(QPalette::Text));
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  const auto [from, to] = Selection();
  const bool showCaret = hasFocus() && caretShown_;
  const int spacing = RowSpacing();

  std::size_t line = top_.line;
  std::size_t piece = top_.piece;
  qreal y = -static_cast<qreal>(top_.row) * spacing;
  while (y <= area.bottom()) {
    const Laid& laid = Layout(line, piece);
    const QPointF origin(-xOffset_, y);
    y += laid.rows * spacing;
    if (y > area.top()) {
      QList<QTextLayout::FormatRange> ranges;
      bool breakSelected = false;
      if (from.line <= line && line <= to.line && from != to) {
        const std::size_t lineLength = text_.Line(line).size();
        const std::size_t begin = std::max(line == from.line ? from.column : 0, laid.start);
        const std::size_t end = std::min(line == to.line ? to.column : lineLength, laid.end);
        if (begin < end) {
          QTextLayout::FormatRange range;
          range.start = static_cast<int>(begin - laid.start);
          range.length = static_cast<int>(end - begin);
          range.format = selected;
          ranges.append(range);
        }
        breakSelected = line < to.line && laid.end == lineLength;
      }
      laid.layout->draw(&painter, origin, ranges, QRectF(area));
      if (breakSelected) {
        // A selected line break shows as a blank's width of selection.
        const QTextLine last = laid.layout->lineAt(laid.rows - 1);
        const qreal x = last.cursorToX(static_cast<int>(laid.end - laid.start));
        painter.fillRect(QRectF(origin.x() + x, origin.y() + (laid.rows - 1) * spacing,
                                painter.fontMetrics().horizontalAdvance(u' '), spacing),
                         selected.background());
      }
      if (showCaret && caret_.line == line && PieceOf(caret_) == piece) {
        laid.layout->drawCursor(&painter, origin, static_cast<int>(caret_.column - laid.start), 1);
      }
    }
    if (piece + 1 < PieceCount(line)) {
      ++piece;
    } else if (line + 1 < text_.LineCount()) {
      ++line;
      piece = 0;
    } else {
      break;
    }
  }
}

void TLargeMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (viewport()->width() != laidWidth_) {
    laidWidth_ = viewport()->width();
    if (wordWrap_) {
      Rewrap();
      return;
    }
  }
  UpdateBottom();
  SetTop(top_);
}

void TLargeMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Rewrap();
}

void TLargeMemo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  dragging_ = true;
  MoveCaret(PosAt(event->position()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void TLargeMemo::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position();
  MoveCaret(PosAt(dragPoint_), true);
  // Held above or below the view, the selection goes on growing.
  const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height();
  if (outside && !dragScroll_.isActive()) {
    dragScroll_.start(50, this);
  } else if (!outside) {
    dragScroll_.stop();
  }
}

void TLargeMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  dragScroll_.stop();
  SetSelectionClipboard();
}

void TLargeMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Selects the word under the pointer.
  const TextPos at = PosAt(event->position());
  anchor_ = WordBoundary(text_, at, WordEdge::kStartOfRun);
  MoveCaret(WordBoundary(text_, at, WordEdge::kEndOfRun), true);
  dragging_ = false;
  SetSelectionClipboard();
}

void TLargeMemo::wheelEvent(QWheelEvent* event) {
  // Whole screen rows, not the bar's lines: a wrapped line scrolls smoothly.
  wheelRest_ += event->angleDelta().y();
  const int steps = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) ScrollRows(-static_cast<long long>(steps) * QApplication::wheelScrollLines());
  event->accept();
}

void TLargeMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TLargeMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void TLargeMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    viewport()->update();
  } else if (event->timerId() == dragScroll_.timerId()) {
    const qreal y = dragPoint_.y() < 0 ? -1.0 : VisibleRows() * RowSpacing();
    MoveCaret(PosAt(QPointF(dragPoint_.x(), y)), true);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

}  // namespace i2v
