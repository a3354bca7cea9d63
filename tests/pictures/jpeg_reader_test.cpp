// The JPEG reader: each coding and colour space against the source picture,
// EXIF orientation, truncated, bad and unsupported files with their exact
// messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/raster.h"
#include "pictures/jpeg_fault.h"
#include "pictures/jpeg_reader.h"
#include "pictures/messages.h"
#include "tests/pictures/photo_test_support.h"

namespace i2v {
namespace {

using photo_test::ChannelDistance;
using photo_test::MostChannelDifferenceInsideBlocks;
using photo_test::Pack;
using photo_test::Photo;
using photo_test::SamePixels;
using photo_test::Source;

// blocks.png: 64 x 32 in 16 x 16 blocks, corners in these colours.
constexpr PackedColor kTopLeft = Pack(220, 30, 30);
// Any two of the four corner colours differ by at least 180 in one channel, far beyond the
// tolerance of 6 used below, so a corner in the wrong place cannot pass as a coding loss.
constexpr PackedColor kTopRight = Pack(30, 200, 40);
constexpr PackedColor kBottomLeft = Pack(30, 60, 220);
constexpr PackedColor kBottomRight = Pack(230, 220, 40);

// Makes the expected picture for the greyscale file from the colour source, with the weights JPEG
// uses for its luma channel.
Raster Grey(const Raster& colour) {
  Raster grey(colour.Width(), colour.Height());
  for (std::int32_t y = 0; y < colour.Height(); ++y) {
    for (std::int32_t x = 0; x < colour.Width(); ++x) {
      const photo_test::Rgb c = photo_test::Channels(colour.Pixel(x, y));
      // The weights are in thousandths and add up to 1000, so white stays 255, and the 500 rounds
      // to the nearest value. The top left colour 220, 30, 30 gives (65780 + 17610 + 3420 + 500) /
      // 1000 = 87.
      const int v = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
      grey.SetPixel(x, y, Pack(v, v, v));
    }
  }
  return grey;
}

// JPEG is lossy, so the pictures are compared within a tolerance, and inside the flat blocks, away
// from the edges where the coding errors gather.
TEST(JpegReader, EachCodingAndColourSpaceComesCloseToTheSource) {
  struct Case {
    const char* file;
    bool grey;
    int tolerance;  // quality 90 or 95 inside flat 16 x 16 blocks
  };
  const Case cases[] = {
      {"blocks_baseline.jpg", false, 6},
      {"blocks_progressive.jpg", false, 6},
      {"blocks_arithmetic.jpg", false, 6},
      {"blocks_restart.jpg", false, 6},
      {"blocks_grey.jpg", true, 3},
      // Inks stored inverted under an Adobe marker, as CMYK and as YCCK:
      // read as plain CMYK every colour would be far off.
      {"blocks_cmyk_adobe.jpg", false, 6},
      {"blocks_cmyk_adobe_ycck.jpg", false, 6},
  };
  const Raster source = Source("blocks.png");
  const Raster grey = Grey(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Raster decoded = ReadJpeg(Photo(c.file));
    const int difference = MostChannelDifferenceInsideBlocks(decoded, c.grey ? grey : source);
    // The lower bound is needed because a negative result would pass the tolerance check below;
    // the message gives the decoded size to help explain it.
    EXPECT_GE(difference, 0) << "size " << decoded.Width() << " x " << decoded.Height();
    EXPECT_LE(difference, c.tolerance);
  }
}

// Losing just the end marker is not truncation: the pixels must equal those of the whole file. The
// fault table holds the other side, where a cut of 20 bytes reaches into the scan data and is
// refused.
TEST(JpegReader, AFileWithoutItsEndMarkerDecodesWhole) {
  for (const char* file : {"blocks_baseline.jpg", "blocks_progressive.jpg", "blocks_grey.jpg"}) {
    SCOPED_TRACE(file);
    const std::string whole = Photo(file);
    // Makes sure that the two bytes removed are the end marker and not scan data, which would turn
    // this into a different test.
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
    EXPECT_TRUE(SamePixels(ReadJpeg(whole.substr(0, whole.size() - 2)), ReadJpeg(whole)));
  }
}

// Entropy-coded data that is wrong but complete: libjpeg warns and goes on,
// and so does the reader.
TEST(JpegReader, CorruptScanDataStillDecodes) {
  const std::string whole = Photo("blocks_baseline.jpg");
  std::string corrupt = whole;
  const std::size_t scan = corrupt.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  // With three components the scan header takes 14 bytes from its marker, so offset 40 lies 26
  // bytes into the entropy-coded data. Zero bytes cannot form a marker, and the length is
  // unchanged, so the data is wrong but not short.
  for (std::size_t i = 0; i < 6; ++i) corrupt[scan + 40 + i] = '\x00';
  const Raster clean = ReadJpeg(whole);
  const Raster decoded = ReadJpeg(corrupt);
  EXPECT_EQ(decoded.Width(), 64);
  EXPECT_EQ(decoded.Height(), 32);
  // Shows that the overwritten bytes affected the picture; if they had not, the test would prove
  // nothing about corrupt data.
  EXPECT_FALSE(SamePixels(decoded, clean));
}

// ---------------------------------------------------------------------------
// EXIF orientation.

std::string BigEndian16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// An APP1 marker after the SOI of `jpeg`.
std::string WithApp1(const std::string& jpeg, const std::string& payload) {
  // The segment length counts its own two bytes but not the marker, hence the + 2: the 44 bytes
  // from Exif are written as 46. Sixteen bits limit the payload to 65533 bytes.
  return jpeg.substr(0, 2) + "\xFF\xE1" + BigEndian16(payload.size() + 2) + payload +
         jpeg.substr(2);
}

// An EXIF block whose IFD0 holds a Make tag, then Orientation (SHORT, count
// 1) with `orientation`, in either byte order.
std::string Exif(bool bigEndian, unsigned orientation) {
  const auto u16 = [&](unsigned v) {
    const std::string little{static_cast<char>(v), static_cast<char>(v >> 8)};
    return bigEndian ? BigEndian16(v) : little;
  };
  // The order of the halves follows the byte order as well as the bytes within them: 8 becomes 08
  // 00 00 00 for II and 00 00 00 08 for MM.
  const auto u32 = [&](std::uint32_t v) {
    return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
  };
  // 42 is the fixed TIFF number, and 8 is the offset of IFD0, counted from the byte order mark and
  // not from the start of the payload; it points just past this 8-byte header.
  std::string tiff = std::string(bigEndian ? "MM" : "II") + u16(42) + u32(8);
  tiff += u16(2);                                                   // entries
  tiff += u16(0x010F) + u16(2) + u32(4) + std::string("Cam\0", 4);  // Make, ASCII, in place
  // A SHORT sits in the first two bytes of the 4-byte value field, whatever the byte order, and
  // the zero after it fills the rest. Writing the value with u32 would move it to the last two
  // bytes in the MM form.
  tiff += u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0);
  tiff += u32(0);  // no next IFD
  // The explicit length keeps the two zero bytes; without it the string would end after the four
  // letters.
  return std::string("Exif\0\0", 6) + tiff;
}

// Checks each orientation in two ways: the corners against colours written out by hand, within the
// coding tolerance, and then each pixel exactly against the plain decode of the same data. An
// error in the mapping below would thus not go unnoticed just because the reader shared it.
TEST(JpegOrientation, EachOrientationTurnsTheStoredPictureUpright) {
  // Which stored corner each displayed corner shows: EXIF orientation 6, for
  // one, is a picture to be turned 90 degrees clockwise, so its bottom left
  // corner comes to the top left.
  struct Case {
    int orientation;
    // True for 5 to 8, which exchange rows and columns, so the 64 x 32 picture comes out 32 x 64.
    bool sidesSwap;
    PackedColor topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {1, false, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
      {2, false, kTopRight, kTopLeft, kBottomRight, kBottomLeft},
      {3, false, kBottomRight, kBottomLeft, kTopRight, kTopLeft},
      {4, false, kBottomLeft, kBottomRight, kTopLeft, kTopRight},
      {5, true, kTopLeft, kBottomLeft, kTopRight, kBottomRight},
      {6, true, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
      {7, true, kBottomRight, kTopRight, kBottomLeft, kTopLeft},
      {8, true, kTopRight, kBottomRight, kTopLeft, kBottomLeft},
  };
  const std::string plainFile = Photo("blocks_baseline.jpg");
  const Raster stored = ReadJpeg(plainFile);
  const std::int32_t w = stored.Width();
  const std::int32_t h = stored.Height();
  for (const bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + " orientation " +
                   std::to_string(c.orientation));
      const Raster upright = ReadJpeg(WithApp1(plainFile, Exif(bigEndian, c.orientation)));
      // Has to be an assertion: the loops below derive stored coordinates from the displayed size,
      // and a wrong size would take them outside the stored picture.
      ASSERT_EQ(upright.Width(), c.sidesSwap ? h : w);
      ASSERT_EQ(upright.Height(), c.sidesSwap ? w : h);
      const std::int32_t right = upright.Width() - 1;
      const std::int32_t bottom = upright.Height() - 1;
      EXPECT_LE(ChannelDistance(upright.Pixel(0, 0), c.topLeft), 6);
      EXPECT_LE(ChannelDistance(upright.Pixel(right, 0), c.topRight), 6);
      EXPECT_LE(ChannelDistance(upright.Pixel(0, bottom), c.bottomLeft), 6);
      EXPECT_LE(ChannelDistance(upright.Pixel(right, bottom), c.bottomRight), 6);
      // Every pixel, not only the corners, is the stored one it stands for.
      for (std::int32_t y = 0; y <= bottom; ++y) {
        for (std::int32_t x = 0; x <= right; ++x) {
          std::int32_t sx = x, sy = y;  // the stored pixel shown at (x, y)
          // clang-format off
          switch (c.orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            // With h = 32, the displayed top left (0, 0) reads the stored (0, 31), the bottom left
            // corner, and the displayed top right (31, 0) reads the stored (0, 0).
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            // The opposite turn to 6: with w = 64, the displayed top left reads the stored (63,
            // 0), the top right corner.
            case 8: sx = w - 1 - y; sy = x; break;
          }
          // clang-format on
          ASSERT_EQ(upright.Pixel(x, y), stored.Pixel(sx, sy)) << x << ", " << y;
        }
      }
    }
  }
}

// A file as a camera and exiftool write it: stored turned, with its IFD0 in
// big-endian order among other tags.
TEST(JpegOrientation, APhoneStylePictureComesOutUpright) {
  const std::string file = Photo("exif_orientation_6.jpg");
  EXPECT_LE(MostChannelDifferenceInsideBlocks(ReadJpeg(file), Source("blocks.png")), 6);
}

TEST(JpegOrientation, ABrokenOrMissingExifBlockMeansAsStored) {
  // Orientation 6 is the base because it swaps the sides: if a damaged block were still obeyed,
  // the picture would change its size and not just its pixels.
  const std::string good = Exif(false, 6);
  const auto patched = [&](std::size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Offsets in `good`: "Exif\0\0" 0-5, TIFF header 6-13, entry count 14,
  // Make entry 16, Orientation entry 28 (type 30, count 32, value 36).
  struct Case {
    const char* name;
    std::string app1;
    int orientation;
  };
  // Offset 0x25 is 37, the last of the 38 bytes counted from the TIFF header, so the 2-byte entry
  // count does not fit. The entry count of 9 comes with the Orientation tag changed to 0x0113, so
  // a search runs off the end without a match. The block of 37 bytes keeps one byte of the value
  // at 36. The bytes 06 01 make 262, which must not be read as 6 from the low byte alone.
  const Case cases[] = {
      {"well formed, little-endian", good, 6},
      {"well formed, big-endian", Exif(true, 3), 3},
      {"not EXIF", "http://ns.adobe.com/xap/1.0/", 1},
      {"identifier only", std::string("Exif\0\0", 6), 1},
      {"unknown byte order", patched(6, "IM"), 1},
      {"not 42", patched(8, "\x2B"), 1},
      {"IFD past the end", patched(10, std::string("\xF0\xFF\x00\x00", 4)), 1},
      {"IFD offset at the last byte", patched(10, std::string("\x25\x00\x00\x00", 4)), 1},
      {"more entries than the block holds, none Orientation",
       patched(14, "\x09").replace(28, 1, "\x13"), 1},
      {"block ends inside the value", good.substr(0, 37), 1},
      {"type LONG", patched(30, "\x04"), 1},
      {"count 2", patched(32, "\x02"), 1},
      {"value 0", patched(36, std::string("\x00", 1)), 1},
      {"value 9", patched(36, "\x09"), 1},
      {"value 8", patched(36, "\x08"), 8},
      {"value with a high byte", patched(36, "\x06\x01"), 1},
      {"empty", "", 1},
  };
  const std::string plainFile = Photo("blocks_baseline.jpg");
  const Raster plain = ReadJpeg(plainFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExifOrientation(c.app1), c.orientation);
    // Beyond the return value, a block that cannot be used must not make the file fail or alter
    // its pixels.
    if (c.orientation == 1) {
      EXPECT_TRUE(SamePixels(ReadJpeg(WithApp1(plainFile, c.app1)), plain));
    }
  }
}

TEST(JpegOrientation, OnlyTheFirstExifBlockCounts) {
  // WithApp1 inserts directly after the start marker, so the outer call with orientation 6 ends up
  // in front. It swaps 64 x 32 to a width of 32; had the block with orientation 3 counted, the
  // width would be 64.
  const std::string file =
      WithApp1(WithApp1(Photo("blocks_baseline.jpg"), Exif(false, 3)), Exif(true, 6));
  // The block inserted last comes first in the file.
  EXPECT_EQ(ReadJpeg(file).Width(), 32);
}

// ---------------------------------------------------------------------------
// Faults.

struct FaultCase {
  const char* name;
  const char* source;
  // Makes the bad file from the bytes of `source`. Empty when the fixture is bad as it stands, and
  // then the check that the source decodes is skipped.
  std::function<std::string(std::string)> patch;
  JpegFault fault;
  const char* message;
};

// The first occurrence of a marker.
std::size_t Marker(const std::string& file, unsigned char code) {
  // A plain byte search that does not follow the segment lengths, so it relies on the fixture not
  // having the same two bytes earlier. It throws when nothing is found, which fails the test
  // instead of letting npos enter the offset arithmetic of the patches.
  const std::size_t at = file.find(std::string{'\xFF', static_cast<char>(code)});
  if (at == std::string::npos) throw std::runtime_error("no marker");
  return at;
}

// A size beyond the end returns the file whole, so a cut has to be shorter than the fixture to
// have an effect.
std::string Cut(const std::string& file, std::size_t size) { return file.substr(0, size); }

// Built once, on the first call, and shared by the parameterised test and by the check that each
// message has a case.
const std::vector<FaultCase>& FaultCases() {
  // clang-format off
  static const std::vector<FaultCase> cases = {
      {"Empty", "blocks_baseline.jpg", [](const std::string&) { return std::string(); },
       JpegFault::kNoStartOfImage, messages::kJpegNotValid},
      {"APngFile", "blocks_baseline.jpg",
       [](const std::string&) { return Photo("blocks.png"); },
       JpegFault::kNoStartOfImage, messages::kJpegNotValid},
      {"SoiOnly", "blocks_baseline.jpg", [](const std::string& f) { return Cut(f, 2); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"CutInQuantisationTable", "blocks_baseline.jpg",
       [](const std::string& f) { return Cut(f, Marker(f, 0xDB) + 30); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"CutBeforeTheScan", "blocks_baseline.jpg",
       [](const std::string& f) { return Cut(f, Marker(f, 0xDA)); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"CutInTheScan", "blocks_baseline.jpg",
       [](const std::string& f) { return Cut(f, (Marker(f, 0xDA) + f.size()) / 2); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"CutInTheLastRowOfBlocks", "blocks_baseline.jpg",
       [](const std::string& f) { return Cut(f, f.size() - 20); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"ProgressiveCutInTheFirstScan", "blocks_progressive.jpg",
       [](const std::string& f) { return Cut(f, Marker(f, 0xDA) + 20); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"ProgressiveCutInALaterScan", "blocks_progressive.jpg",
       [](const std::string& f) { return Cut(f, f.size() - 30); },
       JpegFault::kTruncated, messages::kJpegTruncated},
      {"ZeroWidth", "blocks_baseline.jpg",
       [](std::string f) {
         // The frame header holds the marker (2 bytes), length (2), precision (1) and height (2)
         // before the width, which puts the width at offset 7.
         f.replace(Marker(f, 0xC0) + 7, 2, std::string(2, '\0'));
         return f;
       },
       JpegFault::kBadData, messages::kJpegNotValid},
      {"ScanNamesAnUnknownComponent", "blocks_baseline.jpg",
       [](std::string f) {
         f[Marker(f, 0xDA) + 5] = 9;  // the first component selector
         return f;
       },
       JpegFault::kBadData, messages::kJpegNotValid},
      {"ScanWithoutFrame", "blocks_baseline.jpg",
       [](std::string f) {
         // An APP15 segment has a length field in the same place, so the reader can step over the
         // former frame header and meets the scan with no frame defined.
         f[Marker(f, 0xC0) + 1] = '\xEF';  // the SOF becomes an APP15 marker
         return f;
       },
       JpegFault::kBadData, messages::kJpegNotValid},
      {"OneHundredAndTwentyScans", "blocks_progressive.jpg",
       [](const std::string& f) {
         // The last scan, with the tables before it, over and over: libjpeg
         // only warns of a bogus progression.
         const std::size_t last = f.rfind("\xFF\xDA");
         // Searching backwards from the last scan finds the Huffman table in front of it. The
         // copied piece runs from there up to the end marker, so each repeat brings the table it
         // needs.
         const std::size_t tables = f.rfind("\xFF\xC4", last);
         const std::string scan = f.substr(tables, f.size() - 2 - tables);
         std::string out = f.substr(0, f.size() - 2);
         // The copies go before the end marker, which is taken off first and put back afterwards;
         // otherwise the file would end before the added scans.
         for (int i = 0; i < 120; ++i) out += scan;
         return out + "\xFF\xD9";
       },
       JpegFault::kTooManyScans, messages::kJpegNotValid},
      {"TwelveBitSamples", "twelve_bit_samples.jpg", nullptr, JpegFault::kTwelveBitSamples,
       messages::kJpegTwelveBit},
      {"Lossless", "blocks_baseline.jpg",
       [](std::string f) {
         // 0xC3 marks a lossless frame and 0xC5 below a differential, hierarchical one. The rest
         // of the header is untouched, so the coding process alone is the reason for refusal.
         f[Marker(f, 0xC0) + 1] = '\xC3';
         return f;
       },
       JpegFault::kUnsupportedProcess, messages::kJpegUnsupported},
      {"Hierarchical", "blocks_baseline.jpg",
       [](std::string f) {
         f[Marker(f, 0xC0) + 1] = '\xC5';
         return f;
       },
       JpegFault::kUnsupportedProcess, messages::kJpegUnsupported},
      {"TwoComponents", "blocks_baseline.jpg",
       [](std::string f) {
         // Frame and scan cut from three components to the first two.
         const std::size_t sof = Marker(f, 0xC0);
         // A frame header is 8 + 3n bytes long, so it goes from 17 to 14, and its third component
         // starts at offset 16. A scan header is 6 + 2n, so it goes from 12 to 10, with the third
         // selector at offset 9. Lengths, counts and bytes have to change together, or the file
         // would be refused as malformed. The scan is looked up after the first erase, which moves
         // it.
         f[sof + 3] = 14;
         f[sof + 9] = 2;
         f.erase(sof + 16, 3);
         const std::size_t sos = Marker(f, 0xDA);
         f[sos + 3] = 10;
         f[sos + 4] = 2;
         f.erase(sos + 9, 2);
         return f;
       },
       JpegFault::kUnsupportedColours, messages::kJpegUnsupported},
  };
  // clang-format on
  return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in its reports
// instead of a dump of the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class JpegFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(JpegFaultTest, RejectsWithItsMessage) {
  const FaultCase& c = GetParam();
  const std::string source = Photo(c.source);
  std::string bytes = source;
  if (c.patch) {
    // The unpatched file decodes, so the fault is the patch's alone.
    ASSERT_NO_THROW(ReadJpeg(source));
    bytes = c.patch(source);
  }
  try {
    ReadJpeg(bytes);
    // FAIL returns from the test at once. An exception other than JpegError is not caught here and
    // fails the test as well.
    FAIL() << "accepted";
  } catch (const JpegError& e) {
    EXPECT_EQ(e.Fault(), c.fault);
    EXPECT_STREQ(e.what(), c.message);
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores; this is why the names in the table have no spaces.
INSTANTIATE_TEST_SUITE_P(Patched, JpegFaultTest, testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards the table itself: removing the last case for one of these messages fails here. A new
// message has to be added to this list by hand to be covered.
TEST(JpegFaults, EveryMessageOfTheTableHasAFixture) {
  for (const char* message : {messages::kJpegNotValid, messages::kJpegTruncated,
                              messages::kJpegTwelveBit, messages::kJpegUnsupported}) {
    bool shown = false;
    // Wrapped in std::string so that the text is compared and not the two pointers.
    for (const FaultCase& c : FaultCases()) shown = shown || std::string(c.message) == message;
    EXPECT_TRUE(shown) << message;
  }
}

TEST(JpegFaults, AHugeFrameIsRefusedBeforeDecoding) {
  std::string f = Photo("blocks_baseline.jpg");
  const std::size_t sof = Marker(f, 0xC0);
  // Height and width are adjacent at offset 5, so one 4-byte patch sets both. The scan still holds
  // data for 64 x 32, but 60000 x 60000 is 3.6 billion pixels, and the error expected is the one
  // for size, not for missing data.
  f.replace(sof + 5, 4, BigEndian16(60000) + BigEndian16(60000));
  try {
    ReadJpeg(f);
    FAIL() << "accepted";
  } catch (const PictureTooLargeError& e) {
    EXPECT_EQ(e.Width(), 60000u);
    EXPECT_EQ(e.Height(), 60000u);
  }
}

}  // namespace
}  // namespace i2v
