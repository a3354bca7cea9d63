// The preview written as a PNG file: the chunks it holds, and the pixels as
// our reader and an independent decoder (Qt's) read them back.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/preview.h"
#include "pictures/formats.h"
#include "pictures/picture.h"
#include "pictures/png_writer.h"

namespace i2v {
namespace {

// Joins the pieces in the order WritePng hands them over. If it hands over none, the result is
// empty, which the test of previews without pixels relies on.
std::string Encode(const Preview& preview) {
  std::string bytes;
  WritePng(preview, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// The chunk types in file order.
std::vector<std::string> ChunkTypes(const std::string& png) {
  std::vector<std::string> types;
  // Starts after the 8-byte signature and needs 8 more bytes for a length and a type. CRCs are
  // stepped over, not checked; our reader and Qt have already read the file by the time this is
  // called.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(png[at + i]);
    types.push_back(png.substr(at + 4, 4));
    at += 12 + length;
  }
  return types;
}

// Cells of random colours over a grid that leaves strips on the right and
// at the bottom.
Preview RandomPreview(std::int32_t width, std::int32_t height, std::int32_t cellWidth,
                      std::int32_t cellHeight, unsigned seed) {
  // The standard fixes the sequence of mt19937, so a given seed paints the same picture on every
  // platform and a failure can be repeated.
  std::mt19937 random(seed);
  Preview preview;
  preview.Resize(width, height);
  // Integer division leaves the strips: 21 x 13 with cells of 4 x 6 gives 5 x 2 cells covering 20
  // x 12, so one column on the right and one row at the bottom belong to no cell.
  preview.SetCellGrid(cellWidth, cellHeight, width / cellWidth, height / cellHeight);
  for (std::int32_t row = 0; row < preview.Rows(); ++row) {
    for (std::int32_t column = 0; column < preview.Columns(); ++column) {
      preview.PaintCell(column, row, static_cast<PackedColor>(random() & 0xFFFFFF));
    }
  }
  return preview;
}

// The preview's own Pixel() is the standard for both decoders, so an error that the writer and our
// reader had in common would still show up in Qt's result.
TEST(PngWriter, PixelsReadBackByOurReaderAndByQt) {
  const struct {
    const char* name;
    std::int32_t width, height, cellWidth, cellHeight;
  } cases[] = {
      {"one pixel", 1, 1, 1, 1},
      {"cells with strips", 21, 13, 4, 6},
      {"one row", 37, 1, 1, 1},
      {"noise in many IDAT chunks", 700, 500, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Preview preview = RandomPreview(c.width, c.height, c.cellWidth, c.cellHeight, 3);
    const std::string png = Encode(preview);

    const Picture ours = ReadPicture(png, PictureKind::Png);
    // The sizes are asserted because the loops below read each pixel of both pictures.
    ASSERT_EQ(ours.raster.Width(), c.width);
    ASSERT_EQ(ours.raster.Height(), c.height);
    QImage theirs;
    ASSERT_TRUE(
        theirs.loadFromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG"));
    ASSERT_EQ(theirs.size(), QSize(c.width, c.height));
    int wrong = 0;
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        const PackedColor want = preview.Pixel(x, y);
        const QRgb q = theirs.pixel(x, y);
        // The comparison yields 0 or 1, so a pixel counts once even when both decoders disagree
        // with the preview. QRgb holds red above green above blue, so its parts are repacked with
        // red lowest before comparing.
        wrong += ours.raster.Pixel(x, y) != want ||
                 static_cast<PackedColor>(qRed(q) | qGreen(q) << 8 | qBlue(q) << 16) != want;
      }
    }
    EXPECT_EQ(wrong, 0);

    // IHDR, the image data, IEND: no ancillary chunk.
    const std::vector<std::string> types = ChunkTypes(png);
    // front(), back() and the loop between them rely on this minimum of three chunks.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (std::size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
    // Only the noise picture is large enough for this: 700 x 500 pixels of three random bytes are
    // 1,050,000 bytes that hardly compress.
    if (c.width == 700) {
      EXPECT_GT(types.size(), 3u) << "the data spans several IDAT chunks";
    }
  }
}

TEST(PngWriter, APreviewWithoutPixelsGivesNoBytes) {
  Preview empty;
  empty.Resize(0, 0);
  EXPECT_EQ(Encode(empty), "");
  Preview flat;
  // A width without a height still has no pixels, so one zero side is enough to give no output.
  flat.Resize(5, 0);
  EXPECT_EQ(Encode(flat), "");
}

// The name must end in ".png" in any letter case. The dot is required, nothing need come before
// it, and only the last extension counts, so "preview.png.bmp" is refused.
TEST(PngWriter, NamesThatAskForPng) {
  const struct {
    const char* name;
    bool png;
    // clang-format off
  } cases[] = {
      {"preview.png", true}, {"preview.PNG", true}, {"a/b.c/x.Png", true}, {".png", true},
      {"preview.bmp", false}, {"preview", false}, {"png", false}, {"preview.png.bmp", false},
      {"preview.pngx", false}, {"preview_png", false},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(NamesPngFile(c.name), c.png) << c.name;
}

}  // namespace
}  // namespace i2v
