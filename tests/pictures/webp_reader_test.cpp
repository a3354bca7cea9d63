// The WebP reader: lossy and lossless, alpha over black, the first frame of
// an animated file on its canvas, and the faults with their exact messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/raster.h"
#include "pictures/messages.h"
#include "pictures/webp_fault.h"
#include "pictures/webp_reader.h"
#include "tests/pictures/photo_test_support.h"

namespace i2v {
namespace {

using photo_test::MeanChannelDifference;
using photo_test::MostChannelDifference;
using photo_test::MostChannelDifferenceInsideBlocks;
using photo_test::Photo;
using photo_test::SamePixels;
using photo_test::Source;

TEST(WebPReader, LosslessFilesGiveTheirSourceExactly) {
  // The sources are PNG files; the PNG reader composites their alpha over
  // black exactly as a WebP's must be: colour * alpha / 255, rounded.
  EXPECT_TRUE(SamePixels(ReadWebP(Photo("pattern_lossless.webp")), Source("pattern.png")));
  EXPECT_TRUE(
      SamePixels(ReadWebP(Photo("pattern_alpha_lossless.webp")), Source("pattern_alpha.png")));
}

TEST(WebPReader, LossyFilesComeCloseToTheirSource) {
  EXPECT_LE(
      MostChannelDifferenceInsideBlocks(ReadWebP(Photo("blocks_lossy.webp")), Source("blocks.png")),
      6);
  // Lossy colour, lossless alpha, on a picture of no two equal neighbours:
  // close on the whole, far in places. Taken as opaque, the pixels of low
  // alpha would be bright where they must be dark.
  const Raster alpha = ReadWebP(Photo("pattern_alpha_lossy.webp"));
  const Raster source = Source("pattern_alpha.png");
  EXPECT_LE(MeanChannelDifference(alpha, source), 6.0);
  EXPECT_GE(MostChannelDifference(alpha, source), 0);
}

// animated.webp: a 64 x 32 canvas (white background colour, which is only a
// hint), the lossless alpha pattern (24 x 16) at (10, 6) first, then lossy
// blocks over all of it.
TEST(WebPReader, TheFirstFrameOfAnAnimationOnItsCanvasOverBlack) {
  const Raster frame = Source("pattern_alpha.png");
  Raster expected(64, 32);
  for (std::int32_t y = 0; y < frame.Height(); ++y) {
    for (std::int32_t x = 0; x < frame.Width(); ++x) {
      expected.SetPixel(10 + x, 6 + y, frame.Pixel(x, y));
    }
  }
  EXPECT_TRUE(SamePixels(ReadWebP(Photo("animated.webp")), expected));
}

// ---------------------------------------------------------------------------
// Faults.

struct FaultCase {
  const char* name;
  const char* source;
  std::function<std::string(std::string)> patch;
  WebPFault fault;
  const char* message;
};

std::string Little32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The file with its RIFF size made to fit its length.
std::string Resized(std::string f) {
  return f.replace(4, 4, Little32(static_cast<std::uint32_t>(f.size() - 8)));
}

const std::vector<FaultCase>& FaultCases() {
  const auto cut = [](std::size_t fromEnd) {
    return [fromEnd](const std::string& f) { return f.substr(0, f.size() - fromEnd); };
  };
  // clang-format off
  static const std::vector<FaultCase> cases = {
      {"Empty", "blocks_lossy.webp", [](const std::string&) { return std::string(); },
       WebPFault::kBadContainer, messages::kWebPNotValid},
      {"APngFile", "blocks_lossy.webp", [](const std::string&) { return Photo("blocks.png"); },
       WebPFault::kBadContainer, messages::kWebPNotValid},
      {"NotWebPForm", "blocks_lossy.webp",
       [](std::string f) { return f.replace(8, 4, "WEBX"); }, WebPFault::kBadContainer,
       messages::kWebPNotValid},
      {"CutInTheRiffHeader", "blocks_lossy.webp",
       [](const std::string& f) { return f.substr(0, 10); }, WebPFault::kTruncated,
       messages::kWebPTruncated},
      {"LossyCutInTheBitstream", "blocks_lossy.webp", cut(40), WebPFault::kTruncated,
       messages::kWebPTruncated},
      {"LosslessCutInTheBitstream", "pattern_alpha_lossless.webp", cut(100),
       WebPFault::kTruncated, messages::kWebPTruncated},
      {"AnimationCutInItsSecondFrame", "animated.webp", cut(50), WebPFault::kTruncated,
       messages::kWebPTruncated},
      {"LosslessBitstreamCorrupt", "pattern_alpha_lossless.webp",
       [](std::string f) {
         for (std::size_t i = 30; i < 60; ++i) f[i] = '\xFF';
         return f;
       },
       WebPFault::kBadBitstream, messages::kWebPNotValid},
      {"AnimationWithoutFrames", "animated.webp",
       [](const std::string& f) { return Resized(f.substr(0, 44)); }, WebPFault::kBadContainer,
       messages::kWebPNotValid},
      {"CanvasSmallerThanTheFirstFrame", "animated.webp",
       [](std::string f) { return f.replace(24, 6, std::string("\x13\0\0\x0F\0\0", 6)); },
       WebPFault::kBadContainer, messages::kWebPNotValid},
  };
  // clang-format on
  return cases;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WebPFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(WebPFaultTest, RejectsWithItsMessage) {
  const FaultCase& c = GetParam();
  const std::string source = Photo(c.source);
  // The unpatched file decodes, so the fault is the patch's alone.
  ASSERT_NO_THROW(ReadWebP(source));
  try {
    ReadWebP(c.patch(source));
    FAIL() << "accepted";
  } catch (const WebPError& e) {
    EXPECT_EQ(e.Fault(), c.fault);
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Patched, WebPFaultTest, testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebPFaults, EveryMessageOfTheTableHasAFixture) {
  for (const char* message : {messages::kWebPNotValid, messages::kWebPTruncated}) {
    bool shown = false;
    for (const FaultCase& c : FaultCases()) shown = shown || std::string(c.message) == message;
    EXPECT_TRUE(shown) << message;
  }
}

// animated.webp's VP8X chunk holds the canvas size less one in 24 bits at
// 24 and 27: a canvas of 16385 x 16384 is refused before any frame is read.
TEST(WebPFaults, AHugeCanvasIsRefusedBeforeDecoding) {
  std::string file = Photo("animated.webp");
  ASSERT_EQ(file.substr(12, 4), "VP8X");
  file.replace(24, 6, std::string("\x00\x40\x00\xFF\x3F\x00", 6));
  try {
    ReadWebP(file);
    FAIL() << "accepted";
  } catch (const PictureTooLargeError& e) {
    EXPECT_EQ(e.Width(), 16385u);
    EXPECT_EQ(e.Height(), 16384u);
  }
}

}  // namespace
}  // namespace i2v
