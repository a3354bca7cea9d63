#include "ui/controls.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBlock>

#include "ui/field_text.h"

namespace i2v {

void SelectAllOnEntry(QLineEdit& field, const QFocusEvent& event) {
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

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new CodePageValidator(this));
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
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), kept,
                       event->isAutoRepeat(), static_cast<quint16>(event->count()));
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

  const int markWidth = style->pixelMetric(
      radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, &button);
  const int markHeight = style->pixelMetric(
      radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &option, &button);
  const int spacing = style->pixelMetric(
      radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &option, &button);
  option.rect = QRect(0, (button.height() - markHeight) / 2, markWidth, markHeight);
  painter.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                        option);

  const QRect textArea(markWidth + spacing, 0, std::max(0, button.width() - markWidth - spacing),
                       button.height());
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
  painter.drawItemText(textArea, flags, button.palette(), button.isEnabled(), button.text(),
                       QPalette::WindowText);
  if (button.hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(&button);
    focus.rect = painter.fontMetrics().boundingRect(textArea, flags, button.text())
                     .adjusted(-1, 0, 1, 0)
                     .intersected(button.rect());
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
