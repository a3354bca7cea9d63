// The picture view: where a picture lands in the 128 x 128 area, and which
// pixels are drawn there.
#include <QPainter>
#include <QTest>

#include "engine/preview.h"
#include "engine/raster.h"
#include "pictures/picture.h"
#include "ui/picture_view.h"

using i2v::PackedColor;
using i2v::TImage;

namespace {

// Magenta has 255 in blue, while the pixels of CoordinatePicture hold 0x40 there, so a drawn
// source pixel can never be mistaken for the background.
const QColor kBackground(255, 0, 255);

// A picture whose pixel (x, y) holds x in red and y in green (mod 256), so a
// drawn pixel tells which source pixel it came from.
i2v::Picture CoordinatePicture(int width, int height) {
  i2v::Picture picture;
  picture.kind = i2v::PictureKind::Bitmap;
  picture.width = width;
  picture.height = height;
  picture.raster = i2v::Raster(width, height);
  // Red sits in the low byte, green in the next and a constant 0x40 in blue. The masks make
  // coordinates repeat after 256: in a picture 300 high, row 299 stores green 43, just as row 43
  // does.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.raster.SetPixel(x, y, (x & 0xFF) | ((y & 0xFF) << 8) | 0x400000);
  return picture;
}

// The view on a parent filled with kBackground, drawn into an image.
QImage Render(TImage& view) {
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, kBackground);
  parent.setPalette(palette);
  parent.resize(TImage::kSize, TImage::kSize);
  view.setParent(&parent);
  view.setGeometry(0, 0, TImage::kSize, TImage::kSize);
  view.show();  // a new parent hides a widget
  // The grab paints the parent and the view on it without showing a window. Image coordinates
  // equal widget coordinates only at a device pixel ratio of 1, and RGB32 makes every pixel
  // opaque, so colours compare exactly.
  QImage image = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The parent is a local that deletes its children when it goes out of scope. The view belongs to
  // the caller, often on the stack, so it has to be detached before the return.
  view.setParent(nullptr);
  return image;
}

}  // namespace

// Qt Test runs a slot once per row of the _data slot of the same name. The placement table checks
// the geometry by itself; the drawing tests then rely on that geometry to work out which pixels to
// expect.
class PictureViewTest : public QObject {
  Q_OBJECT
 private slots:
  void placement_data();
  void placement();
  void drawsByDroppingRowsAndColumns_data();
  void drawsByDroppingRowsAndColumns();
  void emptyViewShowsBackground();
  void pictureWithoutPixelsShowsBackground();
  void showsPreviewAfterPainting();
};

// Expected sizes keep the proportions and round down, and the offset is half the space left, also
// rounded down. For 100x300 the width is 100 * 128 / 300 = 42 and x is (128 - 42) / 2 = 43.
void PictureViewTest::placement_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QRect>("shown");
  QTest::newRow("64x32 at its own size, centred") << 64 << 32 << QRect(32, 48, 64, 32);
  QTest::newRow("256x128 halved") << 256 << 128 << QRect(0, 32, 128, 64);
  QTest::newRow("640x480 to 128x96") << 640 << 480 << QRect(0, 16, 128, 96);
  QTest::newRow("100x300 to 42x128") << 100 << 300 << QRect(43, 0, 42, 128);
  QTest::newRow("129x128 to 128x127") << 129 << 128 << QRect(0, 0, 128, 127);
  QTest::newRow("1x1 at 63,63") << 1 << 1 << QRect(63, 63, 1, 1);
  // 3 * 128 / 1000 rounds down to 0, which leaves an empty rectangle in the middle column.
  QTest::newRow("3x1000 shown 0 wide") << 3 << 1000 << QRect(64, 0, 0, 128);
  QTest::newRow("128x128 fills the view") << 128 << 128 << QRect(0, 0, 128, 128);
  QTest::newRow("square larger picture") << 300 << 300 << QRect(0, 0, 128, 128);
  QTest::newRow("wider than high but too high") << 200 << 199 << QRect(0, 0, 128, 127);
  // With no width there are no proportions to keep, so the whole area is expected instead of a
  // scaled size.
  QTest::newRow("0 wide and too high gets the area") << 0 << 200 << QRect(0, 0, 128, 128);
  QTest::newRow("0x0 keeps its size") << 0 << 0 << QRect(64, 64, 0, 0);
}

void PictureViewTest::placement() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QRect, shown);
  QCOMPARE(i2v::PlacePicture(TImage::kSize, TImage::kSize, width, height), shown);
}

void PictureViewTest::drawsByDroppingRowsAndColumns_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("64x32 unscaled") << 64 << 32;
  QTest::newRow("256x128 halved") << 256 << 128;
  QTest::newRow("100x300 uneven") << 100 << 300;
  QTest::newRow("3x1000 shows nothing") << 3 << 1000;
}

void PictureViewTest::drawsByDroppingRowsAndColumns() {
  QFETCH(int, width);
  QFETCH(int, height);
  TImage view(nullptr);
  view.SetSourcePicture(CoordinatePicture(width, height));
  const QRect shown = i2v::PlacePicture(TImage::kSize, TImage::kSize, width, height);
  // The view has to report the same rectangle as PlacePicture, because the loop below uses it to
  // tell background from picture.
  QCOMPARE(view.ShownRect(), shown);
  const QImage image = Render(view);
  for (int y = 0; y < TImage::kSize; ++y) {
    for (int x = 0; x < TImage::kSize; ++x) {
      const QColor drawn = image.pixelColor(x, y);
      // This check also protects the divisions below: for 3x1000 the rectangle is empty and
      // contains no point, so shown.width() == 0 is never used as a divisor.
      if (!shown.contains(x, y)) {
        if (drawn != kBackground)
          QFAIL(qPrintable(QStringLiteral("drawn outside at %1,%2").arg(x).arg(y)));
        continue;
      }
      // Nearest source pixel, every channel exact: no smoothing.
      const int sourceX = (x - shown.x()) * width / shown.width();
      const int sourceY = (y - shown.y()) * height / shown.height();
      if (drawn != QColor(sourceX & 0xFF, sourceY & 0xFF, 0x40))
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not source %3,%4")
                             .arg(x)
                             .arg(y)
                             .arg(sourceX)
                             .arg(sourceY)));
    }
  }
}

void PictureViewTest::emptyViewShowsBackground() {
  TImage view(nullptr);
  QVERIFY(view.Empty());
  const QImage image = Render(view);
  // Every seventh pixel from 0 to 126 is sampled in both directions, 361 points in total, which
  // reaches close to the edges without comparing the whole area.
  for (int y = 0; y < TImage::kSize; y += 7)
    for (int x = 0; x < TImage::kSize; x += 7) QCOMPARE(image.pixelColor(x, y), kBackground);
}

void PictureViewTest::pictureWithoutPixelsShowsBackground() {
  // Metafiles come without pixels of their own; the view keeps the picture
  // and its size, and draws nothing.
  i2v::Picture metafile;
  // The raster stays as default-constructed; only the kind and the size are set, and these are
  // enough for the view to count as not empty and to place the picture.
  metafile.kind = i2v::PictureKind::Metafile;
  metafile.width = 40;
  metafile.height = 20;
  TImage view(nullptr);
  view.SetSourcePicture(std::move(metafile));
  QVERIFY(!view.Empty());
  QCOMPARE(view.ShownRect(), QRect(44, 54, 40, 20));
  const QImage image = Render(view);
  // The point lies inside the shown rectangle, which spans x 44 to 83 and y 54 to 73, so anything
  // drawn for the metafile would show here.
  QCOMPARE(image.pixelColor(64, 64), kBackground);
}

void PictureViewTest::showsPreviewAfterPainting() {
  TImage view(nullptr);
  i2v::Preview& preview = view.EnsurePreview();
  QCOMPARE(&view.EnsurePreview(), &preview);  // created once, then kept
  // Two cells of 8 x 8 side by side fill the 16 x 8 preview exactly.
  preview.Resize(16, 8);
  preview.SetCellGrid(8, 8, 2, 1);
  preview.PaintCell(0, 0, 0x0000FF);  // red
  preview.PaintCell(1, 0, 0xFF0000);  // blue
  // The cells were painted through the preview reference and not through the view, so the view is
  // told of the change before its rectangle and pixels are read.
  view.PictureChanged();
  const QRect shown = view.ShownRect();
  QCOMPARE(shown, QRect(56, 60, 16, 8));
  const QImage image = Render(view);
  // The two picture points are opposite corners: the first pixel of the red cell and the last of
  // the blue one, at 56 + 15 and 60 + 7. The third point is one column left of the picture and
  // must be untouched.
  QCOMPARE(image.pixelColor(56, 60), QColor(255, 0, 0));
  QCOMPARE(image.pixelColor(71, 67), QColor(0, 0, 255));
  QCOMPARE(image.pixelColor(55, 60), kBackground);
}

QTEST_MAIN(PictureViewTest)
#include "picture_view_test.moc"
