// Placeable Windows metafiles: the 22-byte placeable header, the METAHEADER
// and 16-bit records up to the one with function 0. Most records store
// their parameters last-first (y before x, bottom-right before top-left).
// The drawing is played twice: once to find the extent it draws, once to
// paint it with that extent filling the raster.
#include <QPainterPath>
#include <QPolygonF>

#include <cstdint>
#include <optional>
#include <vector>

#include "metafile_player/bounds_device.h"
#include "metafile_player/painting_device.h"
#include "metafile_player/players.h"
#include "pictures/byte_reader.h"

namespace i2v::metafile {

namespace {

class Record {
 public:
  explicit Record(std::string_view bytes) : bytes_(bytes) {}
  std::uint16_t Function() const { return bytes_.U16le(4).value_or(0); }
  std::size_t Size() const { return bytes_.Size(); }
  // The i-th 16-bit parameter.
  std::int16_t P(std::size_t i) const { return bytes_.I16le(6 + 2 * i).value_or(0); }
  std::uint16_t U16(std::size_t at) const { return bytes_.U16le(at).value_or(0); }
  std::uint32_t U32(std::size_t at) const { return bytes_.U32le(at).value_or(0); }
  std::uint8_t U8(std::size_t at) const { return bytes_.U8(at).value_or(0); }
  bool HasParams(std::size_t count) const { return bytes_.Has(6, 2 * count); }
  std::optional<std::string_view> Span(std::size_t at, std::size_t count) const {
    return bytes_.Span(at, count);
  }
  std::optional<std::string_view> Rest(std::size_t at) const { return bytes_.Rest(at); }
  // A rectangle stored bottom, right, top, left from parameter i.
  QRectF Box(std::size_t i) const {
    return QRectF(QPointF(P(i + 3), P(i + 2)), QPointF(P(i + 1), P(i))).normalized();
  }
  // `count` x, y pairs from byte offset `at`.
  std::optional<QPolygonF> Points(std::size_t at, std::size_t count) const {
    if (!bytes_.Has(at, count * 4)) return std::nullopt;
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
      points.append(
          QPointF(bytes_.I16le(at + 4 * i).value_or(0), bytes_.I16le(at + 4 * i + 2).value_or(0)));
    }
    return points;
  }

 private:
  ByteReader bytes_;
};

// clang-format off
enum : std::uint16_t {
  kEof = 0x0000, kSaveDc = 0x001E, kRealizePalette = 0x0035, kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetRop2 = 0x0104, kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107, kRestoreDc = 0x0127, kInvertRegion = 0x012A,
  kPaintRegion = 0x012B, kSelectClipRegion = 0x012C, kSelectObject = 0x012D,
  kSetTextAlign = 0x012E, kDibCreatePatternBrush = 0x0142, kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9, kSetBkColor = 0x0201, kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E, kOffsetWindowOrg = 0x020F, kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213, kMoveTo = 0x0214, kOffsetClipRgn = 0x0220, kFillRegion = 0x0228,
  kCreatePenIndirect = 0x02FA, kCreateFontIndirect = 0x02FB, kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324, kPolyline = 0x0325, kScaleWindowExt = 0x0410, kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415, kIntersectClipRect = 0x0416, kEllipse = 0x0418,
  kRectangle = 0x041B, kSetPixel = 0x041F, kFrameRegion = 0x0429, kTextOut = 0x0521,
  kPolyPolygon = 0x0538, kRoundRect = 0x061C, kCreateRegion = 0x06FF, kArc = 0x0817,
  kPie = 0x081A, kChord = 0x0830, kDibBitBlt = 0x0940, kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41, kSetDibToDev = 0x0D33, kStretchDib = 0x0F43,
};
// clang-format on

// Parameters each record needs (16-bit words after the 6-byte prefix).
std::size_t ParamsNeeded(std::uint16_t function) {
  // clang-format off
  switch (function) {
    case kSetBkMode: case kSetMapMode: case kSetRop2: case kSetPolyFillMode:
    case kSetStretchBltMode: case kRestoreDc: case kSelectObject: case kSetTextAlign:
    case kDeleteObject: case kSelectClipRegion: case kPaintRegion: case kInvertRegion:
      return 1;
    case kSetBkColor: case kSetTextColor: case kSetWindowOrg: case kSetWindowExt:
    case kSetViewportOrg: case kSetViewportExt: case kOffsetWindowOrg: case kOffsetViewportOrg:
    case kLineTo: case kMoveTo: case kOffsetClipRgn: case kFillRegion: case kPolygon:
    case kPolyline: case kPolyPolygon: case kTextOut: case kDibCreatePatternBrush:
      return 2;
    case kScaleWindowExt: case kScaleViewportExt: case kExcludeClipRect:
    case kIntersectClipRect: case kEllipse: case kRectangle: case kSetPixel: case kExtTextOut:
    case kFrameRegion: case kCreateBrushIndirect:
      return 4;
    case kCreatePenIndirect: return 5;
    case kRoundRect: return 6;
    case kArc: case kPie: case kChord: case kDibBitBlt: return 8;
    case kCreateFontIndirect: case kSetDibToDev: return 9;
    case kDibStretchBlt: return 10;
    case kStretchDib: case kCreateRegion: return 11;
    default: return 0;
  }
  // clang-format on
}

// Regions hold at most this many scans (see the enhanced player).
constexpr std::size_t kMostRegionScans = 4096;

// A region object: nextInChain, objectType, objectCount, regionSize,
// scanCount, maxScan, bounding box (left, top, right, bottom), then scans of
// count, top, bottom, count/2 (left, right) pairs and count again.
QPainterPath RegionPath(const Record& r) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const std::size_t scans = r.U16(6 + 10);
  const QRectF box(QPointF(r.P(7), r.P(8)), QPointF(r.P(9), r.P(10)));
  if (scans == 0 || scans > kMostRegionScans) {
    path.addRect(box.normalized());
    return path;
  }
  std::size_t at = 6 + 22;
  for (std::size_t i = 0; i < scans; ++i) {
    const std::size_t count = r.U16(at);
    const std::optional<std::string_view> scan = r.Span(at, 6 + count * 2 + 2);
    if (!scan) break;
    const ByteReader s(*scan);
    const double top = s.I16le(2).value_or(0);
    const double bottom = s.I16le(4).value_or(0);
    for (std::size_t j = 0; j + 1 < count; j += 2) {
      const double left = s.I16le(6 + 2 * j).value_or(0);
      const double right = s.I16le(8 + 2 * j).value_or(0);
      path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
    }
    at += 6 + count * 2 + 2;
  }
  return path;
}

class PlaceablePlayer {
 public:
  explicit PlaceablePlayer(GdiDevice& device) : d_(device) {}
  void Play(const Record& r);

 private:
  void Create(GdiObject object);
  void Bitmap(const Record& r, std::size_t dibAt, QPointF dest, QSizeF destSize, QRectF source,
              std::uint32_t rop);
  void Text(QPointF at, std::string_view bytes, const std::vector<double>& advances,
            std::optional<QRectF> opaque, std::optional<QRectF> clip);

  GdiDevice& d_;
};

void PlaceablePlayer::Create(GdiObject object) {
  // Each new object takes the lowest free slot; with none free it is lost.
  const int slot = d_.FreeSlot();
  if (slot >= 0) d_.Put(static_cast<std::size_t>(slot), std::move(object));
}

void PlaceablePlayer::Play(const Record& r) {
  DcState& s = d_.State();
  const std::uint16_t function = r.Function();
  // clang-format off
  switch (function) {
    case kSetBkMode: s.opaqueBackground = r.P(0) == 2; return;
    case kSetMapMode: {
      const int mode = r.P(0);
      if (mode >= kMmText && mode <= kMmAnisotropic) s.mapMode = mode;
      return;
    }
    case kSetRop2: s.rop2 = r.P(0); return;
    case kSetPolyFillMode: s.windingFill = r.P(0) == 2; return;
    case kSetStretchBltMode: s.stretchMode = r.P(0); return;
    case kSetTextAlign: s.textAlign = r.P(0) & 0xFFFF; return;
    case kSetBkColor: s.backgroundColor = FromColorRef(r.U32(6)); return;
    case kSetTextColor: s.textColor = FromColorRef(r.U32(6)); return;
    case kSetWindowOrg: s.windowOrg = QPointF(r.P(1), r.P(0)); return;
    case kSetViewportOrg: s.viewportOrg = QPointF(r.P(1), r.P(0)); return;
    case kOffsetWindowOrg: s.windowOrg += QPointF(r.P(1), r.P(0)); return;
    case kOffsetViewportOrg: s.viewportOrg += QPointF(r.P(1), r.P(0)); return;
    case kSetWindowExt:
    case kSetViewportExt: {
      const QSizeF ext(r.P(1), r.P(0));
      if (ext.width() == 0 || ext.height() == 0) return;
      (function == kSetWindowExt ? s.windowExt : s.viewportExt) = ext;
      return;
    }
    case kScaleWindowExt:
    case kScaleViewportExt: {
      // yDenom, yNum, xDenom, xNum.
      if (r.P(0) == 0 || r.P(2) == 0) return;
      QSizeF& ext = function == kScaleWindowExt ? s.windowExt : s.viewportExt;
      const QSizeF scaled(ext.width() * r.P(3) / r.P(2), ext.height() * r.P(1) / r.P(0));
      if (scaled.width() != 0 && scaled.height() != 0) ext = scaled;
      return;
    }
    case kSaveDc: d_.SaveState(); return;
    case kRestoreDc: d_.RestoreState(r.P(0)); return;
    case kMoveTo: d_.MoveTo(QPointF(r.P(1), r.P(0))); return;
    case kLineTo: d_.LineTo(QPointF(r.P(1), r.P(0))); return;
    case kPolygon:
    case kPolyline: {
      const std::optional<QPolygonF> points = r.Points(8, static_cast<std::uint16_t>(r.P(0)));
      if (!points || points->size() < 2) return;
      if (function == kPolyline) {
        d_.Polyline(*points);
        return;
      }
      QPainterPath shape;
      shape.addPolygon(*points);
      shape.closeSubpath();
      d_.Shape(shape);
      return;
    }
    case kPolyPolygon: {
      const std::size_t polygons = static_cast<std::uint16_t>(r.P(0));
      if (!r.HasParams(1 + polygons)) return;
      std::size_t at = 8 + polygons * 2;
      QPainterPath shape;
      for (std::size_t i = 0; i < polygons; ++i) {
        const std::size_t count = static_cast<std::uint16_t>(r.P(1 + i));
        const std::optional<QPolygonF> points = r.Points(at, count);
        if (!points) return;
        at += count * 4;
        if (points->size() < 2) continue;
        shape.addPolygon(*points);
        shape.closeSubpath();
      }
      d_.Shape(shape);
      return;
    }
    case kRectangle: {
      QPainterPath shape;
      shape.addRect(r.Box(0));
      d_.Shape(shape);
      return;
    }
    case kEllipse: {
      QPainterPath shape;
      shape.addEllipse(r.Box(0));
      d_.Shape(shape);
      return;
    }
    case kRoundRect: {
      QPainterPath shape;
      shape.addRoundedRect(r.Box(2), std::abs(r.P(1)) / 2.0, std::abs(r.P(0)) / 2.0);
      d_.Shape(shape);
      return;
    }
    case kArc: case kPie: case kChord: {
      const GdiDevice::ArcKind kind = function == kArc   ? GdiDevice::ArcKind::kArc
                                      : function == kPie ? GdiDevice::ArcKind::kPie
                                                         : GdiDevice::ArcKind::kChord;
      d_.Arc(r.Box(4), QPointF(r.P(3), r.P(2)), QPointF(r.P(1), r.P(0)), kind);
      return;
    }
    case kSetPixel: d_.SetPixel(QPointF(r.P(3), r.P(2)), FromColorRef(r.U32(6))); return;
    case kIntersectClipRect: d_.IntersectClipRect(r.Box(0)); return;
    case kExcludeClipRect: d_.ExcludeClipRect(r.Box(0)); return;
    case kOffsetClipRgn: d_.OffsetClip(QPointF(r.P(1), r.P(0))); return;
    case kCreatePenIndirect: {
      GdiObject pen;
      pen.kind = GdiObject::kPen;
      const int style = static_cast<std::uint16_t>(r.P(0));
      pen.pen.style = style & 0xF;
      pen.pen.endCap = style >> 8 & 0xF;
      pen.pen.join = style >> 12 & 0xF;
      pen.pen.width = r.P(1);
      // Logical units, scaled by the mapping; 0 is one device pixel.
      pen.pen.cosmetic = pen.pen.width <= 0;
      pen.pen.color = FromColorRef(r.U32(12));
      Create(pen);
      return;
    }
    case kCreateBrushIndirect: {
      GdiObject brush;
      brush.kind = GdiObject::kBrush;
      brush.brush.style = static_cast<std::uint16_t>(r.P(0));
      brush.brush.color = FromColorRef(r.U32(8));
      brush.brush.hatch = r.P(3);
      Create(brush);
      return;
    }
    case kDibCreatePatternBrush: {
      GdiObject brush;
      brush.kind = GdiObject::kBrush;
      brush.brush.style = kBsDibPatternPt;
      brush.brush.color = Qt::black;
      if (const std::optional<std::string_view> dib = r.Rest(10)) {
        brush.brush.pattern = PackedDibImage(*dib);
      }
      Create(brush);
      return;
    }
    case kCreateFontIndirect: {
      GdiObject font;
      font.kind = GdiObject::kFont;
      Font& f = font.font;
      f.height = r.P(0);
      f.width = r.P(1);
      f.escapement = r.P(2);
      f.weight = r.P(4);
      f.italic = r.U8(16) != 0;
      f.underline = r.U8(17) != 0;
      f.strikeOut = r.U8(18) != 0;
      f.charset = r.U8(19);
      std::string face;
      for (std::size_t i = 24; i < 24 + 32 && i < r.Size(); ++i) {
        const char c = static_cast<char>(r.U8(i));
        if (c == 0) break;
        face.push_back(c);
      }
      f.face = DecodeText(face, f.charset);
      Create(font);
      return;
    }
    case kCreateRegion: {
      GdiObject region;
      region.kind = GdiObject::kRegion;
      region.region = d_.LogicalToDevice().map(RegionPath(r));
      Create(region);
      return;
    }
    case kCreatePalette:
    case kCreatePatternBrush: {
      // Objects that draw nothing here still take their slot, so that the
      // indices of the objects after them stay right.
      GdiObject placeholder;
      placeholder.kind = GdiObject::kPalette;
      Create(placeholder);
      return;
    }
    case kSelectObject: d_.Select(static_cast<std::uint16_t>(r.P(0))); return;
    case kSelectClipRegion: {
      const GdiObject* region = d_.Object(static_cast<std::uint16_t>(r.P(0)));
      if (region != nullptr && region->kind == GdiObject::kRegion) {
        d_.CombineClip(region->region, kRgnCopy);
      }
      return;
    }
    case kDeleteObject: d_.Delete(static_cast<std::uint16_t>(r.P(0))); return;
    case kFillRegion:
    case kPaintRegion: {
      const GdiObject* region = d_.Object(static_cast<std::uint16_t>(r.P(0)));
      if (region == nullptr || region->kind != GdiObject::kRegion) return;
      if (function == kPaintRegion) {
        d_.FillRegion(region->region, s.brush);
        return;
      }
      const GdiObject* brush = d_.Object(static_cast<std::uint16_t>(r.P(1)));
      if (brush != nullptr && brush->kind == GdiObject::kBrush) {
        d_.FillRegion(region->region, brush->brush);
      }
      return;
    }
    case kTextOut: {
      const std::size_t count = static_cast<std::uint16_t>(r.P(0));
      const std::size_t padded = count + count % 2;
      const std::optional<std::string_view> bytes = r.Span(8, count);
      if (!bytes || !r.Span(8 + padded, 4)) return;
      const ByteReader tail(*r.Span(8 + padded, 4));
      Text(QPointF(tail.I16le(2).value_or(0), tail.I16le(0).value_or(0)), *bytes, {},
           std::nullopt, std::nullopt);
      return;
    }
    case kExtTextOut: {
      const QPointF at(r.P(1), r.P(0));
      const std::size_t count = static_cast<std::uint16_t>(r.P(2));
      const int options = r.P(3);
      std::size_t textAt = 14;
      std::optional<QRectF> box;
      if ((options & 0x6) != 0) {
        // ETO_OPAQUE or ETO_CLIPPED: left, top, right, bottom come first.
        if (!r.HasParams(8)) return;
        box = QRectF(QPointF(r.P(4), r.P(5)), QPointF(r.P(6), r.P(7))).normalized();
        textAt += 8;
      }
      const std::optional<std::string_view> bytes = r.Span(textAt, count);
      if (!bytes) return;
      std::vector<double> advances;
      const std::size_t dxAt = textAt + count + count % 2;
      if (const std::optional<std::string_view> dx = r.Span(dxAt, count * 2)) {
        const ByteReader values(*dx);
        for (std::size_t i = 0; i < count; ++i) advances.push_back(values.I16le(2 * i).value_or(0));
      }
      Text(at, *bytes, advances, (options & 0x2) != 0 ? box : std::nullopt,
           (options & 0x4) != 0 ? box : std::nullopt);
      return;
    }
    case kDibBitBlt: {
      // A record of 12 words holds no bitmap: a reserved word follows the
      // raster operation, and the brush paints.
      const std::uint32_t rop = r.U32(6);
      if (r.Size() == 24) {
        d_.PatternBlt(QRectF(QPointF(r.P(8), r.P(7)), QSizeF(r.P(6), r.P(5))), rop);
        return;
      }
      const QSizeF size(r.P(5), r.P(4));
      Bitmap(r, 22, QPointF(r.P(7), r.P(6)), size, QRectF(QPointF(r.P(3), r.P(2)), size), rop);
      return;
    }
    case kDibStretchBlt: {
      const std::uint32_t rop = r.U32(6);
      if (r.Size() == 28) {  // 14 words: no bitmap, as above
        d_.PatternBlt(QRectF(QPointF(r.P(10), r.P(9)), QSizeF(r.P(8), r.P(7))), rop);
        return;
      }
      Bitmap(r, 26, QPointF(r.P(9), r.P(8)), QSizeF(r.P(7), r.P(6)),
             QRectF(QPointF(r.P(5), r.P(4)), QSizeF(r.P(3), r.P(2))), rop);
      return;
    }
    case kStretchDib:
      Bitmap(r, 28, QPointF(r.P(10), r.P(9)), QSizeF(r.P(8), r.P(7)),
             QRectF(QPointF(r.P(6), r.P(5)), QSizeF(r.P(4), r.P(3))), r.U32(6));
      return;
    case kSetDibToDev: {
      const QSizeF size(r.P(6), r.P(5));
      Bitmap(r, 24, QPointF(r.P(8), r.P(7)), size, QRectF(QPointF(r.P(4), r.P(3)), size),
             0x00CC0020u);
      return;
    }
    default:
      return;
  }
  // clang-format on
}

void PlaceablePlayer::Bitmap(const Record& r, std::size_t dibAt, QPointF dest, QSizeF destSize,
                             QRectF source, std::uint32_t rop) {
  const std::optional<std::string_view> dib = r.Rest(dibAt);
  if (!dib) return;
  const QImage image = PackedDibImage(*dib);
  if (image.isNull()) return;
  // Bottom-up bitmaps count source rows from their lower edge.
  if (ByteReader(*dib).I32le(8).value_or(0) > 0) {
    source.moveTop(image.height() - source.y() - source.height());
  }
  d_.Bitmap(image, source, QRectF(dest, destSize), rop);
}

void PlaceablePlayer::Text(QPointF at, std::string_view bytes, const std::vector<double>& advances,
                           std::optional<QRectF> opaque, std::optional<QRectF> clip) {
  const QString text = DecodeText(bytes, d_.State().font.charset);
  // Advances belong to bytes; a multi-byte code page packs several into one
  // character, and then they are dropped.
  const bool oneToOne = text.size() == static_cast<qsizetype>(bytes.size());
  d_.Text(at, text, oneToOne ? advances : std::vector<double>{}, opaque, clip);
}

constexpr std::size_t kPlaceableHeaderSize = 22;

// Plays the records into `device`, from the placeable header's box as the
// starting window.
void PlayRecords(std::string_view file, GdiDevice& device) {
  const ByteReader bytes(file);
  const QRectF box(QPointF(bytes.I16le(6).value_or(0), bytes.I16le(8).value_or(0)),
                   QPointF(bytes.I16le(10).value_or(0), bytes.I16le(12).value_or(0)));
  DcState& s = device.State();
  s.mapMode = kMmAnisotropic;
  s.windowOrg = box.topLeft();
  s.windowExt = QSizeF(box.width() != 0 ? box.width() : 1, box.height() != 0 ? box.height() : 1);
  s.viewportExt = QSizeF(std::abs(s.windowExt.width()), std::abs(s.windowExt.height()));
  // mtNoObjects: the size of the object table.
  device.ResizeObjects(bytes.U16le(kPlaceableHeaderSize + 10).value_or(0));

  PlaceablePlayer player(device);
  std::size_t offset =
      kPlaceableHeaderSize + std::size_t{bytes.U16le(kPlaceableHeaderSize + 2).value_or(9)} * 2;
  for (;;) {
    const std::optional<std::uint32_t> words = bytes.U32le(offset);
    const std::optional<std::uint16_t> function = bytes.U16le(offset + 4);
    if (!words || !function) return;
    const std::uint64_t size = std::uint64_t{*words} * 2;
    if (size < 6 || !bytes.Has(offset, static_cast<std::size_t>(size))) return;
    if (*function == kEof || device.PastDeadline()) return;
    const Record record(file.substr(offset, static_cast<std::size_t>(size)));
    if (record.HasParams(ParamsNeeded(*function))) player.Play(record);
    offset += static_cast<std::size_t>(size);
  }
}

}  // namespace

void PlayPlaceable(std::string_view file, QImage& target,
                   std::chrono::steady_clock::time_point deadline) {
  if (target.isNull()) return;
  QRectF extent;
  {
    BoundsDevice bounds(deadline);
    PlayRecords(file, bounds);
    extent = bounds.Bounds();
  }
  if (extent.width() <= 0 || extent.height() <= 0) return;  // nothing drawn
  const double sx = target.width() / extent.width();
  const double sy = target.height() / extent.height();
  PaintingDevice device(target, QTransform(sx, 0, 0, sy, -extent.x() * sx, -extent.y() * sy),
                        deadline);
  PlayRecords(file, device);
}

}  // namespace i2v::metafile
