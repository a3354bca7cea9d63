// The device that paints: every primitive goes onto a raster through a
// QPainter, the device's pixels mapped to the raster's by `deviceToRaster`,
// under the clip region and the mix mode.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <chrono>

#include "metafile_player/gdi_device.h"

namespace i2v::metafile {

class PaintingDevice final : public GdiDevice {
 public:
  PaintingDevice(QImage& target, const QTransform& deviceToRaster,
                 std::chrono::steady_clock::time_point deadline);

 private:
  void FillShape(const QPainterPath& device, const Brush& brush) override;
  void OutlineShape(const QPainterPath& device) override;
  void TextBackground(const QPainterPath& device) override;
  void TextRunOut(const TextRun& run) override;
  void BitmapOut(const QImage& image, const QRectF& source, const QTransform& sourceToDevice,
                 QPainter::CompositionMode mode) override;
  void PatternOut(const QPainterPath& device, int ropIndex) override;

  // Sets the painter up for the next primitive: the device mapping, the
  // clip region and the mix mode. False when the clip leaves nothing.
  bool PrepareClip();
  void ApplyRop2();
  QPen QtPen() const;

  QPainter painter_;
  QTransform deviceToRaster_;
};

}  // namespace i2v::metafile
