#include "ui/controls.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <limits>

#include "ui/field_text.h"

namespace i2v {

void SelectAllOnEntry(QLineEdit& field, const QFocusEvent& event) {
  // clang-format off
  switch (event.reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      return;
    case Qt::MouseFocusReason:
      // A left click places the caret where it lands; any other button enters
      // like the keyboard does.
      if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
      field.selectAll();
      return;
    default:
      field.selectAll();
      return;
  }
  // clang-format on
}

QValidator::State CodePageValidator::validate(QString& input, int& pos) const {
  const QString kept = KeepToCodePage(input);
  if (kept != input) {
    // Only surrogate pairs shrink; keep the caret inside the text.
    pos = std::min<int>(pos, static_cast<int>(kept.size()));
    input = kept;
  }
  return Acceptable;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
}

void TButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void FitButtonCaption(QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const int available =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
  QFont font = button.font();
  int stretch = font.stretch() == QFont::AnyStretch ? QFont::Unstretched : font.stretch();
  // Down to two thirds of the width at most: past that a cut caption reads
  // better than a squeezed one.
  constexpr int kNarrowest = 66;
  bool changed = false;
  while (QFontMetrics(font).horizontalAdvance(button.text()) > available && stretch > kNarrowest) {
    font.setStretch(--stretch);
    changed = true;
  }
  if (changed) button.setFont(font);
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new CodePageValidator(this));
  // The field sets no length limit (Qt's default cuts text at 32767).
  setMaxLength(std::numeric_limits<int>::max());
}

std::string TEdit::TextBytes() const { return OneLineTextToBytes(text()); }

void TEdit::SetTextBytes(std::string_view bytes) { setText(OneLineTextFromBytes(bytes)); }

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  SelectAllOnEntry(*this, *event);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

std::string TMemo::TextBytes() const {
  std::string bytes;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) bytes += "\r\n";
    // QTextBlock::text() is the raw text: unlike toPlainText() it leaves
    // U+00A0 (byte 0xA0) alone.
    bytes += MemoLineToBytes(block.text());
  }
  return bytes;
}

void TMemo::SetTextBytes(std::string_view bytes) { setPlainText(MemoTextFromBytes(bytes)); }

void TMemo::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const QString kept = KeepToCodePage(text);
  if (kept != text) {
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
    QPlainTextEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  const QString kept = KeepToCodePageMultiLine(event->commitString());
  if (kept != event->commitString()) {
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&replaced);
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  insertPlainText(KeepToCodePageMultiLine(source->text()));
}

int MarkWidth(const QAbstractButton& button, bool radio) {
  return button.style()->pixelMetric(
      radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, &button);
}

WrappedCaption LayOutCaption(const QAbstractButton& button, bool radio) {
  const int spacing = button.style()->pixelMetric(
      radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr,
      &button);
  const int left = MarkWidth(button, radio) + spacing;
  const qreal width = std::max(0, button.width() - left);

  WrappedCaption caption;
  caption.layout = std::make_shared<QTextLayout>(button.text(), button.font());
  QTextOption textOption;
  textOption.setWrapMode(QTextOption::WordWrap);
  caption.layout->setTextOption(textOption);
  caption.layout->beginLayout();
  for (QTextLine line = caption.layout->createLine(); line.isValid();
       line = caption.layout->createLine())
    line.setLineWidth(width);
  caption.layout->endLayout();

  // Lines stand a line spacing apart, closer where that is what it takes
  // for all of them to fit the control's height (two lines of an 11-pixel
  // font need 26 pixels of spacing in a 25-pixel control). The block is
  // centred vertically like the mark.
  const int count = caption.layout->lineCount();
  const qreal natural = QFontMetricsF(button.font()).lineSpacing();
  const qreal pitch = count > 0 ? std::min(natural, qreal(button.height()) / count) : natural;
  const qreal top = (button.height() - pitch * count) / 2;
  for (int i = 0; i < count; ++i) {
    QTextLine line = caption.layout->lineAt(i);
    line.setPosition(QPointF(left, top + pitch * i));
    caption.bounds |= QRectF(left, top + pitch * i, line.naturalTextWidth(), pitch).toAlignedRect();
  }
  return caption;
}

namespace {

// Paints a radio button or check box with its caption word-wrapped to the
// right of its mark, centred vertically like the mark.
void PaintWrappedButton(QAbstractButton& button, bool radio) {
  QStylePainter painter(&button);
  QStyle* style = button.style();
  QStyleOptionButton option;
  option.initFrom(&button);
  option.state |= button.isChecked() ? QStyle::State_On : QStyle::State_Off;
  if (button.isDown()) option.state |= QStyle::State_Sunken;

  const int markHeight = style->pixelMetric(
      radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &option, &button);
  option.rect = QRect(0, (button.height() - markHeight) / 2, MarkWidth(button, radio), markHeight);
  painter.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                        option);

  const WrappedCaption caption = LayOutCaption(button, radio);
  painter.setPen(button.palette().color(button.isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::WindowText));
  caption.layout->draw(&painter, QPointF(0, 0));
  if (button.hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(&button);
    focus.rect = caption.bounds.adjusted(-1, 0, 1, 0).intersected(button.rect());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {}

void TRadioButton::paintEvent(QPaintEvent*) { PaintWrappedButton(*this, true); }

bool TRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TCheckBox::paintEvent(QPaintEvent*) { PaintWrappedButton(*this, false); }

bool TCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace i2v
