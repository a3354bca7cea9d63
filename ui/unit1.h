// Unit1: the main window TForm1 and its one instance Form1.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "engine/types.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/large_memo.h"
#include "ui/picture_view.h"
#include "ui/spin_edit.h"

class QScrollArea;

namespace i2v {

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // The designed client layout, at 96 pixels per inch.
  static constexpr int kLeft = 192;
  static constexpr int kTop = 107;
  static constexpr int kWidth = 690;   // outer, frame included
  static constexpr int kHeight = 550;  // outer, frame and caption bar included

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The components, in their declaration order. The window owns them.
  // Memo1 holds results of any size: it lays out only the lines it shows.
  TLargeMemo* Memo1;
  TButton* Button1;
  TImage* Image1;
  TSpinEdit* SpinEdit1;
  TSpinEdit* SpinEdit2;
  TLabel* Label1;
  TLabel* Label2;
  TEdit* Edit1;
  TLabel* Label3;
  TMemo* Memo2;
  TLabel* Label5;
  TEdit* Edit2;
  TLabel* Label6;
  TButton* Button2;
  TOpenPictureDialog* OpenPictureDialog1;
  TImage* Image2;
  TLabel* Label7;
  TLabel* Label8;
  TButton* Button3;
  TSaveDialog* SaveDialog1;
  TButton* Button4;
  TSavePictureDialog* SavePictureDialog1;
  TRadioButton* RadioButton1;
  TRadioButton* RadioButton2;
  TCheckBox* CheckBox1;
  TSpinEdit* SpinEdit3;
  TLabel* Label4;
  // The perceptual mode and its mixing of colours (the ordered mixing),
  // which CheckBox2 turns on and which only that mode reads.
  TRadioButton* RadioButton3;
  TCheckBox* CheckBox2;

  // The handlers. Each runs inside RunHandler (ui/error_box.h), so an
  // exception that escapes one is shown in the error box.
  void Button1Click(QObject* Sender);  // Convert
  void Button2Click(QObject* Sender);  // Open picture
  void Button3Click(QObject* Sender);  // Save result
  void Button4Click(QObject* Sender);  // Save picture
  void CheckBox1Click(QObject* Sender);

  // Open picture after its dialog: also the way for a picture named on the
  // command line and one dropped on the window. Throws as Button2Click does.
  void OpenPictureFile(const QString& name);

  // The settings the controls hold, read at the moment of the call.
  i2v::SamplingMode SamplingModeSetting() const;             // RadioButton1, RadioButton3
  i2v::ColourMixing MixingSetting() const;                   // CheckBox2
  std::int32_t CellHeightSetting() const;                    // SpinEdit2
  std::int32_t CellWidthSetting() const;                     // SpinEdit1
  bool MatchGlyphSetting() const;                            // CheckBox1
  std::int32_t GlyphOffsetSetting() const;                   // SpinEdit3
  std::string LineTemplateSetting() const;                   // Edit1
  std::string LineBreakTextSetting() const;                  // Edit2
  std::vector<std::string> LocationTemplateSetting() const;  // Memo2, cut into lines
  // All of them, in the order a conversion takes them: sampling mode, cell
  // height, cell width, then the rest.
  ConversionSettings Settings() const;

  // The area that holds the controls (its size is what the controls cover);
  // the window scrolls it when the client area is smaller.
  QWidget* Canvas() const { return canvas_; }
  QScrollArea* ScrollArea() const { return scrollArea_; }

  // Sizes and places scale by this ratio, 1:1 at 96 pixels per inch.
  int Scaled(int value) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Fields that take dropped text let a dropped picture file through to the
  // window instead of inserting its name.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateComponents();
  void SetDefaults();
  void PlaceControls();
  void SetTabOrder();
  void WireHandlers();
  void UpdateRadioFocus();
  // CheckBox2 is enabled while RadioButton3 is checked.
  void UpdateDiffusionEnabled();
  void FitOuterSize();
  // The outer rectangle: the design's place and size, moved and shrunk into
  // the screen's available area where it does not fit there.
  QRect OuterRect() const;

  QScrollArea* scrollArea_;
  QWidget* canvas_;
  int scaleNumerator_ = 1;
  int scaleDenominator_ = 1;
  bool shownOnce_ = false;
  int fitAttempts_ = 0;
};

// The program's one window, created at start-up.
extern TForm1* Form1;

// `wanted` moved into `area` and, where it is larger, shrunk to it: the
// least change that leaves it wholly inside. An empty area changes nothing.
QRect FitIntoArea(const QRect& wanted, const QRect& area);

// The window's font: "MS Sans Serif" at 11 pixels where the system has it,
// otherwise the system's sans-serif at 11 pixels.
QFont WindowFont();

}  // namespace i2v
