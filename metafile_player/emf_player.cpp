// Enhanced metafiles: the header's frame and reference device, then the
// records from EMR_HEADER to EMR_EOF. A record shorter than its fixed fields
// or pointing outside itself is skipped; EMF+ records inside comments are
// skipped with them, so dual files draw from their EMF records.
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "metafile_player/painting_device.h"
#include "metafile_player/players.h"
#include "pictures/byte_reader.h"

namespace i2v::metafile {

namespace {

// One record's bytes. Reads outside it give 0, but every handler first
// checks that its fixed fields are there (kMinimumSize), so only array reads
// need their own check.
class Record {
 public:
  explicit Record(std::string_view bytes) : bytes_(bytes) {}
  std::uint32_t Type() const { return U32(0); }
  std::int32_t I32(std::size_t at) const { return bytes_.I32le(at).value_or(0); }
  std::uint32_t U32(std::size_t at) const { return bytes_.U32le(at).value_or(0); }
  std::int16_t I16(std::size_t at) const { return bytes_.I16le(at).value_or(0); }
  std::uint8_t U8(std::size_t at) const { return bytes_.U8(at).value_or(0); }
  float F32(std::size_t at) const {
    const std::uint32_t bits = U32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool Has(std::size_t at, std::uint64_t count) const {
    return count <= SIZE_MAX && bytes_.Has(at, static_cast<std::size_t>(count));
  }
  std::optional<std::string_view> Span(std::size_t at, std::size_t count) const {
    return bytes_.Span(at, count);
  }
  QPointF PointL(std::size_t at) const { return QPointF(I32(at), I32(at + 4)); }
  QPointF PointS(std::size_t at) const { return QPointF(I16(at), I16(at + 2)); }
  // RECTL: left, top, right, bottom.
  QRectF RectL(std::size_t at) const {
    return QRectF(QPointF(I32(at), I32(at + 4)), QPointF(I32(at + 8), I32(at + 12)));
  }
  // `count` points from `at`, 32- or 16-bit; nothing when they run past the record.
  std::optional<QPolygonF> Points(std::size_t at, std::uint64_t count, bool wide) const {
    const std::uint64_t each = wide ? 8 : 4;
    if (!Has(at, count * each)) return std::nullopt;
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t p = at + static_cast<std::size_t>(i * each);
      points.append(wide ? PointL(p) : PointS(p));
    }
    return points;
  }

 private:
  ByteReader bytes_;
};

// Record types.
// clang-format off
enum : std::uint32_t {
  kHeader = 1, kPolyBezier, kPolygon, kPolyline, kPolyBezierTo, kPolylineTo, kPolyPolyline,
  kPolyPolygon, kSetWindowExtEx, kSetWindowOrgEx, kSetViewportExtEx, kSetViewportOrgEx,
  kSetBrushOrgEx, kEof, kSetPixelV, kSetMapperFlags, kSetMapMode, kSetBkMode, kSetPolyFillMode,
  kSetRop2, kSetStretchBltMode, kSetTextAlign, kSetColorAdjustment, kSetTextColor, kSetBkColor,
  kOffsetClipRgn, kMoveToEx, kSetMetaRgn, kExcludeClipRect, kIntersectClipRect,
  kScaleViewportExtEx, kScaleWindowExtEx, kSaveDc, kRestoreDc, kSetWorldTransform,
  kModifyWorldTransform, kSelectObject, kCreatePen, kCreateBrushIndirect, kDeleteObject,
  kAngleArc, kEllipse, kRectangle, kRoundRect, kArc, kChord, kPie, kSelectPalette,
  kCreatePalette, kSetPaletteEntries, kResizePalette, kRealizePalette, kExtFloodFill, kLineTo,
  kArcTo, kPolyDraw, kSetArcDirection, kSetMiterLimit, kBeginPath, kEndPath, kCloseFigure,
  kFillPath, kStrokeAndFillPath, kStrokePath, kFlattenPath, kWidenPath, kSelectClipPath,
  kAbortPath,
  kFillRgn = 71, kFrameRgn, kInvertRgn, kPaintRgn, kExtSelectClipRgn, kBitBlt, kStretchBlt,
  kMaskBlt, kPlgBlt, kSetDiBitsToDevice, kStretchDiBits, kExtCreateFontIndirectW, kExtTextOutA,
  kExtTextOutW, kPolyBezier16, kPolygon16, kPolyline16, kPolyBezierTo16, kPolylineTo16,
  kPolyPolyline16, kPolyPolygon16, kPolyDraw16, kCreateMonoBrush, kCreateDibPatternBrushPt,
  kExtCreatePen,
  kAlphaBlend = 114,
};
// clang-format on

// Bytes a record of each type needs for its fixed fields, type and size
// included. Types not listed are skipped whatever their size.
std::size_t MinimumSize(std::uint32_t type) {
  // clang-format off
  switch (type) {
    case kPolyBezier: case kPolygon: case kPolyline: case kPolyBezierTo: case kPolylineTo:
    case kPolyBezier16: case kPolygon16: case kPolyline16: case kPolyBezierTo16:
    case kPolylineTo16: case kPolyDraw: case kPolyDraw16:
      return 28;
    case kPolyPolyline: case kPolyPolygon: case kPolyPolyline16: case kPolyPolygon16:
      return 32;
    case kSetWindowExtEx: case kSetWindowOrgEx: case kSetViewportExtEx: case kSetViewportOrgEx:
    case kOffsetClipRgn: case kMoveToEx: case kLineTo:
      return 16;
    case kSetPixelV: return 20;
    case kSetMapMode: case kSetBkMode: case kSetPolyFillMode: case kSetRop2:
    case kSetStretchBltMode: case kSetTextAlign: case kSetTextColor: case kSetBkColor:
    case kRestoreDc: case kSelectObject: case kDeleteObject: case kSetArcDirection:
    case kSelectClipPath:
      return 12;
    case kExcludeClipRect: case kIntersectClipRect: case kEllipse: case kRectangle:
    case kScaleViewportExtEx: case kScaleWindowExtEx:
      return 24;
    case kSaveDc: case kBeginPath: case kEndPath: case kCloseFigure: case kFillPath:
    case kStrokeAndFillPath: case kStrokePath: case kAbortPath: case kFlattenPath:
    case kWidenPath:
      return 8;
    case kSetWorldTransform: return 32;
    case kModifyWorldTransform: return 36;
    case kCreatePen: return 28;
    case kCreateBrushIndirect: return 24;
    case kAngleArc: return 28;
    case kRoundRect: return 32;
    case kArc: case kChord: case kPie: case kArcTo: return 40;
    case kFillRgn: return 32;
    case kFrameRgn: return 40;
    case kInvertRgn: case kPaintRgn: return 28;
    case kExtSelectClipRgn: return 16;
    case kBitBlt: return 100;
    case kStretchBlt: case kAlphaBlend: return 108;
    case kSetDiBitsToDevice: return 76;
    case kStretchDiBits: return 80;
    case kExtCreateFontIndirectW: return 104;
    case kExtTextOutA: case kExtTextOutW: return 76;
    case kCreateMonoBrush: case kCreateDibPatternBrushPt: return 32;
    case kExtCreatePen: return 52;
    default: return SIZE_MAX;
  }
  // clang-format on
}

// Regions hold at most this many rectangles; beyond it a region is taken as
// its bounding box, so that region arithmetic stays quick.
constexpr std::uint32_t kMostRegionRects = 4096;

// RGNDATA: a 32-byte header (dwSize, iType, nCount, nRgnSize, rcBound) and
// nCount rectangles.
QPainterPath RegionPath(const Record& r, std::size_t at, std::uint32_t size) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (size < 32 || !r.Has(at, size)) return path;
  const std::uint32_t count = r.U32(at + 8);
  if (count > kMostRegionRects || !r.Has(at + 32, std::uint64_t{count} * 16)) {
    path.addRect(r.RectL(at + 16).normalized());
    return path;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    path.addRect(r.RectL(at + 32 + std::size_t{i} * 16).normalized());
  }
  return path;
}

class EnhancedPlayer {
 public:
  EnhancedPlayer(GdiDevice& device) : d_(device) {}

  void Play(const Record& r);

 private:
  void Bitmap(const Record& r, QPointF dest, QSizeF destSize, QRectF source, std::size_t offBmi,
              std::size_t cbBmi, std::size_t offBits, std::size_t cbBits, std::uint32_t rop);
  std::optional<QImage> Pattern(const Record& r, std::size_t offBmi, std::size_t cbBmi,
                                std::size_t offBits, std::size_t cbBits);
  void Text(const Record& r, bool wide);
  void PolyPoly(const Record& r, bool wide, bool closed);
  void PolyDraw(const Record& r, bool wide);

  GdiDevice& d_;
};

QTransform XForm(const Record& r, std::size_t at) {
  return QTransform(r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16),
                    r.F32(at + 20));
}

bool Usable(const QTransform& t) {
  const double values[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
  for (double v : values) {
    if (!std::isfinite(v) || std::abs(v) > 1e9) return false;
  }
  // A transform that flattens the page cannot be undone; GDI refuses it.
  return std::abs(t.determinant()) > 1e-12;
}

void EnhancedPlayer::Play(const Record& r) {
  DcState& s = d_.State();
  const std::uint32_t type = r.Type();
  // clang-format off
  switch (type) {
    case kPolyBezier: case kPolygon: case kPolyline: case kPolyBezierTo: case kPolylineTo:
    case kPolyBezier16: case kPolygon16: case kPolyline16: case kPolyBezierTo16:
    case kPolylineTo16: {
      const bool wide = type < kPolyBezier16;
      const std::uint32_t base = wide ? type : type - kPolyBezier16 + kPolyBezier;
      const std::optional<QPolygonF> points = r.Points(28, r.U32(24), wide);
      if (!points) return;
      switch (base) {
        case kPolyBezier: d_.PolyBezier(*points); break;
        case kPolygon: {
          if (points->size() < 2) return;
          QPainterPath shape;
          shape.addPolygon(*points);
          shape.closeSubpath();
          d_.Shape(shape);
          break;
        }
        case kPolyline: d_.Polyline(*points); break;
        case kPolyBezierTo: d_.PolyBezierTo(*points); break;
        default: d_.PolylineTo(*points); break;
      }
      return;
    }
    case kPolyPolyline: case kPolyPolygon: PolyPoly(r, true, type == kPolyPolygon); return;
    case kPolyPolyline16: case kPolyPolygon16:
      PolyPoly(r, false, type == kPolyPolygon16);
      return;
    case kPolyDraw: PolyDraw(r, true); return;
    case kPolyDraw16: PolyDraw(r, false); return;
    case kSetWindowExtEx:
    case kSetViewportExtEx: {
      // Zero extents are refused, as GDI refuses them.
      const QSizeF ext(r.I32(8), r.I32(12));
      if (ext.width() == 0 || ext.height() == 0) return;
      (type == kSetWindowExtEx ? s.windowExt : s.viewportExt) = ext;
      return;
    }
    case kSetWindowOrgEx: s.windowOrg = r.PointL(8); return;
    case kSetViewportOrgEx: s.viewportOrg = r.PointL(8); return;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx: {
      const double xDenom = r.I32(12);
      const double yDenom = r.I32(20);
      if (xDenom == 0 || yDenom == 0) return;
      QSizeF& ext = type == kScaleWindowExtEx ? s.windowExt : s.viewportExt;
      const QSizeF scaled(ext.width() * r.I32(8) / xDenom, ext.height() * r.I32(16) / yDenom);
      if (scaled.width() != 0 && scaled.height() != 0) ext = scaled;
      return;
    }
    case kSetMapMode: {
      const std::uint32_t mode = r.U32(8);
      if (mode >= kMmText && mode <= kMmAnisotropic) s.mapMode = static_cast<int>(mode);
      return;
    }
    case kSetBkMode: s.opaqueBackground = r.U32(8) == 2; return;
    case kSetPolyFillMode: s.windingFill = r.U32(8) == 2; return;
    case kSetRop2: s.rop2 = static_cast<int>(r.U32(8)); return;
    case kSetStretchBltMode: s.stretchMode = static_cast<int>(r.U32(8)); return;
    case kSetTextAlign: s.textAlign = static_cast<int>(r.U32(8)); return;
    case kSetTextColor: s.textColor = FromColorRef(r.U32(8)); return;
    case kSetBkColor: s.backgroundColor = FromColorRef(r.U32(8)); return;
    case kSetArcDirection: s.clockwiseArcs = r.U32(8) == 2; return;
    case kOffsetClipRgn: d_.OffsetClip(r.PointL(8)); return;
    case kMoveToEx: d_.MoveTo(r.PointL(8)); return;
    case kLineTo: d_.LineTo(r.PointL(8)); return;
    case kExcludeClipRect: d_.ExcludeClipRect(r.RectL(8)); return;
    case kIntersectClipRect: d_.IntersectClipRect(r.RectL(8)); return;
    case kSaveDc: d_.SaveState(); return;
    case kRestoreDc: d_.RestoreState(r.I32(8)); return;
    case kSetWorldTransform: {
      const QTransform t = XForm(r, 8);
      if (Usable(t)) s.world = t;
      return;
    }
    case kModifyWorldTransform: {
      const QTransform t = XForm(r, 8);
      QTransform result = s.world;
      switch (r.U32(32)) {
        case 1: result = QTransform(); break;        // MWT_IDENTITY
        case 2: result = t * s.world; break;         // MWT_LEFTMULTIPLY
        case 3: result = s.world * t; break;         // MWT_RIGHTMULTIPLY
        case 4: result = t; break;                   // MWT_SET
        default: return;
      }
      if (Usable(result)) s.world = result;
      return;
    }
    case kSelectObject: {
      const std::uint32_t index = r.U32(8);
      if ((index & 0x80000000u) != 0) {
        d_.SelectStock(index);
      } else {
        d_.Select(index);
      }
      return;
    }
    case kDeleteObject: d_.Delete(r.U32(8)); return;
    case kCreatePen: {
      GdiObject pen;
      pen.kind = GdiObject::kPen;
      const std::uint32_t style = r.U32(12);
      pen.pen.style = static_cast<int>(style & 0xF);
      pen.pen.width = r.I32(16);
      // The width is in logical units and scales with the mapping; only a
      // width of 0 means one device pixel, whatever the mapping.
      pen.pen.cosmetic = pen.pen.width <= 0;
      pen.pen.color = FromColorRef(r.U32(24));
      d_.Put(r.U32(8), pen);
      return;
    }
    case kExtCreatePen: {
      GdiObject pen;
      pen.kind = GdiObject::kPen;
      const std::uint32_t style = r.U32(28);
      pen.pen.style = static_cast<int>(style & 0xF);
      pen.pen.endCap = static_cast<int>(style >> 8 & 0xF);
      pen.pen.join = static_cast<int>(style >> 12 & 0xF);
      pen.pen.cosmetic = (style & 0x10000) == 0;  // PS_GEOMETRIC
      pen.pen.width = pen.pen.cosmetic ? 0 : r.U32(32);
      if (r.U32(36) == kBsNull) pen.pen.style = kPsNull;
      pen.pen.color = FromColorRef(r.U32(40));
      d_.Put(r.U32(8), pen);
      return;
    }
    case kCreateBrushIndirect: {
      GdiObject brush;
      brush.kind = GdiObject::kBrush;
      brush.brush.style = static_cast<int>(r.U32(12));
      brush.brush.color = FromColorRef(r.U32(16));
      brush.brush.hatch = static_cast<int>(r.U32(20));
      d_.Put(r.U32(8), brush);
      return;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt: {
      GdiObject brush;
      brush.kind = GdiObject::kBrush;
      brush.brush.style = kBsDibPatternPt;
      brush.brush.color = Qt::black;
      if (std::optional<QImage> pattern = Pattern(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28)))
        brush.brush.pattern = *pattern;
      d_.Put(r.U32(8), brush);
      return;
    }
    case kExtCreateFontIndirectW: {
      GdiObject font;
      font.kind = GdiObject::kFont;
      Font& f = font.font;
      f.height = r.I32(12);
      f.width = r.I32(16);
      f.escapement = r.I32(20);
      f.weight = r.I32(28);
      f.italic = r.U8(32) != 0;
      f.underline = r.U8(33) != 0;
      f.strikeOut = r.U8(34) != 0;
      f.charset = r.U8(35);
      std::u16string face;
      for (std::size_t i = 0; i < 32; ++i) {
        const auto c = static_cast<char16_t>(r.I16(40 + 2 * i));
        if (c == 0) break;
        face.push_back(c);
      }
      f.face = QString::fromStdU16String(face);
      d_.Put(r.U32(8), font);
      return;
    }
    case kAngleArc: {
      const QPointF c = r.PointL(8);
      const double radius = r.U32(16);
      const double start = r.F32(20);
      const double sweep = r.F32(24);
      if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e9) return;
      const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
      QPainterPath figure(s.position);
      figure.arcTo(box, start, sweep);
      d_.Stroke(figure);
      d_.MoveTo(figure.currentPosition());
      return;
    }
    case kEllipse: {
      QPainterPath shape;
      shape.addEllipse(r.RectL(8).normalized());
      d_.Shape(shape);
      return;
    }
    case kRectangle: {
      QPainterPath shape;
      shape.addRect(r.RectL(8).normalized());
      d_.Shape(shape);
      return;
    }
    case kRoundRect: {
      QPainterPath shape;
      shape.addRoundedRect(r.RectL(8).normalized(), std::abs(r.I32(24)) / 2.0,
                           std::abs(r.I32(28)) / 2.0);
      d_.Shape(shape);
      return;
    }
    case kArc: case kChord: case kPie: case kArcTo: {
      const GdiDevice::ArcKind kind = type == kArc     ? GdiDevice::ArcKind::kArc
                                      : type == kChord ? GdiDevice::ArcKind::kChord
                                      : type == kPie   ? GdiDevice::ArcKind::kPie
                                                       : GdiDevice::ArcKind::kArcTo;
      d_.Arc(r.RectL(8), r.PointL(24), r.PointL(32), kind);
      return;
    }
    case kSetPixelV: d_.SetPixel(r.PointL(8), FromColorRef(r.U32(16))); return;
    case kBeginPath: d_.BeginPath(); return;
    case kEndPath: d_.EndPath(); return;
    case kCloseFigure: d_.CloseFigure(); return;
    case kFillPath: d_.FillPath(); return;
    case kStrokePath: d_.StrokePath(); return;
    case kStrokeAndFillPath: d_.StrokeAndFillPath(); return;
    case kAbortPath: d_.AbortPath(); return;
    case kSelectClipPath: d_.SelectClipPath(static_cast<int>(r.U32(8))); return;
    case kExtSelectClipRgn: {
      const std::uint32_t size = r.U32(8);
      const int mode = static_cast<int>(r.U32(12));
      if (size == 0) {
        // No region: with RGN_COPY the clip goes back to the whole device.
        if (mode == kRgnCopy) s.clip.reset();
        return;
      }
      d_.CombineClip(RegionPath(r, 16, size), mode);
      return;
    }
    case kFillRgn: {
      const GdiObject* brush = d_.Object(r.U32(28));
      if (brush == nullptr || brush->kind != GdiObject::kBrush) return;
      d_.FillRegion(d_.LogicalToDevice().map(RegionPath(r, 32, r.U32(24))), brush->brush);
      return;
    }
    case kPaintRgn:
      d_.FillRegion(d_.LogicalToDevice().map(RegionPath(r, 28, r.U32(24))), s.brush);
      return;
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend: {
      const QPointF dest = r.PointL(24);
      const QSizeF destSize(r.I32(32), r.I32(36));
      const std::uint32_t rop = type == kAlphaBlend ? 0x00CC0020u : r.U32(40);
      if (r.U32(88) == 0) {
        // No source bitmap: the operation paints with the brush alone.
        d_.PatternBlt(QRectF(dest, destSize), rop);
        return;
      }
      const QSizeF sourceSize = type == kBitBlt ? destSize : QSizeF(r.I32(100), r.I32(104));
      Bitmap(r, dest, destSize, QRectF(r.PointL(44), sourceSize), r.U32(84), r.U32(88),
             r.U32(92), r.U32(96), rop);
      return;
    }
    case kStretchDiBits:
      Bitmap(r, r.PointL(24), QSizeF(r.I32(72), r.I32(76)),
             QRectF(r.PointL(32), QSizeF(r.I32(40), r.I32(44))), r.U32(48), r.U32(52),
             r.U32(56), r.U32(60), r.U32(68));
      return;
    case kSetDiBitsToDevice: {
      const QSizeF size(r.I32(40), r.I32(44));
      Bitmap(r, r.PointL(24), size, QRectF(r.PointL(32), size), r.U32(48), r.U32(52),
             r.U32(56), r.U32(60), 0x00CC0020u);
      return;
    }
    case kExtTextOutA: Text(r, false); return;
    case kExtTextOutW: Text(r, true); return;
    default:
      return;
  }
  // clang-format on
}

void EnhancedPlayer::PolyPoly(const Record& r, bool wide, bool closed) {
  const std::uint32_t polygons = r.U32(24);
  const std::uint32_t total = r.U32(28);
  if (!r.Has(32, std::uint64_t{polygons} * 4)) return;
  const std::optional<QPolygonF> points = r.Points(32 + std::size_t{polygons} * 4, total, wide);
  if (!points) return;
  QPainterPath figure;
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < polygons; ++i) {
    const std::uint32_t count = r.U32(32 + std::size_t{i} * 4);
    if (at + count > total) return;
    QPolygonF part = points->mid(static_cast<qsizetype>(at), static_cast<qsizetype>(count));
    at += count;
    if (part.size() < 2) continue;
    figure.addPolygon(part);
    if (closed) figure.closeSubpath();
  }
  if (closed) {
    d_.Shape(figure);
  } else {
    d_.Stroke(figure);
  }
}

void EnhancedPlayer::PolyDraw(const Record& r, bool wide) {
  const std::uint32_t count = r.U32(24);
  const std::optional<QPolygonF> points = r.Points(28, count, wide);
  const std::size_t typesAt = 28 + std::size_t{count} * (wide ? 8 : 4);
  if (!points || !r.Has(typesAt, count)) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t kind = r.U8(typesAt + i);
    const QPointF p = (*points)[i];
    switch (kind & 0x6) {
      case 0x6: d_.MoveTo(p); break;  // PT_MOVETO
      case 0x2: d_.LineTo(p); break;  // PT_LINETO
      case 0x4:                       // PT_BEZIERTO: three in a row
        if (i + 2 < count) {
          d_.PolyBezierTo(QPolygonF({p, (*points)[i + 1], (*points)[i + 2]}));
          i += 2;
        }
        break;
      default: break;
    }
    if ((kind & 0x1) != 0) d_.CloseFigure();  // PT_CLOSEFIGURE
  }
}

std::optional<QImage> EnhancedPlayer::Pattern(const Record& r, std::size_t offBmi,
                                              std::size_t cbBmi, std::size_t offBits,
                                              std::size_t cbBits) {
  const std::optional<std::string_view> info = r.Span(offBmi, cbBmi);
  const std::optional<std::string_view> bits = r.Span(offBits, cbBits);
  if (!info || !bits) return std::nullopt;
  QImage image = DibImage(*info, *bits);
  if (image.isNull()) return std::nullopt;
  return image;
}

void EnhancedPlayer::Bitmap(const Record& r, QPointF dest, QSizeF destSize, QRectF source,
                            std::size_t offBmi, std::size_t cbBmi, std::size_t offBits,
                            std::size_t cbBits, std::uint32_t rop) {
  const std::optional<QImage> image = Pattern(r, offBmi, cbBmi, offBits, cbBits);
  if (!image) return;
  // Source rectangles count from the bitmap's lower-left corner for
  // bottom-up bitmaps, the way their rows are stored; the image here is top
  // first, so the rectangle is turned over.
  const std::optional<std::string_view> info = r.Span(offBmi, cbBmi);
  const std::int32_t storedHeight = ByteReader(*info).I32le(8).value_or(0);
  if (storedHeight > 0) {
    source.moveTop(image->height() - source.y() - source.height());
  }
  d_.Bitmap(*image, source, QRectF(dest, destSize), rop);
}

void EnhancedPlayer::Text(const Record& r, bool wide) {
  // EMRTEXT at 36: reference point, nChars, offString, fOptions, rcl, offDx.
  const QPointF at = r.PointL(36);
  const std::uint32_t chars = r.U32(44);
  const std::uint32_t offString = r.U32(48);
  const std::uint32_t options = r.U32(52);
  const QRectF box = r.RectL(56);
  const std::uint32_t offDx = r.U32(72);
  const std::optional<std::string_view> bytes =
      r.Span(offString, std::size_t{chars} * (wide ? 2 : 1));
  if (!bytes) return;
  QString text;
  if (wide) {
    std::u16string units(chars, u'\0');
    for (std::uint32_t i = 0; i < chars; ++i) {
      units[i] = static_cast<char16_t>(r.I16(offString + 2 * std::size_t{i}));
    }
    text = QString::fromStdU16String(units);
  } else {
    text = DecodeText(*bytes, d_.State().font.charset);
  }
  // One advance per character; ETO_PDY (0x2000) stores x and y for each.
  std::vector<double> advances;
  const std::size_t step = (options & 0x2000) != 0 ? 8 : 4;
  if (offDx != 0 && r.Has(offDx, std::uint64_t{chars} * step) &&
      text.size() == static_cast<qsizetype>(chars)) {
    for (std::uint32_t i = 0; i < chars; ++i) advances.push_back(r.I32(offDx + step * i));
  }
  std::optional<QRectF> opaque;
  std::optional<QRectF> clip;
  if ((options & 0x2) != 0 && !box.normalized().isEmpty()) opaque = box;  // ETO_OPAQUE
  if ((options & 0x4) != 0 && !box.normalized().isEmpty()) clip = box;    // ETO_CLIPPED
  d_.Text(at, text, advances, opaque, clip);
}

}  // namespace

void PlayEnhanced(std::string_view file, QImage& target,
                  std::chrono::steady_clock::time_point deadline) {
  const Record header(file);
  const std::size_t total = std::min<std::size_t>(header.U32(48), file.size());
  // The reference device: its pixels per millimetre, from szlDevice and
  // szlMillimeters, or a 96-dpi screen when they are not positive.
  double ppmmX = 96 / 25.4;
  double ppmmY = 96 / 25.4;
  const std::int32_t devX = header.I32(72), devY = header.I32(76);
  const std::int32_t mmX = header.I32(80), mmY = header.I32(84);
  if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
    ppmmX = static_cast<double>(devX) / mmX;
    ppmmY = static_cast<double>(devY) / mmY;
  }
  // The frame (0.01 mm, inclusive) in device pixels fills the raster; an
  // empty frame gives way to the bounds (device pixels, inclusive).
  QRectF frame(QPointF(header.I32(24) * ppmmX / 100, header.I32(28) * ppmmY / 100),
               QPointF(header.I32(32) * ppmmX / 100, header.I32(36) * ppmmY / 100));
  frame = frame.normalized();
  if (frame.width() <= 0 || frame.height() <= 0) {
    frame = QRectF(QPointF(header.I32(8), header.I32(12)),
                   QPointF(header.I32(16) + 1.0, header.I32(20) + 1.0))
                .normalized();
  }
  if (frame.width() <= 0 || frame.height() <= 0 || target.isNull()) return;
  const double sx = target.width() / frame.width();
  const double sy = target.height() / frame.height();
  const QTransform deviceToRaster(sx, 0, 0, sy, -frame.x() * sx, -frame.y() * sy);

  PaintingDevice device(target, deviceToRaster, deadline);
  device.SetDevicePixelsPerMm(ppmmX, ppmmY);
  // The object table has nHandles entries; entry 0 stands for the metafile.
  device.ResizeObjects(static_cast<std::uint16_t>(header.U32(56)));

  EnhancedPlayer player(device);
  const ByteReader records(file.substr(0, total));
  std::size_t offset = 0;
  for (;;) {
    const std::optional<std::uint32_t> type = records.U32le(offset);
    const std::optional<std::uint32_t> size = records.U32le(offset + 4);
    if (!type || !size || *size < 8 || *size % 4 != 0 || !records.Has(offset, *size)) return;
    if (*type == kEof || device.PastDeadline()) return;
    if (*size >= MinimumSize(*type)) player.Play(Record(file.substr(offset, *size)));
    offset += *size;
  }
}

}  // namespace i2v::metafile
