// ReadIco on icon files built byte by byte: bitmap entries at every depth
// with their AND masks or alpha, PNG entries, which entry is chosen, and
// each fault with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>
#include <variant>

#include "bmp_support.h"
#include "engine/errors.h"
#include "pictures/bitmap_fault.h"
#include "pictures/errors.h"
#include "pictures/ico_reader.h"
#include "pictures/messages.h"
#include "pictures/png_fault.h"
#include "pictures/png_reader.h"

namespace i2v {
namespace {

using testing::Bytes;
using testing::DataDir;
using testing::Entry;
using testing::Icon;
using testing::IconBitmap;
using testing::Le16;
using testing::Le32;
using testing::PixelsOf;
using testing::ReadFileBytes;
using testing::Rgb;
using testing::Row;

// Builds icon files in memory from the bmp_support helpers, passes them to ReadIco, and compares
// the size and the packed pixels, or the fault and message of the error thrown. The bitmap cases
// mostly encode one small 2 x 2 picture at several depths, so the same expected colours recur and
// a difference points to the depth, the mask or the choice of entry. PNG entries are checked
// against PPM renderings read from disk. The fault cases overwrite fields of a good one-entry icon
// at fixed offsets, so they depend on its layout staying as it is.
constexpr PackedColor kRed = Rgb(255, 0, 0);
constexpr PackedColor kGreen = Rgb(0, 255, 0);
constexpr PackedColor kBlue = Rgb(0, 0, 255);
constexpr PackedColor kBlack = 0;

// Mask rows for a 2 x 2 image, bottom row first.
std::string Mask2x2(int bottom, int top) { return Row(Bytes({bottom})) + Row(Bytes({top})); }

// A 2 x 2 image: bottom row red, green; top row blue, red.
const std::vector<std::uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
// Indices into kPalette, bottom row first: 1, 2 is red, green and 3, 1 is blue, red. Changing the
// order of kPalette changes the colours of the 4-bit and 8-bit cases alike.
const std::string k8BitRows = Row(Bytes({1, 2})) + Row(Bytes({3, 1}));
// Samples are stored blue, green, red, so 0, 0, 255 is red. Each row has 6 bytes of colour and
// takes 8 in the file, since bitmap rows end on a 4-byte boundary.
const std::string k24BitRows =
    Row(Bytes({0, 0, 255, 0, 255, 0})) + Row(Bytes({255, 0, 0, 0, 0, 255}));

// Written little-endian, 0xAARRGGBB becomes the bytes blue, green, red, alpha, which is how a
// 32-bit bitmap stores a pixel. Row is not needed, because 4-byte pixels fill any row to a 4-byte
// boundary. The values are listed in file order, bottom row first.
std::string Pixels32(std::initializer_list<std::uint32_t> argb) {
  std::string s;
  for (std::uint32_t v : argb) s += Le32(v);
  return s;
}

// The expected pixels run from the top row down while the bitmaps are stored from the bottom up,
// so for the shared picture `pixels` starts with blue although the file's rows start with red.
struct DecodeCase {
  const char* name;
  std::string file;
  std::int32_t width;
  std::int32_t height;
  std::vector<PackedColor> pixels;  // top row first
};

// A set mask bit turns its pixel black, and the highest bit is the leftmost pixel: 0x80 covers the
// left one of two, 0x40 the right one, 0xC0 both. Where alpha is in use the colour is scaled by
// it: 0x80C86432 has alpha 128 and red 200, and 200 * 128 / 255 is about 100, the red expected.
// Alpha 1 on white leaves 1, and alpha 0 leaves black.
TEST(IcoReaderTest, DecodesBitmapEntriesWithTheirTransparencyOverBlack) {
  const std::string noMask = Mask2x2(0, 0);
  // clang-format off
  const DecodeCase cases[] = {
      {"1 bit, the mask blacks out the top left pixel",
       Icon({{IconBitmap(1, 2, 2, Row(Bytes({0x40})) + Row(Bytes({0xC0})), Mask2x2(0x00, 0x80),
                         {0x0000FF, 0xFFFFFF})}}),
       2, 2, {kBlack, Rgb(255, 255, 255), kBlue, Rgb(255, 255, 255)}},
      {"4 bits", Icon({{IconBitmap(4, 2, 2, Row(Bytes({0x12})) + Row(Bytes({0x31})), noMask, kPalette)}}), 2, 2,
       {kBlue, kRed, kRed, kGreen}},
      {"8 bits, the mask blacks out the bottom right pixel",
       Icon({{IconBitmap(8, 2, 2, k8BitRows, Mask2x2(0x40, 0x00), kPalette)}}), 2, 2,
       {kBlue, kRed, kRed, kBlack}},
      {"16 bits, 5-5-5",
       Icon({{IconBitmap(16, 2, 2, Row(Le16(0x7C00) + Le16(0x03E0)) + Row(Le16(0x001F) + Le16(0x7C00)), noMask)}}),
       2, 2, {kBlue, kRed, kRed, kGreen}},
      {"24 bits", Icon({{IconBitmap(24, 2, 2, k24BitRows, Mask2x2(0x00, 0x40))}}), 2, 2,
       {kBlue, kBlack, kRed, kGreen}},
      {"32 bits with all alpha zero use the mask",
       Icon({{IconBitmap(32, 2, 2, Pixels32({0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}), Mask2x2(0x80, 0x00))}}), 2,
       2, {kBlue, kRed, kBlack, kGreen}},
      {"32 bits with alpha: composited, the mask ignored",
       Icon({{IconBitmap(32, 2, 2, Pixels32({0x80C86432, 0x00FFFFFF, 0xFF0000FF, 0x01FFFFFF}), Mask2x2(0xC0, 0xC0))}}),
       2, 2, {kBlue, Rgb(1, 1, 1), Rgb(100, 50, 25), kBlack}},
      {"32 bits with alpha and the mask cut off",
       Icon({{IconBitmap(32, 2, 2, Pixels32({0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00}), "")}}), 2, 2,
       {kGreen, kGreen, kBlue, kBlue}},
      {"the largest entry wins, wherever it is listed",
       Icon({{IconBitmap(24, 1, 1, Row(Bytes({0, 0, 255})), Row(Bytes({0})))},
             {IconBitmap(8, 2, 2, k8BitRows, noMask, kPalette)}}),
       2, 2, {kBlue, kRed, kRed, kGreen}},
      {"the image's own header decides the size, not the directory",
       Icon({{IconBitmap(24, 1, 1, Row(Bytes({0, 0, 255})), Row(Bytes({0}))), 255, 255},
             {IconBitmap(8, 2, 2, k8BitRows, noMask, kPalette), 1, 1}}),
       2, 2, {kBlue, kRed, kRed, kGreen}},
      {"among equal sizes the deepest wins",
       Icon({{IconBitmap(24, 2, 2, k24BitRows, noMask)}, {IconBitmap(8, 2, 2, k8BitRows, noMask, kPalette)}}), 2, 2,
       {kBlue, kRed, kRed, kGreen}},
      {"among equal sizes and depths the first wins",
       Icon({{IconBitmap(8, 2, 2, k8BitRows, Mask2x2(0xC0, 0xC0), kPalette)},
             {IconBitmap(8, 2, 2, k8BitRows, noMask, kPalette)}}),
       2, 2, {kBlack, kBlack, kBlack, kBlack}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster r = ReadIco(c.file);
    // ASSERT leaves the whole test body, not just this round of the loop, so a wrong size also
    // stops the cases after it.
    ASSERT_EQ(r.Width(), c.width);
    ASSERT_EQ(r.Height(), c.height);
    EXPECT_EQ(PixelsOf(r), c.pixels);
  }
}

// The pixels of a binary PPM (P6, 8-bit) from the reference folder.
std::vector<PackedColor> ReferencePpm(const std::string& name, int* width, int* height) {
  const std::string ppm = ReadFileBytes(DataDir() / "reference/pngsuite" / (name + ".ppm"));
  // Extraction with >> skips blanks but not PPM comment lines: a # line inside the header makes a
  // number fail to parse, and the function returns no pixels.
  std::istringstream header(ppm);
  std::string magic;
  int maxValue = 0;
  // An empty result makes the caller's comparison fail, because a decoded icon has pixels.
  if (!(header >> magic >> *width >> *height >> maxValue) || magic != "P6" || maxValue != 255) {
    return {};
  }
  const std::streamoff headerEnd = header.tellg();  // -1 when nothing follows the header
  if (headerEnd < 0) return {};
  std::vector<PackedColor> pixels;
  // The pixels start after the one blank that follows the maximum value.
  for (std::size_t i = static_cast<std::size_t>(headerEnd) + 1; i + 2 < ppm.size(); i += 3) {
    // The casts matter where char is signed: a sample of 200 would otherwise be read as -56. The
    // loop bound needs three bytes from i on, so an incomplete last pixel is dropped, not read
    // past the end.
    pixels.push_back(Rgb(static_cast<std::uint8_t>(ppm[i]), static_cast<std::uint8_t>(ppm[i + 1]),
                         static_cast<std::uint8_t>(ppm[i + 2])));
  }
  return pixels;
}

// The expected pixels come from PPM files, not from a second call to the PNG reader, so an error
// shared by both paths would still show.
TEST(IcoReaderTest, PngEntriesDecodeAsThePngReaderGivesThem) {
  const std::string smallBitmap = IconBitmap(8, 2, 2, k8BitRows, Mask2x2(0, 0), kPalette);
  const struct {
    const char* name;
    const char* png;  // a 32 x 32 PngSuite file
    bool withSmallerBitmap;
  } cases[] = {
      {"RGB", "basn2c08", false},
      {"RGBA composited over black", "basn6a08", false},
      {"1-bit palette", "basn3p01", false},
      {"PNG entry larger than a bitmap entry", "basn2c08", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = ReadFileBytes(DataDir() / "pngsuite" / (std::string(c.png) + ".png"));
    std::vector<Entry> entries;
    // The bitmap goes in first, so a reader that simply took the first entry would return the 2 x
    // 2 picture and fail the size check.
    if (c.withSmallerBitmap) entries.push_back({smallBitmap});
    entries.push_back({png});
    int width = 0;
    int height = 0;
    const auto expected = ReferencePpm(c.png, &width, &height);
    const Raster r = ReadIco(Icon(entries));
    ASSERT_EQ(r.Width(), width);
    ASSERT_EQ(r.Height(), height);
    EXPECT_EQ(PixelsOf(r), expected);
  }
}

// The counterpart of the mixed case above: here the PNG is listed first and is the smaller one, so
// neither its format nor its position may win over the 2 x 2 bitmap.
TEST(IcoReaderTest, BitmapEntryLargerThanAPngEntryWins) {
  const std::string png = ReadFileBytes(DataDir() / "pngsuite/s01n3p01.png");  // 1 x 1
  const Raster r =
      ReadIco(Icon({{png}, {IconBitmap(8, 2, 2, k8BitRows, Mask2x2(0, 0), kPalette)}}));
  EXPECT_EQ(PixelsOf(r), (std::vector<PackedColor>{kBlue, kRed, kRed, kGreen}));
}

// An icon's own faults, or those of a chosen PNG-coded image, which the PNG
// reader names.
using IconFault = std::variant<BitmapFault, PngFault>;

// The fault and message ReadIco rejects `file` with; a decoded file or an
// error that names no fault fails the test.
std::optional<std::pair<IconFault, std::string>> Rejection(const std::string& file) {
  try {
    ReadIco(file);
    // ADD_FAILURE records the failure and carries on, so control reaches the nullopt at the end.
    ADD_FAILURE() << "no error";
  } catch (const IcoError& e) {
    return std::pair<IconFault, std::string>{e.Fault(), e.what()};
  } catch (const PngError& e) {
    // Stored as the PngFault alternative of the variant, which keeps apart the reader that
    // rejected the file as well as the reason.
    return std::pair<IconFault, std::string>{e.Fault(), e.what()};
  } catch (const std::exception& e) {
    ADD_FAILURE() << "neither an IcoError nor a PngError: " << e.what();
  }
  return std::nullopt;
}

// Comparing two IconFault values compares the alternative held before the value, so a BitmapFault
// never equals a PngFault, even if their numbers are the same.
struct FaultCase {
  const char* name;
  std::string file;
  IconFault fault;
  std::string message;
};

// Overwrites bytes in place, so the length and the later offsets stay as they were. The patch has
// to fit inside the file: one running over the end would lengthen it, and an offset beyond the end
// makes replace throw.
std::string Patched(std::string file, std::size_t at, const std::string& bytes) {
  file.replace(at, bytes.size(), bytes);
  return file;
}

// The bitmap header starts at 22 because a 6-byte file header and one 16-byte directory entry
// precede it. Its height counts colour and mask rows together: 4 for this 2 x 2 image, 131070 for
// 65535 rows, and a height of 1 halves to 0. The colour rows take 16 bytes, so a cut 10 bytes into
// them falls in the second row. The patch at 14 is the bit count again, measured from the image's
// own start (36 - 22).
TEST(IcoReaderTest, EachFaultIsNamedAndGivesItsMessage) {
  const std::string good = Icon({{IconBitmap(24, 2, 2, k24BitRows, Mask2x2(0, 0))}});
  const std::string png = ReadFileBytes(DataDir() / "pngsuite/basn2c08.png");
  std::string badCrcPng = png;
  // 8 bytes of signature, 4 of length, 4 of type and 13 of IHDR data put the CRC at 29. Flipping
  // one bit there leaves the dimensions intact, so the mismatch is the sole fault.
  badCrcPng[29] = static_cast<char>(badCrcPng[29] ^ 1);  // IHDR's CRC
  // Offsets in a one-entry icon: the bitmap header starts at 22 (size 22,
  // width 26, height 30, planes 34, bits 36, compression 38).
  using enum BitmapFault;
  // clang-format off
  const FaultCase cases[] = {
      {"no bytes", "", kTruncated, messages::kStreamReadError},
      {"five bytes", good.substr(0, 5), kTruncated, messages::kStreamReadError},
      {"a cursor", Patched(good, 2, Le16(2)), kNotAnIcon, messages::kIconNotValid},
      {"a cursor file with no entries", Le16(0) + Le16(2) + Le16(0), kNotAnIcon, messages::kIconNotValid},
      {"resource type 0", Patched(good, 2, Le16(0)), kNotAnIcon, messages::kIconNotValid},
      {"reserved word not 0", Patched(good, 0, Le16(1)), kIconReservedNotZero, messages::kIconNotValid},
      {"no entries", Le16(0) + Le16(1) + Le16(0), kNoIconImages, messages::kIconNotValid},
      {"directory cut short", good.substr(0, 6 + 10), kTruncated, messages::kStreamReadError},
      {"entry offset past the end", Patched(good, 18, Le32(100000)), kTruncated, messages::kStreamReadError},
      {"entry ends in its header", good.substr(0, 22 + 20), kTruncated, messages::kStreamReadError},
      {"colour rows cut short", good.substr(0, 22 + 40 + 10), kTruncated, messages::kStreamReadError},
      {"mask cut short", good.substr(0, good.size() - 5), kTruncated, messages::kStreamReadError},
      {"bitmap header size 66", Patched(good, 22, Le32(66)), kBadHeaderSize, messages::kIconNotValid},
      {"bits per pixel 65535", Patched(good, 36, Le16(65535)), kBadBitCount, messages::kIconNotValid},
      {"planes 65535", Patched(good, 34, Le16(65535)), kBadPlanes, messages::kIconNotValid},
      {"RLE-compressed bitmap",
       Patched(Icon({{IconBitmap(8, 2, 2, k8BitRows, Mask2x2(0, 0), kPalette)}}), 38, Le32(1)),
       kBadIconImage, messages::kIconNotValid},
      {"top-down bitmap", Patched(good, 30, Le32(static_cast<std::uint32_t>(-4))), kBadIconImage,
       messages::kIconNotValid},
      {"bitmap height 1 leaves no colour rows", Patched(good, 30, Le32(1)), kBadSize, messages::kIconNotValid},
      {"huge bitmap header in a small file", Patched(Patched(good, 26, Le32(65535)), 30, Le32(131070)),
       kTruncated, messages::kStreamReadError},
      {"a bad entry that would not be chosen",
       Icon({{IconBitmap(24, 2, 2, k24BitRows, Mask2x2(0, 0))},
             {Patched(IconBitmap(24, 1, 1, Row("abc"), Row("")), 14, Le16(7))}}),
       kBadBitCount, messages::kIconNotValid},
      {"PNG entry cut before its size", Icon({{png.substr(0, 20)}}), kTruncated, messages::kStreamReadError},
      {"PNG entry with a CRC error", Icon({{badCrcPng}}), PngFault::kCrcMismatch, messages::kPngCrcError},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rejection = Rejection(c.file);
    // Rejection has already recorded the failure, and the optional must not be dereferenced when
    // empty.
    if (!rejection) continue;
    EXPECT_EQ(rejection->first, c.fault);
    EXPECT_EQ(rejection->second, c.message);
  }
}

// Tries each length from 0 to one byte short of the whole file. An exception of a type not caught
// here escapes the body and fails the test, so a cut may end in just the listed faults.
TEST(IcoReaderTest, EveryTruncationOfAValidFileFailsCleanly) {
  // clang-format off
  const std::string files[] = {
      Icon({{IconBitmap(32, 1, 1, Pixels32({0x80FFFFFF}), Row(Bytes({0})))},
            {IconBitmap(4, 3, 3, Row(Bytes({0x12, 0x30})) + Row(Bytes({0x01, 0x20})) + Row(Bytes({0x33, 0x20})),
                        Row(Bytes({0xA0})) + Row(Bytes({0x40})) + Row(Bytes({0x00})), kPalette)}}),
      Icon({{ReadFileBytes(DataDir() / "pngsuite/basn3p01.png")}}),
  };
  // clang-format on
  // A cut file is a short one, never a bad one: the icon reader says so, or
  // the PNG reader for a PNG-coded image that starts before the cut.
  const PngFault pngCutFaults[] = {PngFault::kEndBeforeChunk, PngFault::kEndInsideChunkHeader,
                                   PngFault::kEndInsideChunk};
  for (const auto& file : files) {
    for (std::size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      try {
        // A cut may decode if it loses no more than 3 bytes: the last mask row is 3 pixels wide,
        // so one byte holds its bits and three pad it to four.
        ReadIco(file.substr(0, n));
        // Only the last mask row's padding may be missing.
        EXPECT_GE(n, file.size() - 3);
      } catch (const IcoError& e) {
        EXPECT_EQ(e.Fault(), BitmapFault::kTruncated);
        EXPECT_STREQ(e.what(), messages::kStreamReadError);
      } catch (const PngError& e) {
        // Which of the three faults appears depends on whether the cut falls between chunks, in a
        // chunk header or in its contents; the message is the same for all three.
        EXPECT_NE(std::find(std::begin(pngCutFaults), std::end(pngCutFaults), e.Fault()),
                  std::end(pngCutFaults));
        EXPECT_STREQ(e.what(), messages::kPngUnexpectedEnd);
      }
    }
  }
}

}  // namespace
}  // namespace i2v
