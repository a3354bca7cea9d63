// The GIF reader: the first frame at its place on the logical screen, row
// order of interlaced frames, transparency, and the faults with their exact
// messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/raster.h"
#include "pictures/gif_fault.h"
#include "pictures/gif_reader.h"
#include "pictures/messages.h"
#include "tests/pictures/photo_test_support.h"

namespace i2v {
namespace {

using photo_test::Pack;
using photo_test::Photo;
using photo_test::SamePixels;
using photo_test::Source;

// pattern_on_screen.gif: a 24 x 16 screen with a 64-entry global colour
// table (bytes 13-204), a graphics control extension (205-212: flags at 208,
// transparent index 5 at 211), and a 20 x 12 frame at (3, 2) whose
// descriptor starts at 213 (left 214, top 216) with its LZW code size at 223.
// pattern_interlaced.gif: the same frame interlaced, with a local colour
// table instead (no global table; descriptor at 21, flags at 30, table
// 31-222, code size at 223). pattern_animated.gif: the first file's frame,
// then a second that covers the screen. The expected picture is a PNG.
constexpr std::size_t kDescriptor = 213;
const char kExpected[] = "pattern_on_screen_expected.png";

std::string Little16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

TEST(GifReader, TheFirstFrameOnItsScreen) {
  const Raster expected = Source(kExpected);
  for (const char* file :
       {"pattern_on_screen.gif", "pattern_interlaced.gif", "pattern_animated.gif"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(SamePixels(ReadGif(Photo(file)), expected));
  }
}

// The frame moved so that it hangs over the screen's right or bottom edge:
// what lies outside is dropped.
TEST(GifReader, AFrameIsClippedToTheScreen) {
  const Raster original = Source(kExpected);  // the frame at (3, 2)
  struct Case {
    std::int32_t left, top;
  };
  for (const Case c : {Case{10, 2}, Case{3, 10}, Case{23, 15}, Case{24, 0}, Case{300, 300}}) {
    SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top));
    std::string file = Photo("pattern_on_screen.gif");
    ASSERT_EQ(file[kDescriptor], '\x2C');
    file.replace(kDescriptor + 1, 4, Little16(c.left) + Little16(c.top));
    Raster expected(24, 16);
    for (std::int32_t y = 0; y < 16; ++y) {
      for (std::int32_t x = 0; x < 24; ++x) {
        const std::int32_t fx = x - c.left;
        const std::int32_t fy = y - c.top;
        if (fx >= 0 && fx < 20 && fy >= 0 && fy < 12) {
          expected.SetPixel(x, y, original.Pixel(fx + 3, fy + 2));
        }
      }
    }
    EXPECT_TRUE(SamePixels(ReadGif(file), expected));
  }
}

TEST(GifReader, AScreenOfNoPixelsTakesTheFramesExtent) {
  std::string file = Photo("pattern_on_screen.gif");
  file.replace(6, 4, std::string(4, '\0'));
  const Raster original = Source(kExpected);
  Raster expected(23, 14);
  for (std::int32_t y = 0; y < 14; ++y) {
    for (std::int32_t x = 0; x < 23; ++x) expected.SetPixel(x, y, original.Pixel(x, y));
  }
  EXPECT_TRUE(SamePixels(ReadGif(file), expected));
}

TEST(GifReader, WithoutTheTransparencyFlagIndexFiveShowsItsColour) {
  std::string file = Photo("pattern_on_screen.gif");
  ASSERT_EQ(file[208], '\x05');
  file.replace(208, 1, "\x04");
  // Frame pixel (x, y) has index (3x + 5y) mod 64; entry 5 of the table is
  // (20, 185, 235). The frame is at (3, 2) on the screen.
  Raster expected = Source(kExpected);
  int shown = 0;
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 20; ++x) {
      if ((3 * x + 5 * y) % 64 != 5) continue;
      ASSERT_EQ(expected.Pixel(x + 3, y + 2), 0);
      expected.SetPixel(x + 3, y + 2, Pack(20, 185, 235));
      ++shown;
    }
  }
  ASSERT_GT(shown, 0);
  EXPECT_TRUE(SamePixels(ReadGif(file), expected));
}

// Nothing after the first frame is read, not even the trailer.
TEST(GifReader, AFileWithoutItsTrailerDecodes) {
  const std::string file = Photo("pattern_on_screen.gif");
  ASSERT_EQ(file.back(), '\x3B');
  EXPECT_TRUE(SamePixels(ReadGif(file.substr(0, file.size() - 1)), Source(kExpected)));
}

// ---------------------------------------------------------------------------
// Faults.

struct FaultCase {
  const char* name;
  const char* source;
  std::function<std::string(std::string)> patch;
  GifFault fault;
  const char* message;
};

const std::vector<FaultCase>& FaultCases() {
  const auto cut = [](std::size_t size) {
    return [size](const std::string& f) { return f.substr(0, size); };
  };
  // clang-format off
  static const std::vector<FaultCase> cases = {
      {"Empty", "pattern_on_screen.gif", cut(0), GifFault::kNoSignature, messages::kGifNotValid},
      {"APngFile", "pattern_on_screen.gif", [](const std::string&) { return Photo("blocks.png"); },
       GifFault::kNoSignature, messages::kGifNotValid},
      {"SignatureOnly", "pattern_on_screen.gif", cut(6), GifFault::kTruncated,
       messages::kGifTruncated},
      {"CutInTheScreenDescriptor", "pattern_on_screen.gif", cut(10), GifFault::kTruncated,
       messages::kGifTruncated},
      {"CutInTheColourTable", "pattern_on_screen.gif", cut(100), GifFault::kTruncated,
       messages::kGifTruncated},
      {"CutInTheControlExtension", "pattern_on_screen.gif", cut(209), GifFault::kTruncated,
       messages::kGifTruncated},
      {"CutInTheImageDescriptor", "pattern_on_screen.gif", cut(218), GifFault::kTruncated,
       messages::kGifTruncated},
      {"CutInTheImageData", "pattern_on_screen.gif", cut(300), GifFault::kTruncated,
       messages::kGifTruncated},
      {"InterlacedCutInTheImageData", "pattern_interlaced.gif", cut(300), GifFault::kTruncated,
       messages::kGifTruncated},
      {"CutBeforeTheBlockTerminator", "pattern_on_screen.gif",
       [](const std::string& f) { return f.substr(0, f.size() - 2); }, GifFault::kTruncated,
       messages::kGifTruncated},
      {"TrailerBeforeAnyImage", "pattern_on_screen.gif",
       [](const std::string& f) { return f.substr(0, 205) + "\x3B"; }, GifFault::kNoImage,
       messages::kGifNotValid},
      {"UnknownBlock", "pattern_on_screen.gif",
       [](std::string f) {
         return f.replace(kDescriptor, 1, "\x99");
       },
       GifFault::kBadRecord, messages::kGifNotValid},
      {"NoColourTable", "pattern_interlaced.gif",
       [](std::string f) {
         // Interlaced, no local table.
         return f.replace(30, 1 + 192, "\x40");
       },
       GifFault::kNoColourTable, messages::kGifNotValid},
      {"NoPixelsOnScreenOrInFrame", "pattern_on_screen.gif",
       [](std::string f) {
         f.replace(6, 4, std::string(4, '\0'));
         f.replace(kDescriptor + 1, 8, std::string(8, '\0'));
         return f;
       },
       GifFault::kNoPixels, messages::kGifNotValid},
      {"CodeSizeTwelve", "pattern_on_screen.gif",
       [](std::string f) {
         return f.replace(223, 1, "\x0C");
       },
       GifFault::kBadImageData, messages::kGifNotValid},
      {"EndCodeBeforeTheLastPixel", "pattern_on_screen.gif",
       [](const std::string& f) {
         // One sub-block of two 7-bit codes, clear (64) and end (65), then
         // the block terminator and the trailer.
         return f.substr(0, 224) + std::string("\x02\xC0\x20\x00\x3B", 5);
       },
       GifFault::kImageDataEndsEarly, messages::kGifNotValid},
  };
  // clang-format on
  return cases;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class GifFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(GifFaultTest, RejectsWithItsMessage) {
  const FaultCase& c = GetParam();
  const std::string source = Photo(c.source);
  // The unpatched file decodes, so the fault is the patch's alone.
  ASSERT_NO_THROW(ReadGif(source));
  try {
    ReadGif(c.patch(source));
    FAIL() << "accepted";
  } catch (const GifError& e) {
    EXPECT_EQ(e.Fault(), c.fault);
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Patched, GifFaultTest, testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifFaults, EveryMessageOfTheTableHasAFixture) {
  for (const char* message : {messages::kGifNotValid, messages::kGifTruncated}) {
    bool shown = false;
    for (const FaultCase& c : FaultCases()) shown = shown || std::string(c.message) == message;
    EXPECT_TRUE(shown) << message;
  }
}

// The frame is decoded whole even where it leaves the screen, so a frame
// of more pixels than the limit is refused like a screen of them.
TEST(GifFaults, AFrameAboveTheLimitIsRefusedOnAScreenWithin) {
  const PictureLimits screenOnly{std::uint64_t{24} * 16};
  std::string file = Photo("pattern_on_screen.gif");
  ASSERT_NO_THROW(ReadGif(file, screenOnly));
  file.replace(kDescriptor + 5, 4, Little16(30) + Little16(20));
  try {
    ReadGif(file, screenOnly);
    FAIL() << "accepted";
  } catch (const PictureTooLargeError& e) {
    EXPECT_EQ(e.Width(), 30u);
    EXPECT_EQ(e.Height(), 20u);
  }
}

}  // namespace
}  // namespace i2v
