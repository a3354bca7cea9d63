#include "metafile_player/gdi_device.h"

#include "metafile_player/symbol_font.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace i2v::metafile {

namespace {

// A save stack deeper than this is a hostile file, not a picture: further
// SaveDC records are ignored, and so are the RestoreDC records that would
// have undone them.
constexpr std::size_t kMostSavedStates = 4096;

// Font sizes are set at this pixel size and scaled, so a logical em of any
// size (a tenth of a unit, or ten thousand) draws through one code path.
constexpr int kFontPixels = 64;
// The tallest em, in device pixels, that text is drawn at: four times the
// longer side of the largest drawing.
constexpr double kLargestTextEm = 4.0 * 4096;

double Length(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

QColor FromColorRef(std::uint32_t colorRef) {
  // COLORREF is 0x00BBGGRR.
  return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>(colorRef >> 8 & 0xFF),
                static_cast<int>(colorRef >> 16 & 0xFF));
}

GdiDevice::GdiDevice(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}

GdiDevice::~GdiDevice() = default;

bool GdiDevice::PastDeadline() const { return std::chrono::steady_clock::now() > deadline_; }

void GdiDevice::SaveState() {
  if (saved_.size() < kMostSavedStates) saved_.push_back(state_);
}

void GdiDevice::RestoreState(int relative) {
  // A positive value names an absolute level (1 is the first save); a
  // negative one counts back from the newest. Levels that do not exist
  // leave the state as it is.
  std::size_t level;
  if (relative < 0) {
    const std::size_t back = static_cast<std::size_t>(-static_cast<std::int64_t>(relative));
    if (back > saved_.size()) return;
    level = saved_.size() - back;
  } else {
    if (relative == 0 || static_cast<std::size_t>(relative) > saved_.size()) return;
    level = static_cast<std::size_t>(relative) - 1;
  }
  state_ = std::move(saved_[level]);
  saved_.resize(level);
}

void GdiDevice::ResizeObjects(std::size_t count) { objects_.resize(count); }

int GdiDevice::FreeSlot() const {
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].kind == GdiObject::kNone) return static_cast<int>(i);
  }
  return -1;
}

void GdiDevice::Put(std::size_t index, GdiObject object) {
  if (index < objects_.size()) objects_[index] = std::move(object);
}

const GdiObject* GdiDevice::Object(std::size_t index) const {
  if (index >= objects_.size() || objects_[index].kind == GdiObject::kNone) return nullptr;
  return &objects_[index];
}

void GdiDevice::Select(std::size_t index) {
  const GdiObject* object = Object(index);
  if (object == nullptr) return;
  // clang-format off
  switch (object->kind) {
    case GdiObject::kPen:
      state_.pen = object->pen;
      break;
    case GdiObject::kBrush:
      state_.brush = object->brush;
      break;
    case GdiObject::kFont:
      state_.font = object->font;
      break;
    case GdiObject::kRegion:
      // Selecting a region makes a copy of it the clip region.
      CombineClip(object->region, kRgnCopy);
      break;
    default:
      break;
  }
  // clang-format on
}

void GdiDevice::Delete(std::size_t index) {
  if (index < objects_.size()) objects_[index] = GdiObject{};
}

void GdiDevice::SelectStock(std::uint32_t index) {
  // clang-format off
  switch (index & 0x7FFFFFFF) {
    case 0:  // WHITE_BRUSH
    case 1:  // LTGRAY_BRUSH
    case 2:  // GRAY_BRUSH
    case 3:  // DKGRAY_BRUSH
    case 4: {  // BLACK_BRUSH
      static constexpr int kLevels[] = {255, 192, 128, 64, 0};
      const int level = kLevels[index & 0x7FFFFFFF];
      state_.brush = Brush{kBsSolid, QColor(level, level, level), 0, {}};
      break;
    }
    case 5:  // NULL_BRUSH
      state_.brush = Brush{kBsNull, Qt::white, 0, {}};
      break;
    case 6:  // WHITE_PEN
      state_.pen = Pen{kPsSolid, 0, true, Qt::white, 0, 0};
      break;
    case 7:  // BLACK_PEN
      state_.pen = Pen{};
      break;
    case 8:  // NULL_PEN
      state_.pen = Pen{kPsNull, 0, true, Qt::black, 0, 0};
      break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17:  // the stock fonts
      state_.font = Font{};
      break;
    default:  // palettes, DC_BRUSH, DC_PEN: nothing to draw with
      break;
  }
  // clang-format on
}

QTransform GdiDevice::LogicalToDevice() const {
  const DcState& s = state_;
  double sx = 1;
  double sy = 1;
  double mmPerUnit = 0;
  // clang-format off
  switch (s.mapMode) {
    case kMmLoMetric: mmPerUnit = 0.1; break;
    case kMmHiMetric: mmPerUnit = 0.01; break;
    case kMmLoEnglish: mmPerUnit = 0.254; break;
    case kMmHiEnglish: mmPerUnit = 0.0254; break;
    case kMmTwips: mmPerUnit = 25.4 / 1440; break;
    case kMmIsotropic:
    case kMmAnisotropic:
      sx = s.viewportExt.width() / s.windowExt.width();
      sy = s.viewportExt.height() / s.windowExt.height();
      if (s.mapMode == kMmIsotropic) {
        // Both axes take the smaller scale, each keeping its sign.
        const double scale = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(scale, sx);
        sy = std::copysign(scale, sy);
      }
      break;
    default:
      break;
  }
  // clang-format on
  if (mmPerUnit != 0) {
    // The fixed modes count y upwards.
    sx = mmPerUnit * pixelsPerMm_.x();
    sy = -mmPerUnit * pixelsPerMm_.y();
  }
  const QTransform page(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                        s.viewportOrg.y() - s.windowOrg.y() * sy);
  return s.world * page;
}

// ---------------------------------------------------------------------------
// Figures.

void GdiDevice::MoveTo(QPointF p) {
  state_.position = p;
  if (inPath_) path_.moveTo(ToDevice(p));
}

void GdiDevice::LineTo(QPointF p) {
  if (inPath_) {
    if (path_.elementCount() == 0) path_.moveTo(ToDevice(state_.position));
    path_.lineTo(ToDevice(p));
  } else {
    QPainterPath line(state_.position);
    line.lineTo(p);
    Stroke(line);
  }
  state_.position = p;
}

void GdiDevice::PolylineTo(const QPolygonF& points) {
  if (points.isEmpty()) return;
  if (inPath_) {
    for (const QPointF& p : points) LineTo(p);
    return;
  }
  QPainterPath line(state_.position);
  for (const QPointF& p : points) line.lineTo(p);
  Stroke(line);
  state_.position = points.back();
}

void GdiDevice::PolyBezierTo(const QPolygonF& points) {
  const qsizetype curves = points.size() / 3;
  if (curves == 0) return;
  QPainterPath curve(state_.position);
  for (qsizetype i = 0; i < curves; ++i) {
    curve.cubicTo(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  }
  state_.position = points[3 * curves - 1];
  if (inPath_) {
    const QPainterPath device = LogicalToDevice().map(curve);
    if (path_.elementCount() == 0) path_.moveTo(device.elementAt(0));
    path_.connectPath(device);
  } else {
    Stroke(curve);
  }
}

void GdiDevice::CloseFigure() {
  if (inPath_) path_.closeSubpath();
}

void GdiDevice::Polyline(const QPolygonF& points) {
  if (points.size() < 2) return;
  QPainterPath line;
  line.addPolygon(points);
  if (inPath_) {
    path_.addPath(LogicalToDevice().map(line));
  } else {
    Stroke(line);
  }
}

void GdiDevice::PolyBezier(const QPolygonF& points) {
  if (points.size() < 4) return;
  QPainterPath curve(points[0]);
  for (qsizetype i = 1; i + 2 < points.size(); i += 3) {
    curve.cubicTo(points[i], points[i + 1], points[i + 2]);
  }
  if (inPath_) {
    path_.addPath(LogicalToDevice().map(curve));
  } else {
    Stroke(curve);
  }
}

void GdiDevice::Shape(const QPainterPath& logical) {
  QPainterPath device = LogicalToDevice().map(logical);
  if (inPath_) {
    path_.addPath(device);
    return;
  }
  device.setFillRule(state_.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
  FillDevice(device, state_.brush);
  StrokeDevice(device);
}

void GdiDevice::SetPixel(QPointF at, const QColor& color) {
  QPainterPath dot;
  dot.addRect(QRectF(at, QSizeF(1, 1)));
  const Pen pen = state_.pen;
  const Brush brush = state_.brush;
  state_.pen.style = kPsNull;
  state_.brush = Brush{kBsSolid, color, 0, {}};
  Shape(dot);
  state_.pen = pen;
  state_.brush = brush;
}

void GdiDevice::Stroke(const QPainterPath& logical) {
  const QPainterPath device = LogicalToDevice().map(logical);
  if (inPath_) {
    path_.addPath(device);
    return;
  }
  StrokeDevice(device);
}

void GdiDevice::Arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind) {
  const QRectF r = box.normalized();
  if (r.width() <= 0 || r.height() <= 0) return;
  const QPointF c = r.center();
  const double rx = r.width() / 2;
  const double ry = r.height() / 2;
  // Angles of the radials, as parameters of the ellipse, counter-clockwise
  // on a y-down page (hence the minus).
  const auto angleOf = [&](QPointF p) {
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / std::numbers::pi;
  };
  const double a0 = angleOf(start);
  const double a1 = angleOf(end);
  // Arcs run counter-clockwise as seen on the device unless the direction
  // says otherwise; a mapping that mirrors the page mirrors the direction.
  bool clockwise = state_.clockwiseArcs;
  if (LogicalToDevice().determinant() < 0) clockwise = !clockwise;
  double sweep = a1 - a0;
  if (clockwise) {
    if (sweep >= 0) sweep -= 360;
  } else {
    if (sweep <= 0) sweep += 360;
  }
  QPainterPath figure;
  if (kind == ArcKind::kPie) {
    figure.moveTo(c);
    figure.arcTo(r, a0, sweep);
    figure.closeSubpath();
  } else {
    figure.arcMoveTo(r, a0);
    if (kind == ArcKind::kArcTo) {
      // ArcTo draws a line from the current position to the arc's start.
      const QPointF arcStart = figure.currentPosition();
      figure = QPainterPath(state_.position);
      figure.lineTo(arcStart);
    }
    figure.arcTo(r, a0, sweep);
    if (kind == ArcKind::kChord) figure.closeSubpath();
  }
  if (kind == ArcKind::kArcTo) state_.position = figure.currentPosition();
  if (kind == ArcKind::kArc || kind == ArcKind::kArcTo) {
    Stroke(figure);
  } else {
    Shape(figure);
  }
}

// ---------------------------------------------------------------------------
// Path bracket and clipping.

void GdiDevice::BeginPath() {
  inPath_ = true;
  path_ = QPainterPath();
}

void GdiDevice::AbortPath() {
  inPath_ = false;
  path_ = QPainterPath();
}

void GdiDevice::FillPath() {
  if (inPath_) return;
  path_.setFillRule(state_.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
  FillDevice(path_, state_.brush);
  path_ = QPainterPath();
}

void GdiDevice::StrokePath() {
  if (inPath_) return;
  StrokeDevice(path_);
  path_ = QPainterPath();
}

void GdiDevice::StrokeAndFillPath() {
  if (inPath_) return;
  path_.setFillRule(state_.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
  FillDevice(path_, state_.brush);
  StrokeDevice(path_);
  path_ = QPainterPath();
}

void GdiDevice::SelectClipPath(int mode) {
  if (inPath_) return;
  path_.setFillRule(state_.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
  CombineClip(path_, mode);
  path_ = QPainterPath();
}

void GdiDevice::IntersectClipRect(const QRectF& logical) {
  QPainterPath box;
  box.addRect(logical.normalized());
  CombineClip(LogicalToDevice().map(box), kRgnAnd);
}

void GdiDevice::ExcludeClipRect(const QRectF& logical) {
  QPainterPath box;
  box.addRect(logical.normalized());
  CombineClip(LogicalToDevice().map(box), kRgnDiff);
}

void GdiDevice::CombineClip(const QPainterPath& device, int mode) {
  std::optional<QPainterPath>& clip = state_.clip;
  if (mode == kRgnCopy) {
    clip = device;
    return;
  }
  if (!clip) {
    // No clip region yet: the whole device. Only AND and COPY make one from
    // nothing without knowing the device's extent; OR, XOR and DIFF against
    // everything leave everything (DIFF and XOR cut a hole, set below).
    if (mode == kRgnAnd) {
      clip = device;
    } else if (mode == kRgnDiff || mode == kRgnXor) {
      QPainterPath everything;
      everything.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
      clip = everything.subtracted(device);
    }
    return;
  }
  switch (mode) {
    case kRgnAnd: clip = clip->intersected(device); break;
    case kRgnOr: clip = clip->united(device); break;
    case kRgnXor: clip = clip->united(device).subtracted(clip->intersected(device)); break;
    case kRgnDiff: clip = clip->subtracted(device); break;
    default: break;
  }
}

void GdiDevice::OffsetClip(QPointF logical) {
  if (!state_.clip) return;
  const QTransform toDevice = LogicalToDevice();
  const QPointF shift = toDevice.map(logical) - toDevice.map(QPointF(0, 0));
  state_.clip = state_.clip->translated(shift);
}

void GdiDevice::FillRegion(const QPainterPath& device, const Brush& brush) {
  FillDevice(device, brush);
}

// ---------------------------------------------------------------------------
// Fills and outlines.

void GdiDevice::FillDevice(const QPainterPath& device, const Brush& brush) {
  if (brush.style == kBsNull || state_.rop2 == kR2Nop || device.isEmpty()) return;
  FillShape(device, brush);
}

void GdiDevice::StrokeDevice(const QPainterPath& device) {
  if (state_.pen.style == kPsNull || state_.rop2 == kR2Nop || device.isEmpty()) return;
  OutlineShape(device);
}

double GdiDevice::DevicePenWidth() const {
  if (state_.pen.cosmetic || state_.pen.width <= 0) return 0;
  return state_.pen.width * std::sqrt(std::abs(LogicalToDevice().determinant()));
}

// ---------------------------------------------------------------------------
// Text.

QFont GdiDevice::QtFont(double& logicalPixelSize) const {
  const Font& f = state_.font;
  QFont font;
  if (const SymbolFont symbols = MappedSymbolFont(f.face); symbols != SymbolFont::None) {
    // Its codes are drawn as the characters they stand for (SymbolFontText),
    // which these faces hold.
    font.setFamilies(SymbolFontStandIns(symbols));
  } else if (!f.face.isEmpty()) {
    font.setFamilies({f.face});
  }
  font.setPixelSize(kFontPixels);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  double em;
  if (f.height < 0) {
    em = -static_cast<double>(f.height);
  } else if (f.height > 0) {
    // A positive height is the cell height: ascent plus descent.
    const QFontMetricsF metrics(font);
    const double cell = metrics.ascent() + metrics.descent();
    em = f.height * (cell > 0 ? kFontPixels / cell : 1.0);
  } else {
    em = 12;
  }
  logicalPixelSize = em;
  return font;
}

void GdiDevice::Text(QPointF at, const QString& codes, const std::vector<double>& advances,
                     std::optional<QRectF> opaqueBox, std::optional<QRectF> clipBox) {
  TextRun run;
  // One character for each code either way, so the advances still fit.
  run.characters = SymbolFontText(MappedSymbolFont(state_.font.face), codes);
  const QTransform toDevice = LogicalToDevice();
  if (opaqueBox) {
    QPainterPath box;
    box.addRect(opaqueBox->normalized());
    TextBackground(toDevice.map(box));
  }
  if (run.characters.join(QString()).isEmpty()) return;
  const bool updateCp = (state_.textAlign & 1) != 0;  // TA_UPDATECP
  const QPointF reference = updateCp ? state_.position : at;

  double em;
  run.font = QtFont(em);
  run.scale = em / kFontPixels;
  const QFontMetricsF metrics(run.font);

  // Text runs along the device's x axis (rotated by the escapement) and
  // stands upright on the device whichever way the mapping turns y.
  const QPointF origin = toDevice.map(reference);
  const QPointF ex = toDevice.map(reference + QPointF(1, 0)) - origin;
  QPointF ey = toDevice.map(reference + QPointF(0, 1)) - origin;
  if (ex.x() * ey.y() - ex.y() * ey.x() < 0) ey = -ey;
  if (Length(ex) == 0 || Length(ey) == 0) return;
  run.textToDevice = QTransform().rotate(-(state_.font.escapement / 10.0)) *
                     QTransform(ex.x(), ex.y(), ey.x(), ey.y(), origin.x(), origin.y());

  std::vector<double>& x = run.x;
  x.assign(static_cast<std::size_t>(run.characters.size()) + 1, 0.0);
  for (qsizetype i = 0; i < run.characters.size(); ++i) {
    const auto at_i = static_cast<std::size_t>(i);
    x[at_i + 1] = x[at_i] + (at_i < advances.size()
                                 ? advances[at_i]
                                 : metrics.horizontalAdvance(run.characters[i]) * run.scale);
  }
  run.eachAtItsAdvance = !advances.empty();
  const double width = x.back();
  const double ascent = metrics.ascent() * run.scale;
  const double descent = metrics.descent() * run.scale;
  switch (state_.textAlign & 6) {
    case 2: run.left = -width; break;      // TA_RIGHT
    case 6: run.left = -width / 2; break;  // TA_CENTER
    default: run.left = 0; break;
  }
  switch (state_.textAlign & 24) {
    case 8: run.baseline = -descent; break;  // TA_BOTTOM
    case 24: run.baseline = 0; break;        // TA_BASELINE
    default: run.baseline = ascent; break;   // TA_TOP
  }
  if (updateCp) state_.position = reference + QPointF(width, 0);

  run.box = QRectF(run.left, run.baseline - ascent, width, ascent + descent);
  if (clipBox) {
    QPainterPath box;
    box.addRect(clipBox->normalized());
    run.clip = toDevice.map(box);
  }
  // Qt's glyph rasteriser fails on glyphs of absurd size (it copies from a
  // glyph image it could not make); a letter many times taller than the
  // largest drawing is not drawn.
  const double deviceEm = em * std::sqrt(std::abs(run.textToDevice.determinant()));
  if (!(deviceEm <= kLargestTextEm)) return;
  TextRunOut(run);
}

// ---------------------------------------------------------------------------
// Bitmaps.

namespace {

// The ternary raster operations real files use, by their index byte.
std::optional<QPainter::CompositionMode> SourceMode(std::uint32_t rop) {
  // clang-format off
  switch (rop >> 16 & 0xFF) {
    case 0xCC: return QPainter::CompositionMode_Source;                // SRCCOPY
    case 0x88: return QPainter::RasterOp_SourceAndDestination;         // SRCAND
    case 0xEE: return QPainter::RasterOp_SourceOrDestination;          // SRCPAINT
    case 0x66: return QPainter::RasterOp_SourceXorDestination;         // SRCINVERT
    case 0x33: return QPainter::RasterOp_NotSource;                    // NOTSRCCOPY
    case 0x44: return QPainter::RasterOp_SourceAndNotDestination;      // SRCERASE
    case 0xBB: return QPainter::RasterOp_NotSourceOrDestination;       // MERGEPAINT
    case 0x11: return QPainter::RasterOp_NotSourceAndNotDestination;   // NOTSRCERASE
    case 0xAA: return std::nullopt;                                    // destination kept
    default: return QPainter::CompositionMode_Source;
  }
  // clang-format on
}

}  // namespace

void GdiDevice::Bitmap(const QImage& image, const QRectF& source, const QRectF& logicalTarget,
                       std::uint32_t rop) {
  if (image.isNull() || source.width() == 0 || source.height() == 0) return;
  const std::optional<QPainter::CompositionMode> mode = SourceMode(rop);
  if (!mode) return;
  const QTransform toDevice = LogicalToDevice();
  // Source pixels onto the target rectangle; negative extents mirror.
  const double sx = logicalTarget.width() / source.width();
  const double sy = logicalTarget.height() / source.height();
  const QTransform sourceToLogical(sx, 0, 0, sy, logicalTarget.x() - source.x() * sx,
                                   logicalTarget.y() - source.y() * sy);
  BitmapOut(image, source, sourceToLogical * toDevice, *mode);
}

void GdiDevice::PatternBlt(const QRectF& logicalTarget, std::uint32_t rop) {
  const int index = static_cast<int>(rop >> 16 & 0xFF);
  if (index == 0xAA) return;  // the destination as it is
  QPainterPath box;
  box.addRect(logicalTarget.normalized());
  PatternOut(LogicalToDevice().map(box), index);
}

}  // namespace i2v::metafile
