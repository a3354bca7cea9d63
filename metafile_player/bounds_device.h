// The device that measures: it paints nothing and collects the device-space
// box of everything the painting device would paint, within the clip
// region. A placeable metafile's records are played into it first, so that
// the extent they draw can fill the raster.
#pragma once

#include <QRectF>

#include <chrono>

#include "metafile_player/gdi_device.h"

namespace i2v::metafile {

class BoundsDevice final : public GdiDevice {
 public:
  explicit BoundsDevice(std::chrono::steady_clock::time_point deadline);

  // What was collected, device space; empty when nothing was drawn.
  QRectF Bounds() const { return bounds_; }

 private:
  void FillShape(const QPainterPath& device, const Brush& brush) override;
  void OutlineShape(const QPainterPath& device) override;
  void TextBackground(const QPainterPath& device) override;
  void TextRunOut(const TextRun& run) override;
  void BitmapOut(const QImage& image, const QRectF& source, const QTransform& sourceToDevice,
                 QPainter::CompositionMode mode) override;
  void PatternOut(const QPainterPath& device, int ropIndex) override;

  void Account(const QRectF& deviceBox);

  QRectF bounds_;
};

}  // namespace i2v::metafile
