#include "ui/unit1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/defaults.h"
#include "engine/template_merge.h"
#include "pictures/formats.h"
#include "ui/background_work.h"
#include "ui/captions.h"
#include "ui/error_box.h"

namespace i2v {

TForm1* Form1 = nullptr;

namespace {

constexpr int kDesignPixelsPerInch = 96;
constexpr int kFontPixels = 11;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// a * b / c rounded to the nearest integer, the platform's MulDiv.
int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

// Whether `family` is there and can be drawn at the window's font size: a
// face of outlines, or one of bitmaps that has that size (Windows' own
// "MS Sans Serif" has 8 points; Wine's copy of it only larger sizes).
bool DrawableAtDesignSize(const QString& family) {
  if (!QFontDatabase::families().contains(family)) return false;
  if (QFontDatabase::isScalable(family)) return true;
  const int points = qRound(kFontPixels * 72.0 / kDesignPixelsPerInch);
  return QFontDatabase::pointSizes(family).contains(points);
}

QFont WindowFont() {
  // The designed face; else its outline twin, which every Windows has since
  // 2000; else the face Windows drew dialogs with in its day.
  QString face;
  for (const char* candidate : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma"}) {
    if (DrawableAtDesignSize(QString::fromLatin1(candidate))) {
      face = QString::fromLatin1(candidate);
      break;
    }
  }
  QFont font;
  if (!face.isEmpty()) {
    font.setFamily(face);
  } else {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // The common stand-ins (DejaVu Sans and the like) run wider than the
    // designed font; semi-condensed, captions come close to the widths the
    // layout was made for instead of being cut off.
    font.setStretch(QFont::SemiCondensed);
    // Advances as the face designs them, not widened to whole pixels by
    // full hinting (FreeType's default on Windows), so that captions break
    // where the layout expects on every system.
    font.setHintingPreference(QFont::PreferVerticalHinting);
  }
  font.setPixelSize(kFontPixels);
  return font;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setWindowTitle(Utf8(captions::kForm1));
  setFont(WindowFont());

  // Other densities: the font grows with the pixels per inch, and every size
  // and place with the font's text height. At 96 pixels per inch nothing
  // scales, whatever font stands in for the designed one.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : kDesignPixelsPerInch;
  if (dpi > 0 && dpi != kDesignPixelsPerInch) {
    QFont scaledFont = font();
    scaledFont.setPixelSize(MulDiv(kFontPixels, dpi, kDesignPixelsPerInch));
    scaleNumerator_ = QFontMetrics(scaledFont).height();
    scaleDenominator_ = std::max(1, QFontMetrics(font()).height());
    setFont(scaledFont);
  }

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  canvas_ = new QWidget;
  scrollArea_->setWidget(canvas_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);

  CreateComponents();
  SetDefaults();
  PlaceControls();
  SetTabOrder();
  WireHandlers();

  // A picture file dropped anywhere on the window is opened, also where a
  // field would take the drop as text.
  setAcceptDrops(true);
  for (QWidget* child : canvas_->findChildren<QWidget*>()) child->installEventFilter(this);

  // The outer size holds the frame; until the window system reports the
  // frame, the client area takes the whole size (see FitOuterSize).
  const QRect outer = OuterRect();
  move(outer.topLeft());
  resize(outer.size());
  Memo1->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() {
  delete OpenPictureDialog1;
  delete SaveDialog1;
  delete SavePictureDialog1;
  if (Form1 == this) Form1 = nullptr;
}

int TForm1::Scaled(int value) const { return MulDiv(value, scaleNumerator_, scaleDenominator_); }

void TForm1::CreateComponents() {
  QWidget* c = canvas_;
  Memo1 = new TLargeMemo(c);
  Button1 = new TButton(c);
  Image1 = new TImage(c);
  SpinEdit1 = new TSpinEdit(c);
  SpinEdit2 = new TSpinEdit(c);
  Label1 = new TLabel(c);
  Label2 = new TLabel(c);
  Edit1 = new TEdit(c);
  Label3 = new TLabel(c);
  Memo2 = new TMemo(c);
  Label5 = new TLabel(c);
  Edit2 = new TEdit(c);
  Label6 = new TLabel(c);
  Button2 = new TButton(c);
  OpenPictureDialog1 = new TOpenPictureDialog;
  Image2 = new TImage(c);
  Label7 = new TLabel(c);
  Label8 = new TLabel(c);
  Button3 = new TButton(c);
  SaveDialog1 = new TSaveDialog;
  Button4 = new TButton(c);
  SavePictureDialog1 = new TSavePictureDialog;
  RadioButton1 = new TRadioButton(c);
  RadioButton2 = new TRadioButton(c);
  CheckBox1 = new TCheckBox(c);
  SpinEdit3 = new TSpinEdit(c);
  Label4 = new TLabel(c);
  RadioButton3 = new TRadioButton(c);
  CheckBox2 = new TCheckBox(c);

  // clang-format off
  const std::pair<QObject*, const char*> names[] = {
      {Memo1, "Memo1"},       {Button1, "Button1"},           {Image1, "Image1"},
      {SpinEdit1, "SpinEdit1"}, {SpinEdit2, "SpinEdit2"},     {Label1, "Label1"},
      {Label2, "Label2"},     {Edit1, "Edit1"},               {Label3, "Label3"},
      {Memo2, "Memo2"},       {Label5, "Label5"},             {Edit2, "Edit2"},
      {Label6, "Label6"},     {Button2, "Button2"},           {Image2, "Image2"},
      {Label7, "Label7"},     {Label8, "Label8"},             {Button3, "Button3"},
      {Button4, "Button4"},   {RadioButton1, "RadioButton1"}, {RadioButton2, "RadioButton2"},
      {CheckBox1, "CheckBox1"}, {SpinEdit3, "SpinEdit3"},     {Label4, "Label4"},
      {RadioButton3, "RadioButton3"}, {CheckBox2, "CheckBox2"},
  };
  // clang-format on
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  setObjectName(QStringLiteral("Form1"));
}

void TForm1::SetDefaults() {
  Label7->setText(Utf8(captions::kLabel7));
  Button2->setText(Utf8(captions::kButton2));
  Label8->setText(Utf8(captions::kLabel8));
  Button4->setText(Utf8(captions::kButton4));
  Label5->setText(Utf8(captions::kLabel5));
  Label5->setWordWrap(true);
  Label5->setAutoFillBackground(false);  // transparent
  Label6->setText(Utf8(captions::kLabel6));
  Label3->setText(Utf8(captions::kLabel3));
  Label1->setText(Utf8(captions::kLabel1));
  RadioButton1->setText(Utf8(captions::kRadioButton1));
  Label2->setText(Utf8(captions::kLabel2));
  RadioButton2->setText(Utf8(captions::kRadioButton2));
  Label4->setText(Utf8(captions::kLabel4));
  CheckBox1->setText(Utf8(captions::kCheckBox1));
  Button1->setText(Utf8(captions::kButton1));
  Button3->setText(Utf8(captions::kButton3));
  RadioButton3->setText(Utf8(captions::kRadioButton3));
  CheckBox2->setText(Utf8(captions::kCheckBox2));

  Memo2->SetTextBytes(JoinLines(defaults::LocationTemplateLines()));
  Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Sideways scrolling follows the caret, without a bar of its own.
  Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->SetWordWrap(true);

  Edit2->SetTextBytes(defaults::kLineBreakText);
  Edit1->SetTextBytes(defaults::kLineTemplate);

  SpinEdit1->SetMinValue(0);
  SpinEdit1->SetMaxValue(0);
  SpinEdit1->SetValue(defaults::kCellWidth);
  SpinEdit2->SetMinValue(0);
  SpinEdit2->SetMaxValue(0);
  SpinEdit2->SetValue(defaults::kCellHeight);
  SpinEdit3->SetMinValue(32);
  SpinEdit3->SetMaxValue(240);
  SpinEdit3->SetValue(defaults::kGlyphOffset);
  SpinEdit3->setEnabled(false);

  RadioButton1->setChecked(false);
  RadioButton2->setChecked(true);
  CheckBox1->setChecked(false);
  RadioButton3->setChecked(false);
  CheckBox2->setChecked(true);
  CheckBox2->setEnabled(false);

  SaveDialog1->Filter = Utf8(captions::kSaveDialog1Filter);
  OpenPictureDialog1->Filter = QString::fromStdString(PictureFilter());
  SavePictureDialog1->Filter = OpenPictureDialog1->Filter;
}

void TForm1::PlaceControls() {
  struct Place {
    QWidget* control;
    int x, y, width, height;
  };
  // clang-format off
  const Place places[] = {
      {Label7, 168, 8, 120, 13},       {Image1, 168, 24, 128, 128},
      {Button2, 168, 160, 129, 25},    {Label8, 352, 8, 131, 13},
      {Image2, 352, 24, 128, 128},     {Button4, 352, 160, 129, 25},
      {Label5, 8, 192, 256, 26},       {Memo2, 8, 224, 289, 57},
      {Label6, 8, 288, 144, 13},       {Edit2, 8, 304, 289, 21},
      {Label3, 8, 328, 262, 13},       {Edit1, 8, 344, 289, 21},
      {Label1, 8, 368, 86, 13},        {SpinEdit1, 8, 384, 121, 22},
      {RadioButton1, 136, 383, 161, 25}, {Label2, 8, 408, 85, 13},
      {SpinEdit2, 8, 424, 121, 22},    {RadioButton2, 136, 422, 161, 25},
      {Label4, 8, 448, 111, 13},       {SpinEdit3, 8, 464, 121, 22},
      {CheckBox1, 137, 466, 164, 17},  {Button1, 8, 496, 99, 25},
      {Memo1, 304, 192, 369, 297},     {Button3, 536, 496, 139, 25},
      // The bottom row's free room between Button1 and Button3.
      {RadioButton3, 136, 496, 193, 25}, {CheckBox2, 337, 500, 124, 17},
  };
  // clang-format on
  QRect covered;
  for (const Place& p : places) {
    QRect rect(Scaled(p.x), Scaled(p.y), Scaled(p.width), Scaled(p.height));
    // A one-line label sizes itself to its caption; its designed width is
    // what the designed font needs. A wider stand-in font widens it rather
    // than cutting the caption off.
    if (auto* label = qobject_cast<TLabel*>(p.control); label != nullptr && !label->wordWrap())
      rect.setWidth(std::max(rect.width(), label->fontMetrics().horizontalAdvance(label->text())));
    p.control->setGeometry(rect);
    if (auto* button = qobject_cast<TButton*>(p.control)) FitButtonCaption(*button);
    covered |= rect;
  }
  // Places count from the client area's corner, so the canvas spans from
  // 0, 0 to the controls' right and bottom edges.
  canvas_->setFixedSize(covered.right() + 1, covered.bottom() + 1);
}

void TForm1::SetTabOrder() {
  QWidget* const cycle[] = {
      Memo1,   Button1, SpinEdit1,    SpinEdit2,    Edit1,     Memo2,     Edit2,        Button2,
      Button3, Button4, RadioButton1, RadioButton2, CheckBox1, SpinEdit3, RadioButton3, CheckBox2};
  for (std::size_t i = 0; i + 1 < std::size(cycle); ++i)
    QWidget::setTabOrder(cycle[i], cycle[i + 1]);
  UpdateRadioFocus();
}

void TForm1::UpdateRadioFocus() {
  // Only the checked radio button has a place in the Tab cycle; a click
  // still focuses either.
  for (TRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
    radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TForm1::WireHandlers() {
  connect(Button1, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Button1Click(Button1); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Button2Click(Button2); }); });
  connect(Button3, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Button3Click(Button3); }); });
  connect(Button4, &QPushButton::clicked, this,
          [this] { RunHandler([this] { Button4Click(Button4); }); });
  // clicked, not toggled: only a change by the user fires the handler.
  connect(CheckBox1, &QCheckBox::clicked, this,
          [this] { RunHandler([this] { CheckBox1Click(CheckBox1); }); });
  for (TRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
    connect(radio, &QRadioButton::toggled, this, [this] { UpdateRadioFocus(); });
  connect(RadioButton3, &QRadioButton::toggled, this, [this] { UpdateDiffusionEnabled(); });
}

void TForm1::UpdateDiffusionEnabled() { CheckBox2->setEnabled(RadioButton3->isChecked()); }

void TForm1::CheckBox1Click(QObject* /*Sender*/) { SpinEdit3->setEnabled(CheckBox1->isChecked()); }

i2v::SamplingMode TForm1::SamplingModeSetting() const {
  if (RadioButton3->isChecked()) return SamplingMode::Perceptual;
  return RadioButton1->isChecked() ? SamplingMode::Summing : SamplingMode::Selection;
}
i2v::ColourMixing TForm1::MixingSetting() const {
  return CheckBox2->isChecked() ? ColourMixing::Ordered : ColourMixing::None;
}
std::int32_t TForm1::CellHeightSetting() const { return SpinEdit2->Value(); }
std::int32_t TForm1::CellWidthSetting() const { return SpinEdit1->Value(); }
bool TForm1::MatchGlyphSetting() const { return CheckBox1->isChecked(); }
std::int32_t TForm1::GlyphOffsetSetting() const { return SpinEdit3->Value(); }
std::string TForm1::LineTemplateSetting() const { return Edit1->TextBytes(); }
std::string TForm1::LineBreakTextSetting() const { return Edit2->TextBytes(); }
std::vector<std::string> TForm1::LocationTemplateSetting() const {
  return CutTemplateLines(Memo2->TextBytes());
}

ConversionSettings TForm1::Settings() const {
  ConversionSettings settings;
  settings.SamplingMode = SamplingModeSetting();
  settings.Mixing = MixingSetting();
  settings.CellHeight = CellHeightSetting();
  settings.CellWidth = CellWidthSetting();
  settings.MatchGlyph = MatchGlyphSetting();
  settings.GlyphOffset = GlyphOffsetSetting();
  settings.LineTemplate = LineTemplateSetting();
  settings.LineBreakText = LineBreakTextSetting();
  settings.LocationTemplate = LocationTemplateSetting();
  return settings;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    QTimer::singleShot(0, this, &TForm1::FitOuterSize);
  }
}

namespace {

// The first local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // clang-format off
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (DroppedFile(drop->mimeData()).isEmpty()) break;
      dropEvent(drop);
      return true;
    }
    default:
      break;
  }
  // clang-format on
  return QWidget::eventFilter(watched, event);
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString name = DroppedFile(event->mimeData());
  if (name.isEmpty()) return;
  event->acceptProposedAction();
  // Opened after the drop has ended, so the source's drag is not left
  // waiting on an error box, and never while a command's work runs.
  RunWhenIdle(this, [this, name] { RunHandler([this, name] { OpenPictureFile(name); }); });
}

void TForm1::FitOuterSize() {
  // The window system knows the frame only once the window is mapped. Where
  // it draws one, shrink the client area so frame and caption bar fit in the
  // outer size, and put the outer corner back at its place. Without a window
  // manager (offscreen, a bare X server) the frame is 0 and nothing changes.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const int frameWidth = frameGeometry().width() - width();
  const int frameHeight = frameGeometry().height() - height();
  if (frameWidth <= 0 && frameHeight <= 0) {
    // A window manager may report its frame a little after mapping; look
    // again a few times over half a second before taking it as frameless.
    constexpr int kAttempts = 10;
    constexpr int kIntervalMs = 50;
    if (++fitAttempts_ < kAttempts) QTimer::singleShot(kIntervalMs, this, &TForm1::FitOuterSize);
    return;
  }
  const QRect outer = OuterRect();
  resize(outer.width() - frameWidth, outer.height() - frameHeight);
  move(outer.topLeft());
}

QRect TForm1::OuterRect() const {
  const QRect design(kLeft, kTop, Scaled(kWidth), Scaled(kHeight));
  // A scale factor or a small screen can leave the design partly off the
  // screen, "Преобразовать!" below its bottom edge; the scroll bars reach
  // what a smaller client area does not show.
  const QScreen* at = screen();
  return at != nullptr ? FitIntoArea(design, at->availableGeometry()) : design;
}

QRect FitIntoArea(const QRect& wanted, const QRect& area) {
  if (area.isEmpty()) return wanted;
  const QSize size = wanted.size().boundedTo(area.size());
  const int left =
      std::clamp(wanted.left(), area.left(), area.left() + area.width() - size.width());
  const int top = std::clamp(wanted.top(), area.top(), area.top() + area.height() - size.height());
  return QRect(QPoint(left, top), size);
}

}  // namespace i2v
