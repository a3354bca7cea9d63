// Every BMP file of the test data through ReadBmp: the good ones decode to
// their reference renderings, the questionable and bad ones decode or fail
// with one of the bitmap messages, and none crashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include "bmp_support.h"
#include "engine/errors.h"
#include "pictures/bitmap_fault.h"
#include "pictures/bmp_reader.h"
#include "pictures/errors.h"
#include "pictures/messages.h"

namespace i2v {
namespace {

using testing::DataDir;
using testing::ReadFileBytes;

// The suite's page pairs each file with one or more renderings: they come
// before the file's own image on the page. Where the suite offers a
// rendering with undefined RLE pixels in black ("-b"), that is ours.
std::map<std::string, std::string> ReferenceRenderings() {
  const std::string page = ReadFileBytes(DataDir() / "bmpsuite/html/bmpsuite.html");
  const std::regex image(R"(src="([^"]+)\")");
  std::map<std::string, std::string> result;
  std::vector<std::string> pending;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), image);
       it != std::sregex_iterator(); ++it) {
    const std::string src = (*it)[1];
    if (src.rfind("../", 0) == 0) {
      std::string chosen;
      for (const auto& png : pending) {
        if (png.size() > 6 && png.compare(png.size() - 6, 6, "-b.png") == 0) chosen = png;
      }
      if (chosen.empty() && !pending.empty()) chosen = pending.front();
      if (!chosen.empty()) result["bmpsuite/" + src.substr(3)] = chosen;
      pending.clear();
    } else {
      pending.push_back(src);
    }
  }
  return result;
}

struct Rejection {
  BitmapFault fault;
  std::string message;
};

// How our reader settles the suite's bad files; the rest of b/ decode.
// clang-format off
const std::map<std::string, Rejection> kBadFileOutcomes = {
    {"bmpsuite/b/badbitcount.bmp", {BitmapFault::kBadBitCount, messages::kBitmapNotValid}},
    {"bmpsuite/b/badheadersize.bmp", {BitmapFault::kBadHeaderSize, messages::kBitmapNotValid}},
    {"bmpsuite/b/badplanes.bmp", {BitmapFault::kBadPlanes, messages::kBitmapNotValid}},
    {"bmpsuite/b/badwidth.bmp", {BitmapFault::kBadSize, messages::kBitmapNotValid}},
    {"bmpsuite/b/rletopdown.bmp", {BitmapFault::kTopDownRle, messages::kBitmapNotValid}},
    {"bmpsuite/b/reallybig.bmp", {BitmapFault::kTruncated, messages::kStreamReadError}},
    {"bmpsuite/b/shortfile.bmp", {BitmapFault::kTruncated, messages::kStreamReadError}},
    {"bmpsuite/x/ba-bm.bmp", {BitmapFault::kNoBitmapSignature, messages::kBitmapNotValid}},
    // Questionable variants we do not read: 64 bits, embedded JPEG/PNG, OS/2
    // Huffman and RLE24.
    {"bmpsuite/q/rgba64.bmp", {BitmapFault::kUnsupportedBitCount, messages::kBitmapNotValid}},
    {"bmpsuite/q/rgb24jpeg.bmp", {BitmapFault::kUnsupportedCompression, messages::kBitmapNotValid}},
    {"bmpsuite/q/rgb24png.bmp", {BitmapFault::kUnsupportedCompression, messages::kBitmapNotValid}},
    {"bmpsuite/q/pal1huffmsb.bmp", {BitmapFault::kUnsupportedCompression, messages::kBitmapNotValid}},
    {"bmpsuite/q/rgb24rle24.bmp", {BitmapFault::kUnsupportedCompression, messages::kBitmapNotValid}},
};
// clang-format on

// Fields wider than 8 bits: the suite's renderings come from more precise
// values (16-bit PNGs or the generator's own), so rounding to 8 bits may
// differ from ours by one step.
// clang-format off
const std::set<std::string> kWideFields = {
    "bmpsuite/q/rgb32-111110.bmp", "bmpsuite/q/rgb32-7187.bmp", "bmpsuite/q/rgba32-61754.bmp",
    "bmpsuite/q/rgba32-81284.bmp", "bmpsuite/q/rgba32-1010102.bmp",
};
// clang-format on

// Its embedded colour profile changes the colours; we show the stored ones.
const std::set<std::string> kColourManaged = {"bmpsuite/q/rgb24prof2.bmp"};

bool Near(PackedColor a, PackedColor b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// Compares the RGB of every pixel the reference shows opaque. Returns the
// number of pixels compared.
std::size_t CompareWithReference(const Raster& raster, const testing::RgbaImage& ref,
                                 int tolerance) {
  std::size_t compared = 0;
  std::size_t mismatches = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const std::uint8_t* p = &ref.rgba[(static_cast<std::size_t>(y) * ref.width + x) * 4];
      if (p[3] != 255) continue;
      ++compared;
      const PackedColor expected = testing::Rgb(p[0], p[1], p[2]);
      if (!Near(raster.Pixel(x, y), expected, tolerance) && mismatches++ < 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << raster.Pixel(x, y)
                      << ", reference " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  return compared;
}

TEST(BmpSuiteTest, EveryFileOfTheManifestGetsTheOutcomeItsClassAllows) {
  const auto references = ReferenceRenderings();
  std::size_t files = 0;
  for (const auto& row : testing::ReadManifest()) {
    if (row.format != "bmp") continue;
    ++files;
    SCOPED_TRACE(row.path);
    const std::string bytes = ReadFileBytes(DataDir() / row.path);
    ASSERT_FALSE(bytes.empty());
    const bool good = row.path.rfind("bmpsuite/g/", 0) == 0;
    const auto rejection = kBadFileOutcomes.find(row.path);

    std::optional<Raster> raster;
    std::optional<BitmapFault> fault;
    std::string message;
    try {
      raster = ReadBmp(bytes);
    } catch (const BmpError& e) {
      fault = e.Fault();
      message = e.what();
    } catch (const PictureError& e) {
      message = e.what();
    } catch (const OutOfMemoryError& e) {
      message = e.what();
    }

    if (rejection != kBadFileOutcomes.end()) {
      ASSERT_FALSE(raster) << "decoded a file we reject";
      EXPECT_EQ(fault, rejection->second.fault) << message;
      EXPECT_EQ(message, rejection->second.message);
      continue;
    }
    ASSERT_TRUE(raster) << (good ? "a good file failed: " : "failed: ") << message;
    EXPECT_EQ(std::to_string(raster->Width()), row.width);
    EXPECT_EQ(std::to_string(raster->Height()), row.height);

    const auto ref = references.find(row.path);
    if (ref == references.end() || kColourManaged.count(row.path) != 0) continue;
    const auto png = testing::ReadReferencePng(DataDir() / "bmpsuite/html" / ref->second);
    if (!png) continue;  // the JPEG rendering
    if (png->width != raster->Width() || png->height != raster->Height()) {
      // Only the non-square-pixel file has stretched renderings.
      EXPECT_EQ(row.path, "bmpsuite/g/pal8nonsquare.bmp") << "reference " << ref->second;
      continue;
    }
    SCOPED_TRACE("reference " + ref->second);
    EXPECT_GT(CompareWithReference(*raster, *png, kWideFields.count(row.path) != 0 ? 1 : 0), 0u);
  }
  EXPECT_EQ(files, 91u);  // g/ q/ b/ x/ of the suite: the manifest was read
}

}  // namespace
}  // namespace i2v
