/*
 * Fits a picture into a widget and paints it by picking source pixels. A single variant holds the
 * content, so storing a source picture discards the preview and the other way round, and each
 * replacement queues a repaint. Painting starts from the content's size, derives the centred
 * rectangle from it, and fills a temporary image that is then drawn at that place. Code that
 * changes pixels in place must ask for a repaint itself.
 */
#include "ui/picture_view.h"

#include <QImage>
#include <QPainter>
#include <vector>

namespace i2v {

QRect PlacePicture(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t width,
                   std::int32_t height) {
  std::int32_t shownWidth = width;
  std::int32_t shownHeight = height;
  if (width > areaWidth || height > areaHeight) {
    if (width > 0 && height > 0) {
      const double aspect = static_cast<double>(width) / height;
      // The longer side is fitted first. In a 128 x 128 area a 300 x 200 picture has aspect 1.5
      // and becomes 128 x 85, with its top at (128 - 85) / 2 = 21.
      if (width > height) {
        shownWidth = areaWidth;
        shownHeight = static_cast<std::int32_t>(areaWidth / aspect);
        // In an area that is not square the other side can still stick out, so the fit is redone
        // from that side: 400 x 300 in 200 x 50 first gives 200 x 150, then 66 x 50.
        if (shownHeight > areaHeight) {
          shownHeight = areaHeight;
          shownWidth = static_cast<std::int32_t>(areaHeight * aspect);
        }
      } else {
        shownHeight = areaHeight;
        shownWidth = static_cast<std::int32_t>(areaHeight * aspect);
        if (shownWidth > areaWidth) {
          shownWidth = areaWidth;
          shownHeight = static_cast<std::int32_t>(areaWidth / aspect);
        }
      }
    } else {
      shownWidth = areaWidth;
      shownHeight = areaHeight;
    }
  }
  return QRect((areaWidth - shownWidth) / 2, (areaHeight - shownHeight) / 2, shownWidth,
               shownHeight);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
  resize(kSize, kSize);
  // Nothing of its own is painted where there is no picture: the window's
  // background shows through.
  setAutoFillBackground(false);
}

std::int32_t TImage::PictureWidth() const {
  if (const auto* p = std::get_if<Picture>(&content_)) return p->width;
  if (const auto* p = std::get_if<Preview>(&content_)) return p->Width();
  return 0;
}

std::int32_t TImage::PictureHeight() const {
  if (const auto* p = std::get_if<Picture>(&content_)) return p->height;
  if (const auto* p = std::get_if<Preview>(&content_)) return p->Height();
  return 0;
}

QRect TImage::ShownRect() const {
  if (Empty()) return {};
  return PlacePicture(width(), height(), PictureWidth(), PictureHeight());
}

// The pointer leads into content_, so it must not be kept across a call that replaces the content.
Picture* TImage::SourcePicture() { return std::get_if<Picture>(&content_); }

void TImage::SetSourcePicture(Picture picture) {
  content_ = std::move(picture);
  update();
}

Preview* TImage::PreviewPicture() { return std::get_if<Preview>(&content_); }

void TImage::SetPreviewPicture(Preview preview) {
  content_ = std::move(preview);
  update();
}

Preview& TImage::EnsurePreview() {
  // An existing preview is kept with its pixels; a source picture held until now is destroyed, and
  // pointers to it dangle.
  if (!std::holds_alternative<Preview>(content_)) content_.emplace<Preview>();
  update();
  return std::get<Preview>(content_);
}

void TImage::Clear() {
  content_ = std::monostate{};
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  const QRect shown = ShownRect();
  if (shown.isEmpty()) return;
  const std::int32_t w = PictureWidth();
  const std::int32_t h = PictureHeight();
  if (w <= 0 || h <= 0) return;  // given the whole area, but nothing to draw

  // Scaling drops rows and columns: shown pixel (x, y) takes the source
  // pixel (x * w / shownWidth, y * h / shownHeight), no smoothing.
  const Picture* picture = std::get_if<Picture>(&content_);
  const Preview* preview = std::get_if<Preview>(&content_);
  // The raster must match the size the rectangle was computed from, or the sampled coordinates
  // could fall outside it. If picture is null here, preview is not, because an empty view has
  // already returned with an empty rectangle.
  if (picture != nullptr &&
      (!picture->HasRaster() || picture->raster.Width() != w || picture->raster.Height() != h)) {
    return;  // a picture without pixels of its own (an undrawn metafile) shows nothing
  }
  // The source column of each shown x is the same for every row, so it is worked out once. For 300
  // pixels shown in 128, x = 127 gives 127 * 300 / 128 = 297; as x stays below the shown width,
  // the result stays below w.
  std::vector<std::int32_t> columns(static_cast<std::size_t>(shown.width()));
  for (int x = 0; x < shown.width(); ++x)
    columns[static_cast<std::size_t>(x)] =
        static_cast<std::int32_t>(static_cast<std::int64_t>(x) * w / shown.width());

  QImage image(shown.width(), shown.height(), QImage::Format_RGB32);
  for (int y = 0; y < shown.height(); ++y) {
    const auto sourceY =
        static_cast<std::int32_t>(static_cast<std::int64_t>(y) * h / shown.height());
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < shown.width(); ++x) {
      const std::int32_t sourceX = columns[static_cast<std::size_t>(x)];
      const PackedColor c = picture != nullptr ? picture->raster.Pixel(sourceX, sourceY)
                                               : preview->Pixel(sourceX, sourceY);
      // PackedColor keeps red in its lowest byte, then green, then blue, whereas QRgb has blue
      // lowest, so the channels are taken apart and not copied as a whole.
      line[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
  }
  QPainter painter(this);
  painter.drawImage(shown.topLeft(), image);
}

}  // namespace i2v
