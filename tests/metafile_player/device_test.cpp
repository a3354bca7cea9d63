// The two devices a record is played into: what the bounds device collects
// is what the painting device paints. A placeable metafile is sized by the
// first and drawn by the second, so a box smaller than the paint cuts the
// picture off, and a larger one leaves a margin.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>

#include <chrono>
#include <functional>
#include <string>

#include "metafile_player/bounds_device.h"
#include "metafile_player/metafile_player.h"
#include "metafile_player/painting_device.h"

namespace i2v::metafile {
namespace {

constexpr QRgb kPage = 0xFF123456;  // no drawing below paints in this colour

const auto kNoDeadline = std::chrono::steady_clock::time_point::max();

// The smallest rectangle of whole pixels that holds every pixel `draw`
// changes on a page of device pixels.
QRect PaintedExtent(const std::function<void(GdiDevice&)>& draw) {
  QImage page(240, 240, QImage::Format_RGB32);
  page.fill(kPage);
  {
    PaintingDevice device(page, QTransform(), kNoDeadline);
    draw(device);
  }
  QRect extent;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      if (page.pixel(x, y) != kPage) extent |= QRect(x, y, 1, 1);
    }
  }
  return extent;
}

QRectF CollectedBounds(const std::function<void(GdiDevice&)>& draw) {
  BoundsDevice device(kNoDeadline);
  draw(device);
  return device.Bounds();
}

void SolidBrushNoPen(GdiDevice& d, QColor color) {
  d.State().brush = Brush{kBsSolid, color, 0, {}};
  d.State().pen.style = kPsNull;
}

QPainterPath RectanglePath(QRectF r) {
  QPainterPath path;
  path.addRect(r);
  return path;
}

struct SameExtentCase {
  const char* name;
  std::function<void(GdiDevice&)> draw;
  // The painted pixels fill the collected box exactly; otherwise the box
  // may overhang them by up to a pixel on each side (the ends of a line, the
  // rim of a curve).
  bool exact;
};

TEST(Devices, TheCollectedBoxIsThePaintedExtent) {
  PrepareTextDrawing();
  const SameExtentCase cases[] = {
      {"filled rectangle",
       [](GdiDevice& d) {
         SolidBrushNoPen(d, Qt::red);
         d.Shape(RectanglePath(QRectF(10, 20, 30, 40)));
       },
       true},
      {"rectangle through a scaling, shifting mapping",
       [](GdiDevice& d) {
         DcState& s = d.State();
         s.mapMode = kMmAnisotropic;
         s.windowOrg = QPointF(-5, -5);
         s.windowExt = QSizeF(10, 10);
         s.viewportExt = QSizeF(30, 20);
         SolidBrushNoPen(d, Qt::red);
         d.Shape(RectanglePath(QRectF(0, 0, 40, 50)));  // device (15, 10)-(135, 110)
       },
       true},
      {"rectangle cut by a clip rectangle",
       [](GdiDevice& d) {
         SolidBrushNoPen(d, Qt::red);
         d.IntersectClipRect(QRectF(25, 5, 100, 30));
         d.Shape(RectanglePath(QRectF(10, 20, 30, 40)));
       },
       true},
      {"filled ellipse",
       [](GdiDevice& d) {
         SolidBrushNoPen(d, Qt::red);
         QPainterPath ellipse;
         ellipse.addEllipse(QRectF(30, 40, 91, 57));
         d.Shape(ellipse);
       },
       false},
      {"one-pixel line",
       [](GdiDevice& d) {
         d.MoveTo(QPointF(12, 30));
         d.LineTo(QPointF(150, 77));
       },
       false},
      {"wide pen with square ends, outline only",
       [](GdiDevice& d) {
         d.State().pen = Pen{kPsSolid, 9, false, Qt::blue, 1, 2};
         d.State().brush.style = kBsNull;
         d.Polyline(QPolygonF({QPointF(40, 40), QPointF(160, 40), QPointF(160, 120)}));
       },
       false},
      {"path bracket filled and outlined",
       [](GdiDevice& d) {
         d.State().pen = Pen{kPsSolid, 4, false, Qt::blue, 0, 0};
         d.State().brush = Brush{kBsSolid, Qt::red, 0, {}};
         d.BeginPath();
         d.MoveTo(QPointF(50, 20));
         d.LineTo(QPointF(120, 90));
         d.LineTo(QPointF(20, 100));
         d.CloseFigure();
         d.EndPath();
         d.StrokeAndFillPath();
       },
       false},
      {"opaque text: the background fills the character cells",
       [](GdiDevice& d) {
         d.State().font.height = -30;
         d.Text(QPointF(20, 50), QStringLiteral("Wyg"), {}, std::nullopt, std::nullopt);
       },
       false},
      {"text turned by its escapement, right-aligned at the baseline",
       [](GdiDevice& d) {
         d.State().font.height = -24;
         d.State().font.escapement = 450;
         d.State().textAlign = 2 | 24;  // TA_RIGHT | TA_BASELINE
         d.Text(QPointF(180, 180), QStringLiteral("Hello"), {}, std::nullopt, std::nullopt);
       },
       false},
      {"bitmap stretched and mirrored",
       [](GdiDevice& d) {
         QImage image(4, 3, QImage::Format_RGB32);
         image.fill(Qt::green);
         d.Bitmap(image, QRectF(0, 0, 4, 3), QRectF(100, 90, -60, 45), 0x00CC0020);  // SRCCOPY
       },
       true},
      {"pattern copy with the brush",
       [](GdiDevice& d) {
         d.State().brush = Brush{kBsSolid, Qt::red, 0, {}};
         d.PatternBlt(QRectF(70, 15, 33, 66), 0x00F00021);  // PATCOPY
       },
       true},
  };
  for (const SameExtentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect painted = PaintedExtent(c.draw);
    const QRect collected = CollectedBounds(c.draw).toAlignedRect();
    ASSERT_FALSE(painted.isEmpty());
    if (c.exact) {
      EXPECT_EQ(collected, painted);
    } else {
      EXPECT_TRUE(collected.contains(painted)) << "a painted pixel lies outside the box";
      EXPECT_TRUE(painted.adjusted(-1, -1, 1, 1).contains(collected))
          << "the box overhangs the paint by more than a pixel";
    }
  }
}

TEST(Devices, WhatPaintsNothingCollectsNothing) {
  PrepareTextDrawing();
  const std::pair<const char*, std::function<void(GdiDevice&)>> cases[] = {
      {"mix mode R2_NOP",
       [](GdiDevice& d) {
         d.State().rop2 = kR2Nop;
         d.State().brush = Brush{kBsSolid, Qt::red, 0, {}};
         d.Shape(RectanglePath(QRectF(10, 20, 30, 40)));
       }},
      {"null brush and null pen",
       [](GdiDevice& d) {
         d.State().brush.style = kBsNull;
         d.State().pen.style = kPsNull;
         d.Shape(RectanglePath(QRectF(10, 20, 30, 40)));
       }},
      {"figures inside an open path bracket",
       [](GdiDevice& d) {
         d.BeginPath();
         d.Shape(RectanglePath(QRectF(10, 20, 30, 40)));
         d.MoveTo(QPointF(1, 1));
         d.LineTo(QPointF(100, 100));
       }},
      {"a clip region with nothing in it",
       [](GdiDevice& d) {
         d.IntersectClipRect(QRectF(0, 0, 20, 20));
         d.IntersectClipRect(QRectF(50, 50, 20, 20));
         d.State().brush = Brush{kBsSolid, Qt::red, 0, {}};
         d.Shape(RectanglePath(QRectF(0, 0, 100, 100)));
       }},
      {"bitmap that keeps the destination",
       [](GdiDevice& d) {
         QImage image(4, 3, QImage::Format_RGB32);
         image.fill(Qt::green);
         d.Bitmap(image, QRectF(0, 0, 4, 3), QRectF(10, 10, 40, 30), 0x00AA0029);
       }},
  };
  for (const auto& [name, draw] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(PaintedExtent(draw).isEmpty());
    EXPECT_TRUE(CollectedBounds(draw).isNull());
  }
}

}  // namespace
}  // namespace i2v::metafile
