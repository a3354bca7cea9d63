// The preview written as a BMP file: header fields, row order and padding,
// and the pixels as an independent decoder (Qt's) reads them back.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/preview.h"
#include "pictures/bmp_writer.h"
#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "tests/support/run_program.h"
#include "tests/support/system_texts.h"

namespace i2v {
namespace {

namespace fs = std::filesystem;

// Builds the value from the highest byte down, since BMP fields store their lowest byte first: the
// bytes 36 00 00 00 (hex) give 54. The cast to unsigned char keeps bytes of 0x80 and above from
// being sign-extended into the higher bits. There is no bounds check, so the caller must know that
// at + 3 lies inside the string.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
// The shift binds tighter than the |, so only the second byte moves up by 8; the bytes 18 00 (hex)
// give 24.
std::uint16_t U16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Red sits in the lowest byte and blue in the third, so Rgb(1, 2, 3) is 0x030201. A BMP file
// stores the channels the other way round, as blue, green, red.
PackedColor Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

// A preview of width x height with a cell grid whose cells get distinct
// colours (every channel differs, so swapped channels show), leaving the
// right and bottom strips black.
Preview PaintedPreview(std::int32_t width, std::int32_t height, std::int32_t cellWidth,
                       std::int32_t cellHeight) {
  Preview preview;
  preview.Resize(width, height);
  // Only whole cells count: 17 x 26 pixels with 8 x 12 cells give 2 columns and 2 rows, leaving 1
  // pixel column and 2 pixel rows unpainted. The checks avoid dividing by a zero cell size.
  const std::int32_t columns = cellWidth > 0 ? width / cellWidth : 0;
  const std::int32_t rows = cellHeight > 0 ? height / cellHeight : 0;
  preview.SetCellGrid(cellWidth, cellHeight, columns, rows);
  for (std::int32_t row = 0; row < preview.Rows(); ++row) {
    for (std::int32_t column = 0; column < preview.Columns(); ++column) {
      // The % applies before the addition or subtraction, which keeps every channel within a byte:
      // red 40 to 190, green 10 to 240, blue 50 to 200. Red repeats after 4 columns and blue after
      // 6, so colours in a row first recur at column 12, and green recurs after 24 rows. A test
      // with a larger grid would no longer have distinct cells.
      preview.PaintCell(column, row,
                        Rgb(40 + column * 50 % 200, 10 + row * 70 % 240, 200 - column * 30 % 180));
    }
  }
  return preview;
}

// One picture size with its cell size; the name goes into the failure trace.
struct SizeCase {
  const char* name;
  std::int32_t width, height, cellWidth, cellHeight;
};

// clang-format off
const SizeCase kSizes[] = {
    {"one_pixel", 1, 1, 1, 1},
    {"row_padded_by_1", 1, 3, 1, 1},
    {"row_padded_by_2", 2, 2, 1, 1},
    {"row_padded_by_3", 3, 2, 1, 1},
    {"row_without_padding", 4, 3, 2, 1},
    {"cells_with_black_strips", 17, 26, 8, 12},
    {"taller_than_wide", 5, 40, 2, 3},
    {"no_whole_cell", 6, 5, 8, 12},
};
// clang-format on

TEST(EncodeBmp, HeadersStateA24BitBottomUpPicture) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const Preview preview = PaintedPreview(c.width, c.height, c.cellWidth, c.cellHeight);
    const std::string bytes = EncodeBmp(preview);
    // Rounds the row up to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12, while a
    // width of 4 needs 12 and gets no padding.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(c.width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(c.height);
    // 54 is the 14-byte file header plus the 40-byte info header. This must stop the test on a
    // mismatch, because the field reads below index the string unchecked.
    ASSERT_EQ(bytes.size(), 54u + imageBytes);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(U32At(bytes, 2), bytes.size());  // bfSize
    EXPECT_EQ(U32At(bytes, 6), 0u);            // both reserved words
    EXPECT_EQ(U32At(bytes, 10), 54u);          // bfOffBits: no colour table
    EXPECT_EQ(U32At(bytes, 14), 40u);          // biSize
    EXPECT_EQ(U32At(bytes, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(U32At(bytes, 22), static_cast<std::uint32_t>(c.height));  // positive: bottom-up
    EXPECT_EQ(U16At(bytes, 26), 1);                                     // planes
    EXPECT_EQ(U16At(bytes, 28), 24);                                    // bits per pixel
    EXPECT_EQ(U32At(bytes, 30), 0u);                                    // BI_RGB
    // The format lets an uncompressed bitmap leave this field 0, but the test demands the real
    // size.
    EXPECT_EQ(U32At(bytes, 34), imageBytes);                            // size of the pixel rows
    EXPECT_EQ(U32At(bytes, 38), 0u);                                    // horizontal resolution
    EXPECT_EQ(U32At(bytes, 42), 0u);                                    // vertical resolution
    EXPECT_EQ(U32At(bytes, 46), 0u);                                    // colours used
    EXPECT_EQ(U32At(bytes, 50), 0u);                                    // colours important
  }
}

TEST(EncodeBmp, StoresRowsBottomUpAsBlueGreenRedWithZeroPadding) {
  // Read straight from the bytes: the file's first stored row is the
  // preview's bottom row.
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const Preview preview = PaintedPreview(c.width, c.height, c.cellWidth, c.cellHeight);
    const std::string bytes = EncodeBmp(preview);
    const std::size_t rowBytes = (static_cast<std::size_t>(c.width) * 3 + 3) / 4 * 4;
    for (std::int32_t stored = 0; stored < c.height; ++stored) {
      // With a height of 3, stored rows 0, 1 and 2 are preview rows 2, 1 and 0.
      const std::int32_t y = c.height - 1 - stored;
      const std::size_t start = 54 + stored * rowBytes;
      for (std::int32_t x = 0; x < c.width; ++x) {
        const std::size_t at = start + static_cast<std::size_t>(x) * 3;
        // The stored order is blue, green, red, so the third byte goes lowest to match the layout
        // of PackedColor.
        const PackedColor read = static_cast<unsigned char>(bytes[at + 2]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                 static_cast<unsigned char>(bytes[at]) << 16;
        ASSERT_EQ(read, preview.Pixel(x, y)) << "x " << x << " y " << y;
      }
      for (std::size_t pad = start + static_cast<std::size_t>(c.width) * 3; pad < start + rowBytes;
           ++pad) {
        ASSERT_EQ(bytes[pad], '\0') << "padding of stored row " << stored;
      }
    }
  }
}

TEST(EncodeBmp, QtReadsBackThePreviewsPixels) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const Preview preview = PaintedPreview(c.width, c.height, c.cellWidth, c.cellHeight);
    const std::string bytes = EncodeBmp(preview);
    // fromRawData does not copy, so bytes has to outlive the decoding. Naming the format makes Qt
    // read the data as BMP.
    const QImage image = QImage::fromData(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), "BMP");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        // QImage counts rows from the top whatever the file's order, so y needs no flipping here.
        const QRgb pixel = image.pixel(x, y);
        ASSERT_EQ(Rgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), preview.Pixel(x, y))
            << "x " << x << " y " << y;
      }
    }
  }
}

TEST(EncodeBmp, APreviewWithoutPixelsGivesNoBytes) {
  const SizeCase cases[] = {
      {"zero_by_zero", 0, 0, 8, 12},
      {"width_only", 16, 0, 8, 12},
      {"height_only", 0, 24, 8, 12},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Preview preview = PaintedPreview(c.width, c.height, c.cellWidth, c.cellHeight);
    // Not even the 54 header bytes are written when either dimension is 0.
    EXPECT_EQ(EncodeBmp(preview), "");
    EXPECT_EQ(BmpFileSize(preview), 0u);
  }
}

TEST(EncodeBmp, APreviewTooLargeForTheSizeFieldsIsRefused) {
  // 38000 x 38000 x 3 bytes exceed what the 32-bit bfSize can state. The
  // preview holds no cells, so this costs no memory.
  Preview preview;
  // A row takes 114000 bytes, so the pixels alone need 4332000000, above the 32-bit limit of
  // 4294967295.
  preview.Resize(38000, 38000);
  try {
    EncodeBmp(preview);
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_STREQ(error.what(), "Stream write error");
  }
}

// Each test gets its own temporary folder, removed with everything in it afterwards.
class SavePreviewFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = support::MakeTemporaryFolder("i2v-bmp-writer-"); }
  void TearDown() override { fs::remove_all(folder_); }
  // A file that cannot be opened also reads as an empty string, so callers check for existence
  // separately.
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path folder_;
};

TEST_F(SavePreviewFileTest, WritesEncodeBmpsBytesWhateverTheName) {
  const Preview painted = PaintedPreview(37, 29, 8, 12);
  Preview empty;
  struct Case {
    const char* name;
    const Preview* preview;
    const char* before;  // nullptr: no file yet
  };
  const Case cases[] = {
      {"picture.bmp", &painted, nullptr},
      {"named_png.png", &painted, nullptr},
      {"no_extension", &painted, nullptr},
      {"longer_file_replaced.bmp", &painted, nullptr},
      {"zero_by_zero_empties.bmp", &empty, "old bytes"},
  };
  // Written ahead of the loop, and closed at the end of this statement. The painted picture takes
  // only 54 + 112 * 29 = 3302 bytes, so any old content left behind would show in the comparison.
  std::ofstream(folder_ / "longer_file_replaced.bmp", std::ios::binary) << std::string(100000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / c.name;
    if (c.before != nullptr) std::ofstream(path, std::ios::binary) << c.before;
    SavePreviewFile(Utf8FromPath(path), *c.preview);
    // Needed for the empty preview, where a missing file would compare equal to the expected empty
    // bytes.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(Get(path), EncodeBmp(*c.preview));
  }
}

TEST_F(SavePreviewFileTest, FailuresGiveTheFileMessages) {
  const Preview preview = PaintedPreview(64, 48, 8, 12);
  Preview huge;
  huge.Resize(38000, 38000);
  struct Case {
    const char* name;
    std::string path;
    const Preview* preview;
    std::string message;
  };
  // On Linux /dev/full opens normally and fails on writing, so it reaches the write error, whereas
  // the missing folder already fails at creating the file.
  const Case cases[] = {
      {"full_disk", "/dev/full", &preview, "Stream write error"},
      {"missing_folder", Utf8FromPath(folder_ / "none" / "p.bmp"), &preview,
       "Cannot create file \"" + Utf8FromPath(folder_ / "none" / "p.bmp") + "\". " +
           support::Says().noSuchFolder},
      {"too_large_creates_nothing", (folder_ / "huge.bmp").string(), &huge, "Stream write error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SavePreviewFile(c.path, *c.preview);
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // The size is refused before the file is created, so no empty or partial file stays behind.
  EXPECT_FALSE(fs::exists(folder_ / "huge.bmp"));
  // Saving does not create missing parent folders.
  EXPECT_FALSE(fs::exists(folder_ / "none"));
}

}  // namespace
}  // namespace i2v
