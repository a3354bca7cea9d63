// The pixel limit: every raster format opens a picture exactly at the limit
// and refuses one pixel more before allocating its raster, the limit comes
// through ReadPicture and LoadPictureFile, and files whose headers claim
// 60000 x 60000 pixels are refused at the default limit without decoding.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "bmp_support.h"
#include "engine/errors.h"
#include "pictures/bitmap_fault.h"
#include "pictures/errors.h"
#include "pictures/picture.h"
#include "pictures/picture_limits.h"
#include "pictures/png_fault.h"
#include "png_test_support.h"
#include "tests/pictures/temp_folder.h"

namespace i2v {
namespace {

using testing::BmpBuilder;
using testing::Bytes;
using testing::Icon;
using testing::IconBitmap;
using testing::Row;

// A 3 x 2 24-bit bitmap.
std::string Bitmap3x2() {
  BmpBuilder b;
  b.width = 3;
  b.height = 2;
  b.pixels = Row(std::string(9, '\x40')) + Row(std::string(9, '\x80'));
  return b.File();
}

// An RLE8 bitmap of `width` x `height` whose records end the bitmap at once:
// a header of any size with two bytes of data.
std::string RleBitmap(std::int32_t width, std::int32_t height,
                      std::string records = Bytes({0, 1})) {
  BmpBuilder b;
  b.bitCount = 8;
  b.compression = 1;
  b.width = width;
  b.height = height;
  b.palette = {0x000000, 0xFF0000};
  b.pixels = std::move(records);
  return b.File();
}

std::string PhotoFile(const char* name) {
  return png_test::ReadFile(png_test::DataPath(std::string("photos/") + name));
}

std::string PngSuiteFile(const char* name) {
  return png_test::ReadFile(png_test::DataPath(std::string("pngsuite/") + name));
}

struct LimitCase {
  const char* name;
  PictureKind kind;
  std::string bytes;
  std::int32_t width;
  std::int32_t height;
  const char* refusal;  // the message one pixel below the picture's size
};

TEST(PictureLimits, EachFormatOpensAtTheLimitAndRefusesOnePixelMore) {
  // A 2 x 2 24-bit icon bitmap beside a 1 x 1 one: the larger is the one
  // decoded, and so the one the limit applies to.
  const std::string iconBitmap =
      IconBitmap(24, 2, 2, Row(std::string(6, '\x10')) + Row(std::string(6, '\x20')),
                 Row(Bytes({0})) + Row(Bytes({0})));
  const std::string smallIconBitmap = IconBitmap(24, 1, 1, Row("abc"), Row(Bytes({0})));
  // clang-format off
  const LimitCase cases[] = {
      {"bmp", PictureKind::Bitmap, Bitmap3x2(), 3, 2, "Picture is too large: 3 x 2 pixels (limit 5)"},
      {"rle8 bmp", PictureKind::Bitmap, RleBitmap(4, 3, Bytes({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1})), 4, 3,
       "Picture is too large: 4 x 3 pixels (limit 11)"},
      {"ico, bitmap-coded", PictureKind::Icon, Icon({{smallIconBitmap}, {iconBitmap}}), 2, 2,
       "Picture is too large: 2 x 2 pixels (limit 3)"},
      {"ico, png-coded", PictureKind::Icon, Icon({{PngSuiteFile("basn2c08.png")}}), 32, 32,
       "Picture is too large: 32 x 32 pixels (limit 1023)"},
      {"png", PictureKind::Png, PngSuiteFile("basn2c08.png"), 32, 32,
       "Picture is too large: 32 x 32 pixels (limit 1023)"},
      {"png, interlaced", PictureKind::Png, PngSuiteFile("basi0g08.png"), 32, 32,
       "Picture is too large: 32 x 32 pixels (limit 1023)"},
      {"jpeg, progressive", PictureKind::Jpeg, PhotoFile("blocks_progressive.jpg"), 64, 32,
       "Picture is too large: 64 x 32 pixels (limit 2047)"},
      {"jpeg, turned upright", PictureKind::Jpeg, PhotoFile("exif_orientation_6.jpg"), 64, 32,
       "Picture is too large: 64 x 32 pixels (limit 2047)"},
      {"gif, the screen", PictureKind::Gif, PhotoFile("pattern_on_screen.gif"), 24, 16,
       "Picture is too large: 24 x 16 pixels (limit 383)"},
      {"webp, the canvas", PictureKind::WebP, PhotoFile("animated.webp"), 64, 32,
       "Picture is too large: 64 x 32 pixels (limit 2047)"},
  };
  // clang-format on
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t pixels = std::uint64_t(c.width) * std::uint64_t(c.height);
    const Picture atLimit = ReadPicture(c.bytes, c.kind, PictureLimits{pixels});
    EXPECT_EQ(atLimit.width, c.width);
    EXPECT_EQ(atLimit.height, c.height);
    EXPECT_EQ(atLimit.raster.Width(), c.width);
    EXPECT_EQ(atLimit.raster.Height(), c.height);
    try {
      ReadPicture(c.bytes, c.kind, PictureLimits{pixels - 1});
      ADD_FAILURE() << "opened above the limit";
    } catch (const PictureTooLargeError& e) {
      EXPECT_EQ(e.Width(), std::uint64_t(c.width));
      EXPECT_EQ(e.Height(), std::uint64_t(c.height));
      EXPECT_EQ(e.Limit(), pixels - 1);
      EXPECT_STREQ(e.what(), c.refusal);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused for another reason: " << e.what();
    }
  }
}

class LoadWithLimitsTest : public testing::TempFolder {};

TEST_F(LoadWithLimitsTest, LoadPictureFileHandsTheLimitToTheReader) {
  const std::string path = PathOf("picture.bmp");
  Put(path, Bitmap3x2());
  EXPECT_EQ(LoadPictureFile(path).width, 3);
  EXPECT_EQ(LoadPictureFile(path, PictureLimits{6}).width, 3);
  EXPECT_THROW(LoadPictureFile(path, PictureLimits{5}), PictureTooLargeError);
}

TEST(PictureLimits, TheDefaultIsA1GiBRasterAndIsCheckedBeforeAllocating) {
  EXPECT_EQ(PictureLimits{}.maxPixels, std::uint64_t{1} << 28);
  // With no pixel limit this bitmap's raster is beyond the memory budget and
  // raises OutOfMemoryError when allocated; the limit refuses it first.
  const std::string huge = RleBitmap(INT_MAX, INT_MAX);
  EXPECT_THROW(ReadPicture(huge, PictureKind::Bitmap, PictureLimits{UINT64_MAX}), OutOfMemoryError);
  try {
    ReadPicture(huge, PictureKind::Bitmap);
    ADD_FAILURE() << "opened";
  } catch (const PictureTooLargeError& e) {
    EXPECT_STREQ(e.what(),
                 "Picture is too large: 2147483647 x 2147483647 pixels (limit 268435456)");
  }
}

// Files of every raster format whose headers claim 60000 x 60000 pixels.
// Each must be refused at the default limit without its raster: the
// formats whose bytes must hold every row are refused as short; the others
// carry enough bytes to pass the reader's own bounds and meet the limit.
struct BombCase {
  const char* name;
  PictureKind kind;
  std::function<std::string()> file;
  std::function<void(const PictureError&)> check;
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

void IsTooLarge(const PictureError& error) {
  const auto* tooLarge = dynamic_cast<const PictureTooLargeError*>(&error);
  ASSERT_NE(tooLarge, nullptr) << error.what();
  EXPECT_STREQ(error.what(), "Picture is too large: 60000 x 60000 pixels (limit 268435456)");
}

template <typename Error, typename Fault>
std::function<void(const PictureError&)> IsFault(Fault fault) {
  return [fault](const PictureError& error) {
    const auto* own = dynamic_cast<const Error*>(&error);
    ASSERT_NE(own, nullptr) << error.what();
    EXPECT_EQ(own->Fault(), fault);
  };
}

// 60000 x 60000 1-bit grey needs 60000 x (1 + 7500) filtered bytes; deflate
// inflates a byte to at most 1032, so 440 KiB of image data could hold them.
// The data is never inflated (the limit comes first), so its content is
// immaterial.
std::string PngBomb(std::size_t imageDataBytes) {
  png_test::PngFile f;
  f.chunks = {{"IHDR", png_test::HeaderData(60000, 60000, 1, 0)},
              {"IDAT", std::string(imageDataBytes, '\0')},
              {"IEND", ""}};
  return f.Bytes();
}

std::vector<BombCase> BombCases() {
  return {
      {"RleBmp", PictureKind::Bitmap, [] { return RleBitmap(60000, 60000); }, IsTooLarge},
      {"UncompressedBmp", PictureKind::Bitmap,
       [] {
         BmpBuilder b;
         b.width = 60000;
         b.height = 60000;
         return b.File();
       },
       IsFault<BmpError>(BitmapFault::kTruncated)},
      {"BitmapCodedIco", PictureKind::Icon,
       [] { return Icon({{IconBitmap(24, 60000, 60000, "", "")}}); },
       IsFault<IcoError>(BitmapFault::kTruncated)},
      {"PngCodedIco", PictureKind::Icon, [] { return Icon({{PngBomb(440 << 10)}}); }, IsTooLarge},
      {"Png", PictureKind::Png, [] { return PngBomb(440 << 10); }, IsTooLarge},
      {"PngWithTooLittleData", PictureKind::Png, [] { return PngBomb(1000); },
       IsFault<PngError>(PngFault::kImageDataTooSmall)},
      // A JPEG needs no more bytes for a larger frame until its scan runs
      // out, so its header meets the limit.
      {"Jpeg", PictureKind::Jpeg,
       [] {
         std::string f = PhotoFile("blocks_baseline.jpg");
         f.replace(f.find("\xFF\xC0") + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
         return f;
       },
       IsTooLarge},
      // The logical screen's size, bytes 6 to 9.
      {"Gif", PictureKind::Gif,
       [] { return PhotoFile("pattern_on_screen.gif").replace(6, 4, "\x60\xEA\x60\xEA"); },
       IsTooLarge},
      // The VP8X canvas, less one, in 24 bits at 24 and 27.
      {"WebP", PictureKind::WebP,
       [] {
         return PhotoFile("animated.webp").replace(24, 6, std::string("\x5F\xEA\0\x5F\xEA\0", 6));
       },
       IsTooLarge},
  };
}

class PictureBombTest : public ::testing::TestWithParam<BombCase> {};

TEST_P(PictureBombTest, IsRefusedWithoutItsRaster) {
  const BombCase& c = GetParam();
  const std::string bytes = c.file();
  try {
    ReadPicture(bytes, c.kind);
    FAIL() << "opened";
  } catch (const PictureError& e) {
    c.check(e);
  }
}

INSTANTIATE_TEST_SUITE_P(HeaderClaims60000x60000, PictureBombTest, ::testing::ValuesIn(BombCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace i2v
