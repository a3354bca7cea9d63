// The drawing state both metafile kinds play their records into: a device
// context's objects, mapping, current position, path bracket and clip, and
// the few primitives every record comes down to. Coordinates arrive as
// logical units; the device maps them through the world transform (EMF) and
// the window/viewport mapping to the recording device's pixels. What becomes
// of a primitive is the concrete device's job: PaintingDevice paints it on a
// raster, BoundsDevice only collects the device-space box it would cover.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace i2v::metafile {

// GDI constants the records carry.
enum MapMode {
  kMmText = 1,
  kMmLoMetric,
  kMmHiMetric,
  kMmLoEnglish,
  kMmHiEnglish,
  kMmTwips,
  kMmIsotropic,
  kMmAnisotropic
};
enum BrushStyle {
  kBsSolid = 0,
  kBsNull = 1,
  kBsHatched = 2,
  kBsPattern = 3,
  kBsDibPattern = 5,
  kBsDibPatternPt = 6
};
enum PenStyle {
  kPsSolid = 0,
  kPsDash,
  kPsDot,
  kPsDashDot,
  kPsDashDotDot,
  kPsNull,
  kPsInsideFrame,
  kPsUserStyle,
  kPsAlternate
};
enum RegionMode { kRgnAnd = 1, kRgnOr, kRgnXor, kRgnDiff, kRgnCopy };
// The mix modes: how a pen's or brush's bits meet the destination's.
enum Rop2 {
  kR2Black = 1,
  kR2NotMergePen,
  kR2MaskNotPen,
  kR2NotCopyPen,
  kR2MaskPenNot,
  kR2Not,
  kR2XorPen,
  kR2NotMaskPen,
  kR2MaskPen,
  kR2NotXorPen,
  kR2Nop,
  kR2MergeNotPen,
  kR2CopyPen,
  kR2MergePenNot,
  kR2MergePen,
  kR2White
};

QColor FromColorRef(std::uint32_t colorRef);

struct Pen {
  int style = kPsSolid;
  double width = 0;  // logical units; 0 draws one device pixel wide
  bool cosmetic = true;
  QColor color = Qt::black;
  int endCap = 0;  // PS_ENDCAP_* >> 8: 0 round, 1 square, 2 flat
  int join = 0;    // PS_JOIN_* >> 12: 0 round, 1 bevel, 2 miter
};

struct Brush {
  int style = kBsSolid;
  QColor color = Qt::white;
  int hatch = 0;
  QImage pattern;  // BS_PATTERN / BS_DIBPATTERN
};

struct Font {
  int height = 0;  // negative: character height; positive: cell height
  int width = 0;
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charset = 1;
  QString face;
};

// An entry of the metafile's object table.
struct GdiObject {
  enum Kind { kNone, kPen, kBrush, kFont, kPalette, kRegion } kind = kNone;
  Pen pen;
  Brush brush;
  Font font;
  QPainterPath region;  // device space
};

struct DcState {
  int mapMode = kMmText;
  QPointF windowOrg{0, 0};
  QSizeF windowExt{1, 1};
  QPointF viewportOrg{0, 0};
  QSizeF viewportExt{1, 1};
  QTransform world;

  Pen pen;
  Brush brush;
  Font font;
  QColor textColor = Qt::black;
  QColor backgroundColor = Qt::white;
  bool opaqueBackground = true;  // BkMode OPAQUE (2); TRANSPARENT is 1
  bool windingFill = false;      // PolyFillMode WINDING (2); ALTERNATE is 1
  int rop2 = kR2CopyPen;         // a Rop2, or whatever number the file set
  int textAlign = 0;
  int stretchMode = 1;
  bool clockwiseArcs = false;
  QPointF position;                  // current position, logical
  std::optional<QPainterPath> clip;  // device space; none: the whole device
};

// A line of text laid out by the font and the text alignment: what is
// left to do is to draw it, or to count its box.
struct TextRun {
  QStringList characters;         // one for each code
  std::vector<double> x;          // each character's start from the run's start, text units
  bool eachAtItsAdvance = false;  // the record gave advances: characters placed one by one
  QFont font;                     // set at kFontPixels, drawn scaled by `scale`
  double scale = 1;               // text units per font pixel
  double left = 0;                // the run's start and baseline, text units
  double baseline = 0;
  QRectF box;  // the character cells, text units
  QTransform textToDevice;
  std::optional<QPainterPath> clip;  // the record's clip box, device space
};

class GdiDevice {
 public:
  virtual ~GdiDevice();
  GdiDevice(const GdiDevice&) = delete;
  GdiDevice& operator=(const GdiDevice&) = delete;

  bool PastDeadline() const;

  // Resolution of the recording device, for the fixed map modes.
  void SetDevicePixelsPerMm(double x, double y) { pixelsPerMm_ = {x, y}; }

  DcState& State() { return state_; }
  const DcState& State() const { return state_; }
  void SaveState();
  void RestoreState(int relative);  // negative: that many levels back

  // The object table.
  void ResizeObjects(std::size_t count);
  // The lowest free slot (WMF's rule); -1 when the table is full.
  int FreeSlot() const;
  void Put(std::size_t index, GdiObject object);
  void Select(std::size_t index);
  void Delete(std::size_t index);
  // EMF's stock objects (index with the high bit set).
  void SelectStock(std::uint32_t index);
  const GdiObject* Object(std::size_t index) const;

  // Mapping.
  QTransform LogicalToDevice() const;
  QPointF ToDevice(QPointF p) const { return LogicalToDevice().map(p); }

  // Figures. Outside a path bracket they are drawn at once; inside they
  // extend the path.
  void MoveTo(QPointF p);
  void LineTo(QPointF p);
  void PolylineTo(const QPolygonF& points);
  void PolyBezierTo(const QPolygonF& points);  // three points per curve
  void CloseFigure();
  void Polyline(const QPolygonF& points);
  void PolyBezier(const QPolygonF& points);  // start point, then three per curve
  // A closed shape in logical units: filled with the brush, outlined with the pen.
  void Shape(const QPainterPath& logical);
  // One logical unit square at `at` in `color`, whatever the pen and brush.
  void SetPixel(QPointF at, const QColor& color);
  // An open figure in logical units, outlined only.
  void Stroke(const QPainterPath& logical);
  // Arcs by GDI's rule: the ellipse in `box`, from the radial through
  // `start` to the radial through `end`, in the arc direction.
  enum class ArcKind { kArc, kChord, kPie, kArcTo };
  void Arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);

  // Path bracket.
  void BeginPath();
  void EndPath() { inPath_ = false; }
  void AbortPath();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath(int mode);

  // Clipping, all in logical units except regions (device space).
  void IntersectClipRect(const QRectF& logical);
  void ExcludeClipRect(const QRectF& logical);
  void CombineClip(const QPainterPath& device, int mode);
  void OffsetClip(QPointF logical);

  // Regions filled or framed with a brush, in device space.
  void FillRegion(const QPainterPath& device, const Brush& brush);

  // Text at a logical point by the text alignment; `advances` (logical
  // units, one per character) may be empty. In the symbol fonts (Symbol,
  // Wingdings 1-3, Webdings) the codes are drawn as the characters they
  // stand for.
  void Text(QPointF at, const QString& codes, const std::vector<double>& advances,
            std::optional<QRectF> opaqueBox, std::optional<QRectF> clipBox);

  // A bitmap stretched onto a logical rectangle with a ternary raster
  // operation; `source` is the part of `image` to use.
  void Bitmap(const QImage& image, const QRectF& source, const QRectF& logicalTarget,
              std::uint32_t rop);
  // A rectangle painted by a raster operation without a source (PATCOPY,
  // BLACKNESS, WHITENESS, DSTINVERT).
  void PatternBlt(const QRectF& logicalTarget, std::uint32_t rop);

 protected:
  explicit GdiDevice(std::chrono::steady_clock::time_point deadline);

  // The device's width of the current pen; 0 for one device pixel.
  double DevicePenWidth() const;
  // A fill with the brush and an outline with the pen, in device space,
  // skipped when the brush or pen draws nothing or the mix mode is R2_NOP.
  void FillDevice(const QPainterPath& device, const Brush& brush);
  void StrokeDevice(const QPainterPath& device);

 private:
  // What a concrete device does with each primitive. Every figure arrives
  // in device space, and only when it would change the destination.
  virtual void FillShape(const QPainterPath& device, const Brush& brush) = 0;
  virtual void OutlineShape(const QPainterPath& device) = 0;
  // The background box of an opaque text record, device space.
  virtual void TextBackground(const QPainterPath& device) = 0;
  virtual void TextRunOut(const TextRun& run) = 0;
  virtual void BitmapOut(const QImage& image, const QRectF& source,
                         const QTransform& sourceToDevice, QPainter::CompositionMode mode) = 0;
  // `ropIndex`: the ternary raster operation's index byte, never the one
  // that keeps the destination.
  virtual void PatternOut(const QPainterPath& device, int ropIndex) = 0;

  QFont QtFont(double& logicalPixelSize) const;

  std::chrono::steady_clock::time_point deadline_;
  QPointF pixelsPerMm_{96 / 25.4, 96 / 25.4};

  DcState state_;
  std::vector<DcState> saved_;
  std::vector<GdiObject> objects_;

  bool inPath_ = false;
  QPainterPath path_;  // device space
};

}  // namespace i2v::metafile
