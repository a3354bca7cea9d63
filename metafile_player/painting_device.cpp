#include "metafile_player/painting_device.h"

#include <algorithm>
#include <cmath>

namespace i2v::metafile {

PaintingDevice::PaintingDevice(QImage& target, const QTransform& deviceToRaster,
                               std::chrono::steady_clock::time_point deadline)
    : GdiDevice(deadline), painter_(&target), deviceToRaster_(deviceToRaster) {}

bool PaintingDevice::PrepareClip() {
  const DcState& state = State();
  painter_.setTransform(deviceToRaster_);
  if (state.clip) {
    if (state.clip->isEmpty()) return false;
    painter_.setClipPath(*state.clip);
  } else {
    painter_.setClipping(false);
  }
  ApplyRop2();
  return true;
}

void PaintingDevice::ApplyRop2() {
  // The mix modes QPainter has a raster operation for; the others draw as
  // R2_COPYPEN, and R2_BLACK and R2_WHITE by their colour (MixColor).
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (State().rop2) {
    case kR2NotCopyPen: mode = QPainter::RasterOp_NotSource; break;
    case kR2Not: mode = QPainter::RasterOp_NotDestination; break;
    case kR2XorPen: mode = QPainter::RasterOp_SourceXorDestination; break;
    case kR2MaskPen: mode = QPainter::RasterOp_SourceAndDestination; break;
    case kR2MergePen: mode = QPainter::RasterOp_SourceOrDestination; break;
    default: break;
  }
  painter_.setCompositionMode(mode);
  // Shapes cover whole pixels, as on the devices metafiles are made for: a
  // rim one pixel wide stays a line of its colour instead of a blend, and
  // the raster operations never meet half-covered pixels.
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

namespace {

// The colour a pen or brush draws in under the mix mode: R2_BLACK and
// R2_WHITE ignore it.
QColor MixColor(int rop2, const QColor& color) {
  if (rop2 == kR2Black) return Qt::black;
  if (rop2 == kR2White) return Qt::white;
  return color;
}

}  // namespace

void PaintingDevice::FillShape(const QPainterPath& device, const Brush& brush) {
  if (!PrepareClip()) return;
  const DcState& state = State();
  QPainter& p = painter_;
  // clang-format off
  switch (brush.style) {
    case kBsHatched: {
      static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern,
                                                   Qt::FDiagPattern, Qt::BDiagPattern,
                                                   Qt::CrossPattern, Qt::DiagCrossPattern};
      if (state.opaqueBackground) p.fillPath(device, MixColor(state.rop2, state.backgroundColor));
      const int hatch = brush.hatch >= 0 && brush.hatch < 6 ? brush.hatch : 0;
      p.fillPath(device, QBrush(MixColor(state.rop2, brush.color), kHatches[hatch]));
      break;
    }
    case kBsPattern:
    case kBsDibPattern:
    case kBsDibPatternPt:
      if (!brush.pattern.isNull()) {
        p.fillPath(device, QBrush(brush.pattern));
        break;
      }
      [[fallthrough]];
    default:
      p.fillPath(device, MixColor(state.rop2, brush.color));
      break;
  }
  // clang-format on
}

QPen PaintingDevice::QtPen() const {
  const DcState& state = State();
  const Pen& pen = state.pen;
  QPen q(MixColor(state.rop2, pen.color));
  const double width = DevicePenWidth();
  const double rasterPerDevice = std::sqrt(std::abs(deviceToRaster_.determinant()));
  if (width <= 0) {
    // One device pixel, and never less than one pixel of the raster.
    q.setCosmetic(true);
    q.setWidthF(std::max(1.0, rasterPerDevice));
  } else if (width * rasterPerDevice < 1) {
    q.setCosmetic(true);  // a line is never thinner than a pixel
    q.setWidthF(1);
  } else {
    q.setWidthF(width);
  }
  // clang-format off
  switch (pen.style) {
    case kPsDash: q.setStyle(Qt::DashLine); break;
    case kPsDot: case kPsAlternate: q.setStyle(Qt::DotLine); break;
    case kPsDashDot: q.setStyle(Qt::DashDotLine); break;
    case kPsDashDotDot: q.setStyle(Qt::DashDotDotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
  }
  // clang-format on
  static constexpr Qt::PenCapStyle kCaps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
  static constexpr Qt::PenJoinStyle kJoins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};
  q.setCapStyle(kCaps[pen.endCap >= 0 && pen.endCap < 3 ? pen.endCap : 0]);
  q.setJoinStyle(kJoins[pen.join >= 0 && pen.join < 3 ? pen.join : 0]);
  return q;
}

void PaintingDevice::OutlineShape(const QPainterPath& device) {
  if (!PrepareClip()) return;
  painter_.strokePath(device, QtPen());
}

void PaintingDevice::TextBackground(const QPainterPath& device) {
  if (!PrepareClip()) return;
  painter_.fillPath(device, State().backgroundColor);
}

void PaintingDevice::TextRunOut(const TextRun& run) {
  if (!PrepareClip()) return;
  const DcState& state = State();
  QPainter& p = painter_;
  if (run.clip) p.setClipPath(*run.clip, state.clip ? Qt::IntersectClip : Qt::ReplaceClip);
  p.setTransform(run.textToDevice * deviceToRaster_);
  if (state.opaqueBackground) p.fillRect(run.box, state.backgroundColor);
  p.setFont(run.font);
  p.setPen(MixColor(state.rop2, state.textColor));
  p.scale(run.scale, run.scale);
  if (!run.eachAtItsAdvance) {
    p.drawText(QPointF(run.left / run.scale, run.baseline / run.scale),
               run.characters.join(QString()));
  } else {
    for (qsizetype i = 0; i < run.characters.size(); ++i) {
      const double x = run.left + run.x[static_cast<std::size_t>(i)];
      p.drawText(QPointF(x / run.scale, run.baseline / run.scale), run.characters[i]);
    }
  }
}

void PaintingDevice::BitmapOut(const QImage& image, const QRectF& source,
                               const QTransform& sourceToDevice, QPainter::CompositionMode mode) {
  if (!PrepareClip()) return;
  QPainter& p = painter_;
  p.setCompositionMode(mode);
  p.setRenderHint(QPainter::Antialiasing, false);
  // HALFTONE (4) averages; the other stretch modes pick pixels.
  p.setRenderHint(QPainter::SmoothPixmapTransform, State().stretchMode == 4);
  p.setTransform(sourceToDevice * deviceToRaster_);
  p.drawImage(source.topLeft(), image, source);
}

void PaintingDevice::PatternOut(const QPainterPath& device, int ropIndex) {
  if (!PrepareClip()) return;
  DcState& state = State();
  QPainter& p = painter_;
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (ropIndex) {
    case 0x00:  // BLACKNESS
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillPath(device, Qt::black);
      break;
    case 0xFF:  // WHITENESS
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillPath(device, Qt::white);
      break;
    case 0x55:  // DSTINVERT
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      p.fillPath(device, Qt::white);
      break;
    case 0x5A:  // PATINVERT
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      if (state.brush.style != kBsNull) p.fillPath(device, state.brush.color);
      break;
    default: {  // PATCOPY and the rest: the brush, whatever the mix mode
      const int rop2 = state.rop2;
      state.rop2 = kR2CopyPen;
      FillDevice(device, state.brush);
      state.rop2 = rop2;
      break;
    }
  }
}

}  // namespace i2v::metafile
