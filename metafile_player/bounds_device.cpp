#include "metafile_player/bounds_device.h"

#include <QPolygonF>

#include <cmath>

namespace i2v::metafile {

namespace {

bool Finite(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
         std::isfinite(r.height());
}

}  // namespace

BoundsDevice::BoundsDevice(std::chrono::steady_clock::time_point deadline) : GdiDevice(deadline) {}

void BoundsDevice::Account(const QRectF& deviceBox) {
  if (!Finite(deviceBox)) return;
  QRectF box = deviceBox;
  const DcState& state = State();
  if (state.clip) box = box.intersected(state.clip->boundingRect());
  if (box.isNull()) return;
  bounds_ = bounds_.isNull() ? box : bounds_.united(box);
}

void BoundsDevice::FillShape(const QPainterPath& device, const Brush&) {
  Account(device.boundingRect());
}

void BoundsDevice::OutlineShape(const QPainterPath& device) {
  // Half the pen on either side of the figure, and the pixel a line of
  // width 0 still covers.
  const double half = DevicePenWidth() / 2 + 0.5;
  Account(device.boundingRect().adjusted(-half, -half, half, half));
}

// The background box of opaque text is not counted: only the characters'
// cells are.
void BoundsDevice::TextBackground(const QPainterPath&) {}

void BoundsDevice::TextRunOut(const TextRun& run) {
  Account(run.textToDevice.map(QPolygonF(run.box)).boundingRect());
}

void BoundsDevice::BitmapOut(const QImage&, const QRectF& source, const QTransform& sourceToDevice,
                             QPainter::CompositionMode) {
  Account(sourceToDevice.map(QPolygonF(source)).boundingRect());
}

// Every pattern operation but the one that keeps the destination counts its
// whole box, whatever the brush.
void BoundsDevice::PatternOut(const QPainterPath& device, int) { Account(device.boundingRect()); }

}  // namespace i2v::metafile
