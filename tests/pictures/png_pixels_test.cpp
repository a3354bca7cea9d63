// Pixel values of small PNGs built in code: alpha over black and its
// rounding, colour keys at full bit depth, 16-bit samples, palettes with
// alpha, packed samples, and the stream edge cases the reader tolerates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/png_reader.h"
#include "png_test_support.h"

namespace i2v {
namespace {

using png_test::Chunk;
using png_test::HeaderData;
using png_test::MakePng;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::vector<PackedColor> PixelsOf(const Raster& r) {
  std::vector<PackedColor> out;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) out.push_back(r.Pixel(x, y));
  }
  return out;
}

struct PixelCase {
  const char* name;
  std::string file;
  int width;
  std::vector<PackedColor> pixels;  // 0xBBGGRR, rows top first
};

std::vector<PixelCase> PixelCases() {
  const std::string plte = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255});
  // clang-format off
  return {
      // (c * a + 127) / 255: 255 at half alpha is 128, 3 at half alpha rounds
      // up to 2 where plain division gives 1, 1 at alpha 127 rounds down to 0.
      {"RgbaRoundsToNearest",
       MakePng(HeaderData(4, 1, 8, 6),
               Bytes({0, 255, 255, 255, 128, 3, 3, 3, 128, 1, 1, 1, 127, 1, 2, 200, 128})),
       4, {0x808080, 0x020202, 0x000000, 0x640101}},
      {"RgbaOpaqueAndTransparent",
       MakePng(HeaderData(2, 1, 8, 6), Bytes({0, 10, 20, 30, 255, 200, 100, 50, 0})), 2,
       {0x1E140A, 0x000000}},
      {"GreyAlphaOverBlack", MakePng(HeaderData(3, 1, 8, 4), Bytes({0, 255, 128, 3, 128, 90, 255})),
       3, {0x808080, 0x020202, 0x5A5A5A}},
      // 16-bit samples use their high bytes, the alpha's too: 0x03FF over
      // alpha 0x80FF is 3 over 128.
      {"Rgba16UsesHighBytes",
       MakePng(HeaderData(1, 1, 16, 6),
               Bytes({0, 0x03, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x80, 0xFF})),
       1, {0x008002}},
      {"GreyAlpha16UsesHighBytes", MakePng(HeaderData(1, 1, 16, 4), Bytes({0, 0xFF, 0x00, 0x80, 0xFF})),
       1, {0x808080}},
      {"Rgb16UsesHighBytes",
       MakePng(HeaderData(1, 1, 16, 2), Bytes({0, 0x12, 0xFF, 0x34, 0x00, 0x56, 0x80})), 1,
       {0x563412}},
      // A colour key makes only the exact value transparent, compared at
      // full bit depth: 0x1235 differs from the key 0x1234 in its low byte.
      {"Grey16KeyComparesAllSixteenBits",
       MakePng(HeaderData(3, 1, 16, 0), Bytes({0, 0x12, 0x34, 0x12, 0x35, 0x12, 0xFF}),
               {Chunk{"tRNS", Bytes({0x12, 0x34})}}),
       3, {0x000000, 0x121212, 0x121212}},
      {"Rgb16KeyComparesAllSixteenBits",
       MakePng(HeaderData(2, 1, 16, 2),
               Bytes({0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7}),
               {Chunk{"tRNS", Bytes({1, 2, 3, 4, 5, 6})}}),
       2, {0x000000, 0x050301}},
      // Each pixel's own three bytes, never the next pixel's red.
      {"Rgb8ChannelOrder", MakePng(HeaderData(3, 1, 8, 2), Bytes({0, 1, 2, 3, 250, 128, 0, 9, 8, 7})),
       3, {0x030201, 0x0080FA, 0x070809}},
      {"Rgb8Key",
       MakePng(HeaderData(3, 1, 8, 2), Bytes({0, 10, 20, 30, 10, 20, 31, 30, 20, 10}),
               {Chunk{"tRNS", Bytes({0, 10, 0, 20, 0, 30})}}),
       3, {0x000000, 0x1F140A, 0x0A141E}},
      {"Grey4KeyAndLevels",
       MakePng(HeaderData(4, 1, 4, 0), Bytes({0, 0x5F, 0x06}), {Chunk{"tRNS", Bytes({0, 5})}}),
       4, {0x000000, 0xFFFFFF, 0x000000, 0x666666}},
      // A key outside the depth's range (a malformed file) matches no sample:
      // it is not cut down to the sample's bits, so these pixels stay opaque.
      {"Rgb8KeyAboveDepthMatchesNothing",
       MakePng(HeaderData(2, 1, 8, 2), Bytes({0, 0, 0, 255, 1, 0, 255}),
               {Chunk{"tRNS", Bytes({1, 0, 0, 0, 0, 255})}}),
       2, {0xFF0000, 0xFF0001}},
      {"Grey4KeyAboveDepthMatchesNothing",
       MakePng(HeaderData(2, 1, 4, 0), Bytes({0, 0x50}), {Chunk{"tRNS", Bytes({0, 0x15})}}),
       2, {0x555555, 0x000000}},
      {"Grey2Levels", MakePng(HeaderData(4, 1, 2, 0), Bytes({0, 0x1B})), 4,
       {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}},
      // Ten 1-bit pixels take two bytes; the six bits after them are padding.
      {"Grey1RowWithPadding", MakePng(HeaderData(10, 1, 1, 0), Bytes({0, 0xA5, 0xBF})), 10,
       {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0}},
      // tRNS gives entries 0 and 1 an alpha; entry 2 stays opaque.
      {"PaletteAlphaPerEntry",
       MakePng(HeaderData(3, 1, 2, 3), Bytes({0, 0x18}),
               {Chunk{"PLTE", plte}, Chunk{"tRNS", Bytes({0, 128})}}),
       3, {0x000000, 0x008000, 0xFF0000}},
      {"TrnsLongerThanPalette",
       MakePng(HeaderData(3, 1, 8, 3), Bytes({0, 0, 1, 2}),
               {Chunk{"PLTE", plte}, Chunk{"tRNS", Bytes({255, 255, 128, 0, 0})}}),
       3, {0x0000FF, 0x00FF00, 0x800000}},
      {"UnknownAncillaryChunkSkipped",
       MakePng(HeaderData(1, 1, 8, 0), Bytes({0, 77}), {Chunk{"teSt", "anything"}}), 1,
       {0x4D4D4D}},
      {"LongerIhdrReadsItsFirst13Bytes",
       MakePng(HeaderData(1, 1, 8, 0) + "xyz", Bytes({0, 77})), 1, {0x4D4D4D}},
      {"FiltersSubUpAverageAcrossRows",
       MakePng(HeaderData(2, 3, 8, 0), Bytes({1, 10, 5, 2, 1, 1, 3, 4, 4})), 2,
       // Sub: 10, 15; Up: 11, 16; Average: 4 + 11/2 = 9, 4 + (9 + 16)/2 = 16.
       {0x0A0A0A, 0x0F0F0F, 0x0B0B0B, 0x101010, 0x090909, 0x101010}},
      {"PaethPicksTheNearestNeighbour",
       MakePng(HeaderData(2, 2, 8, 0), Bytes({0, 100, 50, 4, 1, 1})), 2,
       // Second row: first pixel Paeth(0, 100, 0) = 100 -> 101; second
       // Paeth(101, 50, 100): p = 51, nearest is b = 50 -> 51.
       {0x646464, 0x323232, 0x656565, 0x333333}},
  };
  // clang-format on
}

class PngPixelTest : public testing::TestWithParam<PixelCase> {};

TEST_P(PngPixelTest, DecodesToExpectedColours) {
  const PixelCase& c = GetParam();
  const Raster r = ReadPng(c.file);
  ASSERT_EQ(r.Width(), c.width);
  ASSERT_EQ(r.Height(), static_cast<int>(c.pixels.size()) / c.width);
  EXPECT_EQ(PixelsOf(r), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Built, PngPixelTest, testing::ValuesIn(PixelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The compressed stream around the image data: what the reader accepts.
TEST(PngStream, ToleratedVariants) {
  const std::string header = HeaderData(2, 2, 8, 0);
  const std::string rows = Bytes({0, 1, 2, 0, 3, 4});
  const std::vector<PackedColor> expected = {0x010101, 0x020202, 0x030303, 0x040404};
  const std::string stream = png_test::Deflate(rows);
  struct Row {
    const char* name;
    std::vector<Chunk> idat;
  };
  const Row variants[] = {
      {"one IDAT", {{"IDAT", stream}}},
      {"one byte per IDAT, empty IDATs between",
       [&] {
         std::vector<Chunk> v;
         for (char b : stream) {
           v.push_back({"IDAT", std::string(1, b)});
           v.push_back({"IDAT", ""});
         }
         return v;
       }()},
      // Data after the last row is ignored; the stream's checksum still holds.
      {"extra rows after the image", {{"IDAT", png_test::Deflate(rows + rows)}}},
      // The rows are complete when the Adler-32 trailer is missing.
      {"stream without its checksum", {{"IDAT", stream.substr(0, stream.size() - 4)}}},
  };
  for (const Row& v : variants) {
    SCOPED_TRACE(v.name);
    png_test::PngFile f;
    f.chunks.push_back({"IHDR", header});
    for (const Chunk& c : v.idat) f.chunks.push_back(c);
    f.chunks.push_back({"IEND", ""});
    EXPECT_EQ(PixelsOf(ReadPng(f.Bytes())), expected);
  }
}

}  // namespace
}  // namespace i2v
