// The picture view: a fixed area that shows one picture centred,
// proportionally scaled down when it is larger, never enlarged.
#pragma once

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <variant>

#include "engine/preview.h"
#include "pictures/picture.h"

namespace i2v {

// Where a w x h picture is drawn inside a cw x ch area: scaled down keeping
// its proportions (a = w / h in floating point, sizes truncated) when it is
// larger in either direction, the whole area when w or h is 0 then, its own
// size otherwise; centred with integer halves. The result may be 0 wide or
// high, and then nothing is drawn.
QRect PlacePicture(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t width,
                   std::int32_t height);

// Holds the view's picture: none, a picture read from a file (the source),
// or the preview a conversion paints. Drawing reads only the pixels of the
// shown rectangle, so a 4096 x 4096 picture is never copied for display.
class TImage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 128;

  explicit TImage(QWidget* parent);

  bool Empty() const { return std::holds_alternative<std::monostate>(content_); }
  std::int32_t PictureWidth() const;
  std::int32_t PictureHeight() const;
  // The rectangle the picture is drawn in, in the view's pixels.
  QRect ShownRect() const;

  // The picture read from a file, or nullptr.
  Picture* SourcePicture();
  void SetSourcePicture(Picture picture);

  // The preview, or nullptr.
  Preview* PreviewPicture();
  void SetPreviewPicture(Preview preview);
  // The preview, created empty on first use. After painting it, call
  // PictureChanged so the view shows it at its next repaint.
  Preview& EnsurePreview();

  void Clear();
  void PictureChanged() { update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::variant<std::monostate, Picture, Preview> content_;
};

}  // namespace i2v
