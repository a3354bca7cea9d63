// ReadBmp on bitmaps built byte by byte: each variant's pixels, each fault
// with its message, and the limits that keep hostile files from crashing or
// allocating what they cannot justify.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "bmp_support.h"
#include "engine/errors.h"
#include "pictures/bitmap_fault.h"
#include "pictures/bmp_reader.h"
#include "pictures/errors.h"
#include "pictures/messages.h"
#include "pictures/picture_limits.h"

namespace i2v {
namespace {

using testing::BmpBuilder;
using testing::Bytes;
using testing::Le16;
using testing::Le32;
using testing::PixelsOf;
using testing::Rgb;
using testing::Row;

constexpr PackedColor kRed = Rgb(255, 0, 0);
constexpr PackedColor kGreen = Rgb(0, 255, 0);
constexpr PackedColor kBlue = Rgb(0, 0, 255);
// Doubles as the expected colour of pixels no data reached: those an RLE delta skipped or an early
// end of bitmap left, and indexes past a short palette.
constexpr PackedColor kBlack = 0;
// The three channels differ, so a reader that swaps red and blue fails. Stored as blue, green, red
// it is C0 80 40.
constexpr PackedColor kGrey = Rgb(0x40, 0x80, 0xC0);

// Builds a palette bitmap whose indexes 0 to 3 read as black, red, green and blue, so the expected
// colours follow straight from the pixel bytes. The pixel string is stored as given: callers pad
// each row with Row and put the bottom row first, unless they then make the height negative.
BmpBuilder Indexed(int bits, std::int32_t width, std::int32_t height, std::string pixels) {
  BmpBuilder b;
  b.bitCount = static_cast<std::uint16_t>(bits);
  b.width = width;
  b.height = height;
  // Entries are 0xRRGGBB. Changing their order changes the expected pixels of every case built on
  // Indexed, Rle or Core.
  b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  b.pixels = std::move(pixels);
  return b;
}

// Builds a bitmap whose pixels carry their colour themselves. Without masks the compression field
// keeps the builder's default. With them the bitmap becomes a bit-field one, the masks being given
// in the order red, green, blue and optionally alpha.
BmpBuilder Direct(int bits, std::int32_t width, std::int32_t height, std::string pixels,
                  std::vector<std::uint32_t> masks = {}, std::uint32_t headerSize = 40) {
  BmpBuilder b;
  b.bitCount = static_cast<std::uint16_t>(bits);
  b.width = width;
  b.height = height;
  b.headerSize = headerSize;
  // Four masks after a 40-byte header need compression 6 (alpha bit fields); three masks, or a
  // larger header that has its own mask fields, use 3. This has to run before the next statement
  // moves the masks away, since it reads their count.
  if (!masks.empty()) b.compression = masks.size() == 4 && headerSize == 40 ? 6 : 3;
  b.masks = std::move(masks);
  b.pixels = std::move(pixels);
  return b;
}

// Takes the encoded stream instead of padded rows: rows end where the stream holds the marker 0, 0
// and the bitmap ends at 0, 1. The palette is that of Indexed, so run values still name the same
// four colours.
BmpBuilder Rle(int bits, std::int32_t width, std::int32_t height, std::string data) {
  BmpBuilder b = Indexed(bits, width, height, std::move(data));
  // Compression 1 is RLE8 and 2 is RLE4; each is valid only with its own bit count.
  b.compression = bits == 8 ? 1 : 2;
  return b;
}

BmpBuilder Core(int bits, std::int32_t width, std::int32_t height, std::string pixels) {
  BmpBuilder b = Indexed(bits, width, height, std::move(pixels));
  b.headerSize = 12;
  // A 12-byte core header has no field for the number of colours, so the palette must have its
  // full 2^bits entries. With 8 bits it grows from 4 to 256; the added ones are white, which no
  // case expects, so a wrong index shows.
  b.palette.resize(std::size_t{1} << bits, 0xFFFFFF);
  return b;
}

// One bitmap with the picture it must decode to. Expected pixels run from the top row down, while
// most fixtures store the bottom row first, so the two lists appear in opposite row order.
struct DecodeCase {
  const char* name;
  BmpBuilder bmp;
  std::int32_t width;
  std::int32_t height;
  std::vector<PackedColor> pixels;  // top row first
};

// Channels scale to the full 0 to 255 range with rounding. In 5-5-5, 31 gives 255 and 1 gives 8;
// in 5-6-5, a green of 1 out of 63 gives 4; in 10-10-10, 0x00480000 holds red 4 and green 512 out
// of 1023, giving 1 and 128. In the RLE8 delta case, one red pixel leaves the position at x 1, the
// delta 1, 1 moves it to x 2 one row up, and the green pixel lands there.
TEST(BmpReaderTest, DecodesEveryVariantToItsStoredColours) {
  BmpBuilder shortPalette = Indexed(8, 3, 1, Row(Bytes({1, 2, 3})));
  // Only two colours are declared, so indexes 2 and 3 must come out black although the palette
  // vector has entries for them.
  shortPalette.colorsUsed = 2;
  BmpBuilder topDown = Indexed(8, 1, 2, Row(Bytes({1})) + Row(Bytes({2})));
  // A negative height means the first stored row is the top one, so red comes before green.
  topDown.height = -2;
  // One 24-bit pixel takes 3 bytes of a 4-byte row. The second stored row leaves out the padding
  // byte, which must not count as truncation.
  BmpBuilder noRowPadding = Direct(24, 1, 2, Row(Bytes({0, 0, 255})) + Bytes({255, 0, 0}));
  BmpBuilder offsetGap = Indexed(8, 1, 1, Row(Bytes({3})));
  // The filler bytes equal index 2, so a reader that ignored the stored offset would give green
  // instead of blue.
  offsetGap.pixels = std::string(6, '\x02') + offsetGap.pixels;
  // File header 14, info header 40, four palette entries of 4 bytes, then the 6 filler bytes: the
  // pixels start at 76.
  offsetGap.pixelOffset = 14 + 40 + 16 + 6;
  BmpBuilder oversizePalette = Indexed(1, 2, 1, Row(Bytes({0x40})));
  // One bit can address just two colours, yet 300 are declared. The byte 0x40 gives indexes 0 and
  // 1, hence blue and green.
  oversizePalette.colorsUsed = 300;
  oversizePalette.palette = std::vector<std::uint32_t>(300, 0x0000FF);
  oversizePalette.palette[1] = 0x00FF00;

  // clang-format off
  const DecodeCase cases[] = {
      {"1 bit, a row crossing a byte, bottom row first",
       Indexed(1, 9, 2, Row(Bytes({0xFF, 0x80})) + Row(Bytes({0x55, 0x00}))), 9, 2,
       {kBlack, kRed, kBlack, kRed, kBlack, kRed, kBlack, kRed, kBlack,
        kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed}},
      {"2 bits", Indexed(2, 5, 1, Row(Bytes({0x1B, 0xC0}))), 5, 1, {kBlack, kRed, kGreen, kBlue, kBlue}},
      {"4 bits, odd width", Indexed(4, 3, 1, Row(Bytes({0x12, 0x30}))), 3, 1, {kRed, kGreen, kBlue}},
      {"8 bits", Indexed(8, 4, 1, Row(Bytes({3, 2, 1, 0}))), 4, 1, {kBlue, kGreen, kRed, kBlack}},
      {"index past a short palette is black", shortPalette, 3, 1, {kRed, kBlack, kBlack}},
      {"palette longer than the bit count allows", oversizePalette, 2, 1, {kBlue, kGreen}},
      {"top-down rows", topDown, 1, 2, {kRed, kGreen}},
      {"rows start where the file header says", offsetGap, 1, 1, {kBlue}},
      {"24 bits, blue green red", Direct(24, 2, 1, Row(Bytes({0xC0, 0x80, 0x40, 0, 0, 255}))), 2, 1,
       {kGrey, kRed}},
      {"24 bits, last row without its padding", noRowPadding, 1, 2, {kBlue, kRed}},
      {"32 bits, the fourth byte ignored",
       Direct(32, 2, 1, Bytes({0xC0, 0x80, 0x40, 0x00, 0, 255, 0, 0x7F})), 2, 1, {kGrey, kGreen}},
      {"16 bits default 5-5-5, top bit ignored",
       Direct(16, 3, 1, Row(Le16(0x7C00) + Le16(0x83E0) + Le16(0x0421))), 3, 1,
       {kRed, kGreen, Rgb(8, 8, 8)}},
      {"16 bits 5-6-5 bit fields",
       Direct(16, 3, 1, Row(Le16(0xF800) + Le16(0x07E0) + Le16(0x0020)), {0xF800, 0x07E0, 0x001F}), 3, 1,
       {kRed, kGreen, Rgb(0, 4, 0)}},
      {"16 bits 4-4-4 with an alpha mask in a V5 header",
       Direct(16, 2, 1, Le16(0xF0F0) + Le16(0x0F0F), {0x0F00, 0x00F0, 0x000F, 0xF000}, 124), 2, 1,
       {Rgb(0, 255, 0), Rgb(255, 0, 255)}},
      {"32 bits 10-10-10 bit fields scaled to 8",
       Direct(32, 2, 1, Le32(0x3FF00000) + Le32(0x00480000), {0x3FF00000, 0x000FFC00, 0x000003FF}), 2, 1,
       {kRed, Rgb(1, 128, 0)}},
      {"32 bits blue-green-red masks in a 52-byte header",
       Direct(32, 1, 1, Le32(0x00C08040), {0x000000FF, 0x0000FF00, 0x00FF0000}, 52), 1, 1,
       {Rgb(0x40, 0x80, 0xC0)}},
      {"32 bits alpha bit fields after a 40-byte header",
       Direct(32, 1, 1, Le32(0x11FF0000), {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), 1, 1, {kRed}},
      {"bit fields with no blue channel", Direct(16, 1, 1, Row(Le16(0xFFFF)), {0xFF00, 0x00FF, 0}), 1, 1,
       {Rgb(255, 255, 0)}},
      {"V4 header, 24 bits", Direct(24, 1, 1, Row(Bytes({0xC0, 0x80, 0x40})), {}, 108), 1, 1, {kGrey}},
      {"OS/2 core header with a three-byte palette", Core(8, 2, 1, Row(Bytes({2, 1}))), 2, 1, {kGreen, kRed}},
      {"OS/2 2.x 16-byte header", Direct(24, 1, 1, Row(Bytes({0xC0, 0x80, 0x40})), {}, 16), 1, 1, {kGrey}},
      {"RLE8 runs, a literal of odd length, end of line and end of bitmap",
       Rle(8, 4, 2, Bytes({2, 1, 2, 2, 0, 0, 0, 3, 3, 2, 1, 0, 0, 1})), 4, 2,
       {kBlue, kGreen, kRed, kBlack, kRed, kRed, kGreen, kGreen}},
      {"RLE8 delta leaves skipped pixels black",
       Rle(8, 3, 2, Bytes({1, 1, 0, 2, 1, 1, 1, 2, 0, 1})), 3, 2, {kBlack, kBlack, kGreen, kRed, kBlack, kBlack}},
      {"RLE8 run past the row end is cut off", Rle(8, 2, 2, Bytes({5, 3, 0, 0, 1, 2, 0, 1})), 2, 2,
       {kGreen, kBlack, kBlue, kBlue}},
      {"RLE8 literal past the row end is cut off", Rle(8, 2, 1, Bytes({0, 3, 1, 2, 3, 0, 0, 1})), 2, 1,
       {kRed, kGreen}},
      {"RLE8 rows past the top are dropped", Rle(8, 1, 1, Bytes({1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 1})), 1, 1,
       {kRed}},
      {"RLE8 delta past the right edge", Rle(8, 2, 1, Bytes({0, 2, 9, 0, 1, 1, 0, 1})), 2, 1, {kBlack, kBlack}},
      {"RLE4 runs alternate the two nibbles", Rle(4, 5, 1, Bytes({5, 0x12, 0, 1})), 5, 1,
       {kRed, kGreen, kRed, kGreen, kRed}},
      {"RLE4 literal of odd length", Rle(4, 3, 1, Bytes({0, 3, 0x31, 0x20, 0, 1})), 3, 1, {kBlue, kRed, kGreen}},
      {"RLE bitmap ending early stays black", Rle(4, 2, 2, Bytes({1, 0x20, 0, 1})), 2, 2,
       {kBlack, kBlack, kGreen, kBlack}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster r = ReadBmp(c.bmp.File());
    // The size checks are fatal: a mismatch leaves the test function, so later cases do not run
    // until it is mended. A pixel mismatch lets the loop go on.
    ASSERT_EQ(r.Width(), c.width);
    ASSERT_EQ(r.Height(), c.height);
    EXPECT_EQ(PixelsOf(r), c.pixels);
  }
}

// Zero bytes is the one length that is no error; a single byte already counts as truncated.
TEST(BmpReaderTest, ZeroByteFileIsAnEmptyPicture) {
  const Raster r = ReadBmp("");
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
}

// Holds finished file bytes instead of a builder, because most faults are made by cutting or
// overwriting a built file.
struct FaultCase {
  const char* name;
  std::string file;
  BitmapFault fault;
  const char* message;
};

// The file must be rejected as a BmpError for exactly `fault`, with `message`:
// a fixture rejected for another reason does not pass.
void ExpectFault(const std::string& file, BitmapFault fault, const char* message) {
  try {
    ReadBmp(file);
    // Reached only if ReadBmp returns normally, so accepting a broken file fails the case.
    ADD_FAILURE() << "no error";
  } catch (const BmpError& e) {
    EXPECT_EQ(e.Fault(), fault);
    EXPECT_STREQ(e.what(), message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a BmpError: " << e.what();
  }
}

// Overwrites bytes of a copy, so one good file serves many cases and calls can be nested to change
// two fields. The length stays the same as long as the patch lies wholly within the file; an
// offset past the end throws std::out_of_range.
std::string Patched(std::string file, std::size_t at, const std::string& bytes) {
  file.replace(at, bytes.size(), bytes);
  return file;
}

TEST(BmpReaderTest, EachFaultIsNamedAndGivesItsMessage) {
  const std::string good = Indexed(8, 2, 2, Row(Bytes({1, 2})) + Row(Bytes({3, 0}))).File();
  // Each row is 6 pixel bytes and 2 of padding. Cutting 3 bytes from the end therefore loses a
  // real pixel byte, where cutting 2 would lose padding alone.
  const std::string good24 =
      Direct(24, 2, 2, Row(std::string(6, 'x')) + Row(std::string(6, 'y'))).File();
  // Each mask case breaks a single rule by replacing the red mask: 0x0FE0 shares bits with green,
  // 0xA800 has gaps, and 0x1F800 needs a 17th bit.
  const std::string bitFields = Direct(16, 1, 1, Row(Le16(1)), {0xF800, 0x07E0, 0x001F}).File();
  // Header fields of a file with a 40-byte header: width at 18, height at 22,
  // planes 26, bits 28, compression 30, colours used 46; masks at 54.
  using enum BitmapFault;
  // clang-format off
  const FaultCase cases[] = {
      {"one byte", "B", kTruncated, messages::kStreamReadError},
      {"thirteen bytes", good.substr(0, 13), kTruncated, messages::kStreamReadError},
      {"no BM signature", Patched(good, 0, "BA"), kNoBitmapSignature, messages::kBitmapNotValid},
      {"a PNG file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), kNoBitmapSignature,
       messages::kBitmapNotValid},
      {"file ends in the info header", good.substr(0, 30), kTruncated, messages::kStreamReadError},
      {"file ends before the header size", good.substr(0, 16), kTruncated, messages::kStreamReadError},
      {"file ends in the palette", good.substr(0, 14 + 40 + 10), kTruncated, messages::kStreamReadError},
      {"file ends in the masks", bitFields.substr(0, 14 + 40 + 6), kTruncated, messages::kStreamReadError},
      {"file ends in the last row", good24.substr(0, good24.size() - 3), kTruncated, messages::kStreamReadError},
      {"pixel offset past the end", Patched(good, 10, Le32(100000)), kTruncated, messages::kStreamReadError},
      {"pixel offset inside the header", Patched(good, 10, Le32(20)), kBadPixelOffset, messages::kBitmapNotValid},
      {"header size 66", Patched(good, 14, Le32(66)), kBadHeaderSize, messages::kBitmapNotValid},
      {"header size 0", Patched(good, 14, Le32(0)), kBadHeaderSize, messages::kBitmapNotValid},
      {"two planes", Patched(good, 26, Le16(2)), kBadPlanes, messages::kBitmapNotValid},
      {"3 bits per pixel", Patched(good, 28, Le16(3)), kBadBitCount, messages::kBitmapNotValid},
      {"64 bits per pixel", Patched(good24, 28, Le16(64)), kUnsupportedBitCount, messages::kBitmapNotValid},
      {"JPEG compression", Patched(good24, 30, Le32(4)), kUnsupportedCompression, messages::kBitmapNotValid},
      {"PNG compression", Patched(good24, 30, Le32(5)), kUnsupportedCompression, messages::kBitmapNotValid},
      {"unknown compression", Patched(good24, 30, Le32(77)), kUnsupportedCompression, messages::kBitmapNotValid},
      {"RLE4 on an 8-bit bitmap", Patched(good, 30, Le32(2)), kCompressionMismatch, messages::kBitmapNotValid},
      {"bit fields on an 8-bit bitmap", Patched(good, 30, Le32(3)), kCompressionMismatch, messages::kBitmapNotValid},
      {"OS/2 2.x Huffman compression",
       Patched(Direct(24, 1, 1, Row("abc"), {}, 64).File(), 30, Le32(3)), kUnsupportedCompression,
       messages::kBitmapNotValid},
      {"overlapping masks", Patched(bitFields, 54, Le32(0x0FE0)), kBadMasks, messages::kBitmapNotValid},
      {"mask with a gap", Patched(bitFields, 54, Le32(0xA800)), kBadMasks, messages::kBitmapNotValid},
      {"mask wider than the pixel", Patched(bitFields, 54, Le32(0x1F800)), kBadMasks, messages::kBitmapNotValid},
      {"all masks zero", Patched(bitFields, 54, std::string(12, '\0')), kBadMasks, messages::kBitmapNotValid},
      {"width 0", Patched(good, 18, Le32(0)), kBadSize, messages::kBitmapNotValid},
      {"negative width", Patched(good, 18, Le32(static_cast<std::uint32_t>(-127))), kBadSize,
       messages::kBitmapNotValid},
      {"height 0", Patched(good, 22, Le32(0)), kBadSize, messages::kBitmapNotValid},
      {"height INT_MIN", Patched(good, 22, Le32(0x80000000u)), kBadSize, messages::kBitmapNotValid},
      {"top-down RLE", Patched(Rle(8, 1, 1, Bytes({1, 1, 0, 1})).File(), 22, Le32(0xFFFFFFFFu)),
       kTopDownRle, messages::kBitmapNotValid},
      {"RLE data ends before the end of the bitmap", Rle(8, 2, 2, Bytes({2, 1, 0, 0})).File(),
       kTruncated, messages::kStreamReadError},
      {"RLE data ends inside a literal", Rle(8, 4, 1, Bytes({0, 4, 1, 2})).File(), kTruncated,
       messages::kStreamReadError},
      {"RLE data ends inside a delta", Rle(8, 4, 1, Bytes({0, 2, 1})).File(), kTruncated, messages::kStreamReadError},
      {"huge header in a small file", Patched(Patched(good24, 18, Le32(3000000)), 22, Le32(2000000)),
       kTruncated, messages::kStreamReadError},
      {"widest row whose stride does not fit", Patched(Patched(good24, 18, Le32(INT_MAX)), 22, Le32(INT_MAX)),
       kTruncated, messages::kStreamReadError},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports failures without ending the test, so one wrong fault does not hide the cases after
    // it.
    ExpectFault(c.file, c.fault, c.message);
  }
}

TEST(BmpReaderTest, RleBitmapTooLargeToHoldIsOutOfMemoryNotACrash) {
  // A few bytes of RLE may describe a huge, mostly undefined bitmap; with
  // no pixel limit, the raster's budget refuses what cannot be held.
  BmpBuilder b = Rle(8, INT_MAX, INT_MAX, Bytes({0, 1}));
  // INT_MAX squared is about 4.6e18 pixels, still below UINT64_MAX, so the pixel limit cannot be
  // what refuses it. The stream is a complete end-of-bitmap marker, which rules out a truncation
  // error too.
  EXPECT_THROW(ReadBmp(b.File(), PictureLimits{UINT64_MAX}), OutOfMemoryError);
}

TEST(BmpReaderTest, EveryTruncationOfAValidFileFailsCleanly) {
  // Cutting a file anywhere must give one of the messages or, where only
  // padding was lost, the picture; never a read past the end.
  // clang-format off
  const std::string files[] = {
      Indexed(4, 5, 3, Row(Bytes({0x12, 0x30, 0x10})) + Row(Bytes({0x01, 0x23, 0x00})) + Row(Bytes({0x33, 0x22, 0x10}))).File(),
      Rle(8, 4, 2, Bytes({2, 1, 2, 2, 0, 0, 0, 3, 3, 2, 1, 0, 0, 1})).File(),
      Direct(16, 2, 2, Le16(1) + Le16(2) + Le16(3) + Le16(4), {0xF800, 0x07E0, 0x001F}).File(),
  };
  // clang-format on
  for (const auto& file : files) {
    // Starts at 1 because an empty input gives a picture of width 0, which the check below would
    // reject, and stops short of the whole file.
    for (std::size_t n = 1; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      try {
        const Raster r = ReadBmp(file.substr(0, n));
        // Reached when just the final padding is gone: in the first file, 5 pixels of 4 bits fill
        // 3 bytes of a 4-byte row, so losing the last byte loses no pixel.
        EXPECT_GT(r.Width(), 0);
      } catch (const BmpError& e) {
        // No other fault will do: a header field that was cut off must be reported as missing
        // data, not judged as a bad value.
        EXPECT_EQ(e.Fault(), BitmapFault::kTruncated);
        EXPECT_STREQ(e.what(), messages::kStreamReadError);
      }
    }
  }
}

}  // namespace
}  // namespace i2v
