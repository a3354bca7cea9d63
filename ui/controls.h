// Stand-ins for the class library's standard controls, as the window uses
// them: labels, buttons, one-line edits, memos, radio buttons, check boxes.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextLayout>
#include <QValidator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace i2v {

// Entering a one-line field in any way other than a left click into it
// selects its whole text. Coming back to it with its window (activation,
// a closed popup) is no entering.
void SelectAllOnEntry(QLineEdit& field, const QFocusEvent& event);

// Keeps a one-line field's text within Windows-1251: each character the code
// page cannot hold becomes "?" as it enters, typed, pasted or set.
class CodePageValidator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

class TLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel(QWidget* parent);
};

// OnClick (clicked) fires on a click, on Space, and on Enter while the
// button has the focus. The button is nobody's default button.
class TButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TButton(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A one-line field of 8-bit text.
class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEdit(QWidget* parent);

  std::string TextBytes() const;
  void SetTextBytes(std::string_view bytes);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// Several lines of 8-bit text; a line break is CR LF in the bytes. Tab moves
// the focus on; Enter starts a new line.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent);

  // The whole text: the lines joined by CR LF, as the field holds them.
  std::string TextBytes() const;
  // Replaces the whole text; every byte comes back from TextBytes unchanged.
  void SetTextBytes(std::string_view bytes);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

// A radio button's or check box's caption laid out beside its mark, wrapped
// to the control's width, every line inside the control's height.
struct WrappedCaption {
  std::shared_ptr<QTextLayout> layout;  // positioned in the control's pixels
  QRect bounds;                         // what the lines cover
};
WrappedCaption LayOutCaption(const QAbstractButton& button, bool radio);
int MarkWidth(const QAbstractButton& button, bool radio);

// A button's caption is drawn narrower (a smaller font stretch) when the
// window's font would need more than the button's contents width.
void FitButtonCaption(QPushButton& button);

// The two radio buttons of the window form one group. Only the checked one
// takes the focus by Tab; a click still focuses the other.
// Its caption stands to the right of its mark and breaks onto a second line
// when it is wider than the control. The whole control takes clicks.
class TRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit TRadioButton(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

// OnClick is the clicked signal: it fires on each change by the user (a
// click, Space), never when the program sets the state.
class TCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TCheckBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace i2v
