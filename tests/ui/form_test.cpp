// The main window as it starts and as the keyboard and mouse drive it:
// places, captions, defaults, tab cycle, radio group, CheckBox1Click,
// settings, buttons, entering fields, scrolling, title and icon.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <memory>

#include "app/defaults.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/error_box.h"
#include "ui/unit1.h"

using i2v::TForm1;

namespace {

QStringList Names(const QList<QWidget*>& widgets) {
  QStringList names;
  for (const QWidget* w : widgets) names << w->objectName();
  return names;
}

}  // namespace

class FormTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void controlsHaveTheirNamesInDeclarationOrder();
  void controlPlaces_data();
  void controlPlaces();
  void captions_data();
  void captions();
  void captionsFitTheirControls();
  void startUpState();
  void windowPlaceSizeAndScrolling();
  void tabCycle_data();
  void tabCycle();
  void radioButtonsFormOneGroup();
  void checkBox1ClickEnablesGlyphOffset();
  void settingsComeFromTheControls();
  void buttonsFireOnClickSpaceAndEnter();
  void enterAndEscapeElsewherePressNoButton();
  void enteringAOneLineField_data();
  void enteringAOneLineField();
  void memosWrapAndScrollAsDesigned();
  void spinEdit3LeftForAButtonIsCheckedFirst();
  void closingAsksNothing();
  void applicationTitleFromExecutable_data();
  void applicationTitleFromExecutable();
  void mainIconIs32x32In16Colours();
  void qtsOwnTextsAreRussian();
  void resultViewMenu();

 private:
  std::unique_ptr<TForm1> form_;
};

void FormTest::initTestCase() {
  i2v::SetUpApplication();
  // The buttons run their real commands here: every dialog is cancelled.
  i2v::TFileDialog::SetShownHook([](QFileDialog& dialog) { dialog.reject(); });
  // An error box would wait for a person: fail with its text instead.
  i2v::SetErrorBoxHook([](const i2v::ErrorBoxContent& content) {
    QFAIL(qPrintable(QStringLiteral("error box: ") + content.text));
  });
}

void FormTest::init() {
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void FormTest::cleanup() { form_.reset(); }

void FormTest::controlsHaveTheirNamesInDeclarationOrder() {
  const TForm1& f = *form_;
  const QList<QWidget*> members = {
      f.Memo1,        f.Button1,      f.Image1,       f.SpinEdit1, f.SpinEdit2, f.Label1,
      f.Label2,       f.Edit1,        f.Label3,       f.Memo2,     f.Label5,    f.Edit2,
      f.Label6,       f.Button2,      f.Image2,       f.Label7,    f.Label8,    f.Button3,
      f.Button4,      f.RadioButton1, f.RadioButton2, f.CheckBox1, f.SpinEdit3, f.Label4,
      f.RadioButton3, f.CheckBox2};
  const QStringList expected = {
      "Memo1",        "Button1",      "Image1",       "SpinEdit1", "SpinEdit2", "Label1",
      "Label2",       "Edit1",        "Label3",       "Memo2",     "Label5",    "Edit2",
      "Label6",       "Button2",      "Image2",       "Label7",    "Label8",    "Button3",
      "Button4",      "RadioButton1", "RadioButton2", "CheckBox1", "SpinEdit3", "Label4",
      "RadioButton3", "CheckBox2"};
  QCOMPARE(Names(members), expected);
  // Created in that order, so the canvas lists them so.
  QList<QWidget*> created;
  for (QObject* child : f.Canvas()->children())
    if (auto* w = qobject_cast<QWidget*>(child)) created << w;
  QCOMPARE(Names(created), expected);
  QVERIFY(f.OpenPictureDialog1 && f.SaveDialog1 && f.SavePictureDialog1);
}

// clang-format off
void FormTest::controlPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("place");
  const struct {
    const char* name;
    int x, y, w, h;
  } rows[] = {
      {"Label7", 168, 8, 120, 13},       {"Image1", 168, 24, 128, 128},
      {"Button2", 168, 160, 129, 25},    {"Label8", 352, 8, 131, 13},
      {"Image2", 352, 24, 128, 128},     {"Button4", 352, 160, 129, 25},
      {"Label5", 8, 192, 256, 26},       {"Memo2", 8, 224, 289, 57},
      {"Label6", 8, 288, 144, 13},       {"Edit2", 8, 304, 289, 21},
      {"Label3", 8, 328, 262, 13},       {"Edit1", 8, 344, 289, 21},
      {"Label1", 8, 368, 86, 13},        {"SpinEdit1", 8, 384, 121, 22},
      {"RadioButton1", 136, 383, 161, 25}, {"Label2", 8, 408, 85, 13},
      {"SpinEdit2", 8, 424, 121, 22},    {"RadioButton2", 136, 422, 161, 25},
      {"Label4", 8, 448, 111, 13},       {"SpinEdit3", 8, 464, 121, 22},
      {"CheckBox1", 137, 466, 164, 17},  {"Button1", 8, 496, 99, 25},
      {"Memo1", 304, 192, 369, 297},     {"Button3", 536, 496, 139, 25},
      // The perceptual mode, in the bottom row between Button1 and Button3.
      {"RadioButton3", 136, 496, 193, 25}, {"CheckBox2", 337, 500, 124, 17},
  };
  for (const auto& r : rows) QTest::newRow(r.name) << QString::fromLatin1(r.name) << QRect(r.x, r.y, r.w, r.h);
}
// clang-format on

void FormTest::controlPlaces() {
  QFETCH(QString, name);
  QFETCH(QRect, place);
  auto* control = form_->Canvas()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
  QVERIFY(control != nullptr);
  const QRect actual = control->geometry();
  auto* label = qobject_cast<QLabel*>(control);
  if (label != nullptr && !label->wordWrap()) {
    // A one-line label sizes itself to its caption: its designed width, or
    // more where the stand-in font needs it. Never cut off.
    QCOMPARE(actual.topLeft(), place.topLeft());
    QCOMPARE(actual.height(), place.height());
    QVERIFY(actual.width() >= place.width());
    QVERIFY(actual.width() >= label->fontMetrics().horizontalAdvance(label->text()));
    QVERIFY2(actual.right() < form_->Memo1->x() || actual.y() < form_->Memo1->y(),
             "label runs under the result view");
  } else {
    QCOMPARE(actual, place);
  }
}

// clang-format off
void FormTest::captions_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  const auto row = [](const char* name, const char* caption) {
    QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption);
  };
  row("Label7", "Исходное изображение");
  row("Button2", "Открыть изображение");
  row("Label8", "Полученное изображение");
  row("Button4", "Сохранить изображение");
  row("Label5", "Объявление локации и вспомогательных ф-ций. * заменяется на код полученного изображения");
  row("Label6", "Процедура переноса строки");
  row("Edit2", "pln \"\"");
  row("Label3", "Строка вывода, где %d - цвет символа, %s - символ");
  row("Edit1", "txtcolor=%d; p(char(160));");
  row("Label1", "Ширина символа");
  row("SpinEdit1", "8");
  row("RadioButton1", "Преобразовать сложением");
  row("Label2", "Высота символа");
  row("SpinEdit2", "12");
  row("RadioButton2", "Преобразовать выбором");
  row("Label4", "Смещение для знака ");
  row("SpinEdit3", "32");
  row("CheckBox1", "Подбирать знак к цвету");
  row("Button1", "Преобразовать!");
  row("Button3", "Сохранить результат");
  row("RadioButton3", "Преобразовать по восприятию");
  row("CheckBox2", "Смешивать цвета");
}
// clang-format on

void FormTest::captions() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QObject* control = form_->Canvas()->findChild<QObject*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->property("text").toString(), caption);
}

void FormTest::captionsFitTheirControls() {
  TForm1& f = *form_;
  for (i2v::TButton* button : {f.Button1, f.Button2, f.Button3, f.Button4}) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= contents.width(),
             qPrintable(button->objectName()));
  }
  // clang-format off
  const std::pair<QAbstractButton*, bool> marked[] = {
      {f.RadioButton1, true}, {f.RadioButton2, true}, {f.CheckBox1, false},
      {f.RadioButton3, true}, {f.CheckBox2, false}};
  for (const auto& [button, radio] : marked) {
    const i2v::WrappedCaption caption = i2v::LayOutCaption(*button, radio);
    QVERIFY2(button->rect().contains(caption.bounds), qPrintable(button->objectName()));
    QCOMPARE(caption.layout->text(), button->text());
    // Every line is whole: none is wider than the room beside the mark.
    const int room = button->width() - caption.bounds.left();
    for (int i = 0; i < caption.layout->lineCount(); ++i)
      QVERIFY2(caption.layout->lineAt(i).naturalTextWidth() <= room, qPrintable(button->objectName()));
  }
  // clang-format on
  // The designed captions break onto two lines at most.
  QCOMPARE(i2v::LayOutCaption(*f.RadioButton1, true).layout->lineCount(), 2);
  // The perceptual mode's two fit on one line each in the bottom row.
  QCOMPARE(i2v::LayOutCaption(*f.RadioButton3, true).layout->lineCount(), 1);
  QCOMPARE(i2v::LayOutCaption(*f.CheckBox2, false).layout->lineCount(), 1);
  for (QLabel* label : f.Canvas()->findChildren<QLabel*>()) {
    const int flags =
        static_cast<int>(Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0));
    const QRect needed = label->fontMetrics().boundingRect(label->rect(), flags, label->text());
    QVERIFY2(label->rect().contains(needed) || !label->wordWrap(), qPrintable(label->objectName()));
    if (!label->wordWrap())
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->objectName()));
  }
}

void FormTest::startUpState() {
  TForm1& f = *form_;
  QCOMPARE(f.windowTitle(), QStringLiteral("Image2Varnok"));
  QCOMPARE(QApplication::focusWidget(), f.Memo1);
  QVERIFY(f.Memo1->TextBytes().empty());
  QVERIFY(f.Image1->Empty());
  QVERIFY(f.Image2->Empty());
  QVERIFY(!f.SpinEdit3->isEnabled());
  QVERIFY(!f.CheckBox1->isChecked());
  QVERIFY(f.RadioButton2->isChecked());
  QVERIFY(!f.RadioButton1->isChecked());
  QVERIFY(!f.RadioButton3->isChecked());
  QVERIFY(f.CheckBox2->isChecked());
  QVERIFY(!f.CheckBox2->isEnabled());
  QCOMPARE(f.SpinEdit1->Value(), 8);
  QCOMPARE(f.SpinEdit2->Value(), 12);
  QCOMPARE(f.SpinEdit3->Value(), 32);
  QCOMPARE(f.SpinEdit1->MinValue(), 0);
  QCOMPARE(f.SpinEdit1->MaxValue(), 0);
  QCOMPARE(f.SpinEdit3->MinValue(), 32);
  QCOMPARE(f.SpinEdit3->MaxValue(), 240);
  QCOMPARE(f.Memo2->document()->blockCount(), 8);
  std::string expected;
  for (const std::string& line : i2v::defaults::LocationTemplateLines())
    expected += (expected.empty() ? "" : "\r\n") + line;
  QCOMPARE(QByteArray::fromStdString(f.Memo2->TextBytes()), QByteArray::fromStdString(expected));
  QCOMPARE(f.Memo2->document()->findBlockByNumber(5).text(),
           QString::fromUtf8("pln \"ASCII графика не поддерживается HTML версией!\""));
  QCOMPARE(f.SaveDialog1->Filter, QString::fromUtf8("Текстовые файлы|*.txt"));
  QVERIFY(f.font().pixelSize() == 11);
}

void FormTest::windowPlaceSizeAndScrolling() {
  TForm1& f = *form_;
  // The offscreen platform draws no frame: the outer rectangle is the client's.
  QCOMPARE(f.frameGeometry(), QRect(192, 107, 690, 550));
  QCOMPARE(f.Canvas()->size(), QSize(675, 521));  // to Button3's right and the buttons' bottom
  QCOMPARE(f.ScrollArea()->horizontalScrollBar()->maximum(), 0);
  QCOMPARE(f.ScrollArea()->verticalScrollBar()->maximum(), 0);

  QHash<QWidget*, QRect> before;
  for (QWidget* w : f.Canvas()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    before[w] = w->geometry();
  f.resize(400, 300);
  QTRY_VERIFY(f.ScrollArea()->horizontalScrollBar()->maximum() > 0);
  QVERIFY(f.ScrollArea()->verticalScrollBar()->maximum() > 0);
  for (auto it = before.begin(); it != before.end(); ++it)
    QCOMPARE(it.key()->geometry(), it.value());
  // The hidden part is reached by scrolling.
  f.ScrollArea()->ensureWidgetVisible(f.Button3);
  QVERIFY(f.Button3->visibleRegion().boundingRect().width() > 0);
}

// clang-format off
void FormTest::tabCycle_data() {
  QTest::addColumn<bool>("glyphOffsetOn");
  QTest::addColumn<bool>("summing");
  QTest::addColumn<bool>("perceptual");
  QTest::addColumn<QStringList>("cycle");
  const QStringList head = {"Memo1", "Button1", "SpinEdit1", "SpinEdit2", "Edit1",
                            "Memo2", "Edit2",   "Button2",   "Button3",   "Button4"};
  QTest::newRow("at start") << false << false << false
                            << head + QStringList{"RadioButton2", "CheckBox1"};
  QTest::newRow("SpinEdit3 enabled joins")
      << true << false << false << head + QStringList{"RadioButton2", "CheckBox1", "SpinEdit3"};
  QTest::newRow("RadioButton1 checked takes the place")
      << false << true << false << head + QStringList{"RadioButton1", "CheckBox1"};
  // The group's place is the checked button's: RadioButton3 comes after
  // SpinEdit3, and CheckBox2, enabled with it, last.
  QTest::newRow("RadioButton3 checked, with CheckBox2 after it")
      << true << false << true << head + QStringList{"CheckBox1", "SpinEdit3", "RadioButton3", "CheckBox2"};
}
// clang-format on

void FormTest::tabCycle() {
  QFETCH(bool, glyphOffsetOn);
  QFETCH(bool, summing);
  QFETCH(bool, perceptual);
  QFETCH(QStringList, cycle);
  TForm1& f = *form_;
  if (glyphOffsetOn) QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
  if (summing) QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
  if (perceptual) QTest::mouseClick(f.RadioButton3, Qt::LeftButton);
  f.Memo1->setFocus(Qt::OtherFocusReason);
  QCOMPARE(QApplication::focusWidget(), f.Memo1);

  QStringList forward;
  for (int i = 0; i < cycle.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward << QApplication::focusWidget()->objectName();
  }
  QStringList expectedForward = cycle.mid(1) + QStringList{"Memo1"};
  QCOMPARE(forward, expectedForward);

  QStringList backward;
  for (int i = 0; i < cycle.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward << QApplication::focusWidget()->objectName();
  }
  QStringList expectedBackward;
  for (qsizetype i = cycle.size() - 1; i >= 0; --i) expectedBackward << cycle[i];
  QCOMPARE(backward, expectedBackward);
}

void FormTest::radioButtonsFormOneGroup() {
  TForm1& f = *form_;
  QCOMPARE(f.Settings().SamplingMode, i2v::SamplingMode::Selection);
  QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
  QVERIFY(f.RadioButton1->isChecked());
  QVERIFY(!f.RadioButton2->isChecked());
  QCOMPARE(f.Settings().SamplingMode, i2v::SamplingMode::Summing);
  // Clicking the checked one again changes nothing: one stays checked.
  QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
  QVERIFY(f.RadioButton1->isChecked());
  // Space on the other one, focused by a click's focus rule, checks it.
  f.RadioButton2->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(f.RadioButton2, Qt::Key_Space);
  QVERIFY(f.RadioButton2->isChecked());
  QVERIFY(!f.RadioButton1->isChecked());
  QCOMPARE(f.Settings().SamplingMode, i2v::SamplingMode::Selection);

  // The third joins the group; CheckBox2 is enabled while it is checked
  // and keeps its state meanwhile.
  QTest::mouseClick(f.RadioButton3, Qt::LeftButton);
  QVERIFY(f.RadioButton3->isChecked());
  QVERIFY(!f.RadioButton2->isChecked());
  QVERIFY(!f.RadioButton1->isChecked());
  QVERIFY(f.CheckBox2->isEnabled());
  QCOMPARE(f.Settings().SamplingMode, i2v::SamplingMode::Perceptual);
  QCOMPARE(f.Settings().Mixing, i2v::ColourMixing::Ordered);
  QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
  QCOMPARE(f.Settings().Mixing, i2v::ColourMixing::None);
  QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
  QVERIFY(!f.RadioButton3->isChecked());
  QVERIFY(!f.CheckBox2->isEnabled());
  QVERIFY(!f.CheckBox2->isChecked());
  QCOMPARE(f.Settings().SamplingMode, i2v::SamplingMode::Summing);
  QTest::mouseClick(f.RadioButton3, Qt::LeftButton);
  QVERIFY(f.CheckBox2->isEnabled());
  QVERIFY(!f.CheckBox2->isChecked());
}

void FormTest::checkBox1ClickEnablesGlyphOffset() {
  TForm1& f = *form_;
  QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
  QVERIFY(f.CheckBox1->isChecked());
  QVERIFY(f.SpinEdit3->isEnabled());
  f.SpinEdit3->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(f.SpinEdit3, QStringLiteral("77"));
  QCOMPARE(f.SpinEdit3->text(), QStringLiteral("77"));
  // Space while focused is a change by the user too.
  f.CheckBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.CheckBox1, Qt::Key_Space);
  QVERIFY(!f.CheckBox1->isChecked());
  QVERIFY(!f.SpinEdit3->isEnabled());
  QCOMPARE(f.SpinEdit3->text(), QStringLiteral("77"));
  QCOMPARE(f.Settings().GlyphOffset, 77);
  // The program setting the state fires nothing.
  f.CheckBox1->setChecked(true);
  QVERIFY(!f.SpinEdit3->isEnabled());
}

void FormTest::settingsComeFromTheControls() {
  TForm1& f = *form_;
  i2v::ConversionSettings s = f.Settings();
  QCOMPARE(s.CellWidth, 8);
  QCOMPARE(s.CellHeight, 12);
  QCOMPARE(s.SamplingMode, i2v::SamplingMode::Selection);
  QCOMPARE(s.MatchGlyph, false);
  QCOMPARE(s.GlyphOffset, 32);
  QCOMPARE(s.LineTemplate, std::string(i2v::defaults::kLineTemplate));
  QCOMPARE(s.LineBreakText, std::string(i2v::defaults::kLineBreakText));
  QVERIFY(s.LocationTemplate == i2v::defaults::LocationTemplateLines());

  // Read at the moment of the call: what is typed now, as typed.
  f.SpinEdit1->setText(QStringLiteral("-3"));
  f.SpinEdit2->setText(QStringLiteral("abc"));
  f.Edit1->setText(QString::fromUtf8("цвет=%d"));
  f.Memo2->SetTextBytes("a\r\n*\r\n");
  QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
  f.SpinEdit3->setText(QStringLiteral("500"));  // not left yet: read as typed
  s = f.Settings();
  QCOMPARE(s.CellWidth, -3);
  QCOMPARE(s.CellHeight, 0);
  QCOMPARE(s.MatchGlyph, true);
  QCOMPARE(s.GlyphOffset, 500);
  QCOMPARE(s.LineTemplate, std::string("\xF6\xE2\xE5\xF2=%d"));
  QVERIFY((s.LocationTemplate == std::vector<std::string>{"a", "*"}));
}

void FormTest::buttonsFireOnClickSpaceAndEnter() {
  TForm1& f = *form_;
  for (i2v::TButton* button : {f.Button1, f.Button2, f.Button3, f.Button4}) {
    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicks.count(), 2);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicks.count(), 3);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicks.count(), 4);
  }
}

void FormTest::enterAndEscapeElsewherePressNoButton() {
  TForm1& f = *form_;
  QList<std::shared_ptr<QSignalSpy>> spies;
  for (i2v::TButton* button : {f.Button1, f.Button2, f.Button3, f.Button4})
    spies << std::make_shared<QSignalSpy>(button, &QPushButton::clicked);
  for (QWidget* field : {static_cast<QWidget*>(f.Edit1), static_cast<QWidget*>(f.Edit2),
                         static_cast<QWidget*>(f.SpinEdit1), static_cast<QWidget*>(f.CheckBox1),
                         static_cast<QWidget*>(f.RadioButton2)}) {
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
  }
  for (const auto& spy : spies) QCOMPARE(spy->count(), 0);
  QVERIFY(f.isVisible());
}

// clang-format off
void FormTest::enteringAOneLineField_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("allSelected");
  for (const char* field : {"Edit1", "Edit2", "SpinEdit1"}) {
    QTest::addRow("%s by Tab", field) << field << "tab" << true;
    QTest::addRow("%s by Shift+Tab", field) << field << "backtab" << true;
    QTest::addRow("%s by the program", field) << field << "program" << true;
    QTest::addRow("%s by a left click", field) << field << "click" << false;
  }
  QTest::newRow("Memo2 by Tab selects nothing") << "Memo2" << "tab" << false;
}
// clang-format on

void FormTest::enteringAOneLineField() {
  QFETCH(QString, field);
  QFETCH(QString, how);
  QFETCH(bool, allSelected);
  TForm1& f = *form_;
  auto* target = f.Canvas()->findChild<QWidget*>(field);
  QWidget* before = target->previousInFocusChain();
  QWidget* after = target->nextInFocusChain();
  if (how == u"tab") {
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
  } else if (how == u"backtab") {
    after->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
  } else if (how == u"program") {
    target->setFocus(Qt::OtherFocusReason);
  } else {
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(4, target->height() / 2));
  }
  QCOMPARE(QApplication::focusWidget(), target);
  QString selected;
  if (auto* line = qobject_cast<QLineEdit*>(target)) selected = line->selectedText();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
    selected = memo->textCursor().selectedText();
  const QString text =
      target->property(qobject_cast<QLineEdit*>(target) ? "text" : "plainText").toString();
  QCOMPARE(selected, allSelected ? text : QString());
}

void FormTest::memosWrapAndScrollAsDesigned() {
  TForm1& f = *form_;
  const std::string longLine(400, 'w');
  f.Memo1->SetTextBytes(longLine);
  f.Memo2->SetTextBytes(longLine);
  QApplication::processEvents();
  // Memo1 breaks the line on screen only (its own tests show the screen
  // lines); the text keeps one line, and there is no sideways scrolling.
  QVERIFY(f.Memo1->WordWrap());
  QCOMPARE(f.Memo1->LineCount(), std::size_t{1});
  QCOMPARE(f.Memo1->TextBytes(), longLine);
  QVERIFY(!f.Memo1->horizontalScrollBar()->isVisible());
  QVERIFY(f.Memo1->verticalScrollBar()->isVisible());
  // Memo2 keeps it on one screen line and scrolls sideways without a bar.
  QCOMPARE(f.Memo2->document()->firstBlock().layout()->lineCount(), 1);
  QVERIFY(f.Memo2->horizontalScrollBar()->maximum() > 0);
  QVERIFY(!f.Memo2->horizontalScrollBar()->isVisible());
  QVERIFY(f.Memo2->verticalScrollBar()->isVisible());
  f.Memo2->setFocus();
  f.Memo2->moveCursor(QTextCursor::End);
  QApplication::processEvents();
  QVERIFY(f.Memo2->horizontalScrollBar()->value() > 0);  // follows the caret
}

void FormTest::spinEdit3LeftForAButtonIsCheckedFirst() {
  TForm1& f = *form_;
  // One black cell: code 0, so the glyph is the offset itself.
  i2v::Picture picture;
  picture.raster = i2v::Raster(8, 12);
  picture.width = 8;
  picture.height = 12;
  f.Image1->SetSourcePicture(std::move(picture));
  f.Edit1->setText(QStringLiteral("g=%1:s"));  // the glyph is the second argument
  QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
  f.SpinEdit3->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(f.SpinEdit3, QStringLiteral("500"));
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  QCOMPARE(f.SpinEdit3->text(), QStringLiteral("240"));
  // The conversion that click started read the checked value.
  QCOMPARE(f.Memo1->LineBytes(3), std::string("g=\xF0"));
}

void FormTest::closingAsksNothing() {
  TForm1& f = *form_;
  f.Memo1->SetTextBytes("unsaved result");
  // close() is false when the window refuses (a question, a veto).
  QVERIFY(f.close());
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QVERIFY(!f.isVisible());
  // The only window: closing it ends the message loop.
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  bool loopEndedByGuard = false;
  QTimer::singleShot(0, &f, &QWidget::close);
  QTimer guard;
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, [&] {
    loopEndedByGuard = true;
    QCoreApplication::quit();
  });
  guard.start(10000);
  QCoreApplication::exec();
  QVERIFY(!loopEndedByGuard);
  QVERIFY(!f.isVisible());
}

// clang-format off
void FormTest::applicationTitleFromExecutable_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("Windows path, two dots") << "C:\\Tools\\PictureTool.Win.EXE" << "Picturetool";
  QTest::newRow("bare name with dots") << "PictureTool.Win.EXE" << "Picturetool";
  QTest::newRow("Linux binary") << "/usr/bin/image2varnok" << "image2varnok";
  QTest::newRow("first letter stays lower") << "/opt/iMAGE2VARNOK" << "image2varnok";
  QTest::newRow("cyrillic letters lowered") << QString::fromUtf8("/x/ПРОГРАММА.exe") << QString::fromUtf8("Программа");
  QTest::newRow("one character") << "/x/Q" << "Q";
  QTest::newRow("dot first") << "/x/.Hidden" << "";
  QTest::newRow("dots in folders do not count") << "/a.b/c.d/Tool" << "Tool";
}
// clang-format on

void FormTest::applicationTitleFromExecutable() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(i2v::ApplicationTitleFromExecutable(path), title);
}

void FormTest::mainIconIs32x32In16Colours() {
  const QIcon icon = i2v::MainIcon();
  QVERIFY(!icon.isNull());
  QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
  const QImage image(QStringLiteral(":/MAINICON.ico"));
  QCOMPARE(image.size(), QSize(32, 32));
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  QVERIFY(colours.size() > 1);
  QVERIFY(colours.size() <= 16);
  // The application object carries it and the title from this test's name.
  QVERIFY(!QApplication::windowIcon().isNull());
  QCOMPARE(i2v::ApplicationTitle(),
           i2v::ApplicationTitleFromExecutable(QCoreApplication::applicationFilePath()));
}

void FormTest::qtsOwnTextsAreRussian() {
  // Set up by initTestCase as at start-up, whatever this test's locale.
  QVERIFY(i2v::LoadQtTranslations());
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QString::fromUtf8("Открыть"));
  // The window's own captions are untouched.
  QCOMPARE(form_->Button1->text(), QString::fromUtf8("Преобразовать!"));
}

void FormTest::resultViewMenu() {
  TForm1& f = *form_;
  QGuiApplication::clipboard()->clear();
  const auto menuOf = [&] {
    std::unique_ptr<QMenu> menu(f.Memo1->CreateContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      entries << action->text() + (action->isEnabled() ? "" : " (off)");
    }
    return std::make_pair(std::move(menu), entries);
  };
  const auto word = [](const char* source) {
    return QCoreApplication::translate("QLineEdit", source);
  };
  // Qt's own words, in Russian as the rest of Qt's texts.
  QVERIFY(word("&Undo") != QStringLiteral("&Undo"));

  // An empty view: nothing to undo, select, cut or paste.
  auto [empty, emptyEntries] = menuOf();
  QCOMPARE(emptyEntries, (QStringList{word("&Undo") + " (off)", word("Cu&t") + " (off)",
                                      word("&Copy") + " (off)", word("&Paste") + " (off)",
                                      word("Delete") + " (off)", word("Select All") + " (off)"}));

  // Select All, Cut, Paste and Undo through the menu's own actions.
  f.Memo1->SetTextBytes("abc\r\ndef");
  auto [withText, withTextEntries] = menuOf();
  QCOMPARE(withTextEntries.last(), word("Select All"));
  withText->actions().last()->trigger();
  QVERIFY(f.Memo1->HasSelection());
  auto [selected, selectedEntries] = menuOf();
  QCOMPARE(selectedEntries.mid(1, 2), (QStringList{word("Cu&t"), word("&Copy")}));
  QCOMPARE(selectedEntries.at(4), word("Delete"));
  selected->actions().at(2)->trigger();  // Cut (after Undo and a separator)
  QCOMPARE(f.Memo1->TextBytes(), std::string());
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc\ndef"));
  auto [cut, cutEntries] = menuOf();
  QCOMPARE(cutEntries.first(), word("&Undo"));
  QCOMPARE(cutEntries.at(3), word("&Paste"));
  cut->actions().first()->trigger();  // Undo puts the text back
  QCOMPARE(f.Memo1->TextBytes(), std::string("abc\r\ndef"));
}

QTEST_MAIN(FormTest)
#include "form_test.moc"
