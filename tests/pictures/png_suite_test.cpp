// Every PNG of the test corpora through ReadPng, driven by tests/data/manifest.tsv:
// the valid PngSuite files against their reference pixels, the corrupt ones
// and libpng's damaged files against the reason and message for their fault.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "pictures/messages.h"
#include "pictures/png_fault.h"
#include "pictures/png_reader.h"
#include "png_test_support.h"

namespace i2v {
namespace {

using png_test::DataPath;
using png_test::ReadFile;

// One line of the manifest as the tests use it. The path is relative to the test data directory;
// it also gives the test its name and is the key looked up in Expectations().
struct ManifestRow {
  std::string path;
  int width = 0;
  int height = 0;
  // Taken from the sixth column, which is why PngRows() asks for at least six fields.
  std::string notes;
};

// A width or height column: a whole number, or "-" (0 here) where the file's
// header cannot be read.
int SideField(const std::string& text) {
  if (text == "-") return 0;
  int side = 0;
  // from_chars skips no blanks and stops at the first character that is not a digit. For "32x" it
  // reads 32 but leaves end on the x, so the second check is needed to refuse it; an empty field
  // fails with an error code instead.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("manifest.tsv: not a size: \"" + text + "\"");
  }
  return side;
}

// Both the parameterised suite and the coverage test take their rows from here, so the files that
// are counted are the files that are run.
std::vector<ManifestRow> PngRows() {
  std::istringstream in(ReadFile(DataPath("manifest.tsv")));
  std::vector<ManifestRow> rows;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::istringstream fields(line);
    // getline gives no field after a trailing tab, so a line whose sixth and last column is empty
    // yields five fields and is passed over by the check below.
    for (std::string f; std::getline(fields, f, '\t');) cols.push_back(f);
    if (cols.size() < 6 || cols[1] != "png") continue;
    // rfind with position 0 can match only at the very start, which makes it a prefix test. Rows
    // from other corpora in the manifest are passed over.
    if (cols[0].rfind("pngsuite/", 0) != 0 && cols[0].rfind("png-extra/", 0) != 0) continue;
    rows.push_back({cols[0], SideField(cols[2]), SideField(cols[3]), cols[5]});
  }
  return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ManifestRow. Failure messages then show the path rather than a dump of the object.
void PrintTo(const ManifestRow& row, std::ostream* os) { *os << row.path; }

// Suite files whose name begins with x are the corrupt ones. The 9 is the length of "pngsuite/";
// the prefix is tested first, so substr is never given a position past the end of a shorter path.
bool IsValidSuiteFile(const std::string& path) {
  return path.rfind("pngsuite/", 0) == 0 && path.substr(9, 1) != "x";
}

// The reference pixels, as a raster: binary PPM, maxval 255.
Raster ReadPpm(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // A header field that does not parse stops the extraction and leaves maxval at 0 or another
  // wrong value, so this one check also catches a broken header.
  if (magic != "P6" || maxval != 255) throw std::runtime_error("unexpected PPM " + path);
  // Reading maxval stops right after its last digit. With the header "P6\n32 32\n255\n" tellg() is
  // 12, the newline sits at offset 12 and the pixels begin at 13. Skipping all white space instead
  // could swallow pixel bytes that happen to look like blanks.
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;  // one blank after maxval
  // Starting with a size_t makes the whole product size_t, so a large picture does not overflow
  // int. Bytes beyond the last pixel are accepted.
  if (bytes.size() < start + std::size_t{3} * width * height) throw std::runtime_error("short PPM");
  Raster r(width, height);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start);
  for (int y = 0; y < height; ++y) {
    // PPM stores red, green, blue and PackedColor keeps red in the low byte: the bytes 255, 128, 0
    // become 0x0080FF. Rows follow each other without padding, so p simply runs on from one to the
    // next.
    for (int x = 0; x < width; ++x, p += 3) r.SetPixel(x, y, p[0] | p[1] << 8 | p[2] << 16);
  }
  return r;
}

// The digits come out as BBGGRR, the order of PackedColor: pure red prints as 0000FF.
std::string Hex(PackedColor c) {
  char buf[16];
  // Eight hex digits at most: the buffer always holds them.
  (void)std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c));
  return buf;
}

// What the reader must do with each corrupt or questionable file: reject it
// for the given reason, or (no reason) decode it.
struct Expectation {
  // Empty means that the file must decode; the message is then not looked at.
  std::optional<PngFault> fault;
  std::string message;
};

// The -3 is zlib's Z_DATA_ERROR. The table below copies this string when Expectations() is first
// called, which happens inside a test, after the constants of this file are initialised.
const std::string kDataError = std::string(messages::kPngDecompressPrefix) + "data error (-3)";

// Keys must equal the manifest's paths exactly. Valid suite files have no entry because they are
// compared with reference pixels. The 14 suite entries and 32 libpng entries match the corrupt and
// extra counts at the end of this file, so a new damaged file needs a manifest row, an entry here
// and a higher count there.
const std::map<std::string, Expectation>& Expectations() {
  // clang-format off
  static const std::map<std::string, Expectation> table = {
      // PngSuite's corrupt files.
      {"pngsuite/xs1n0g01.png", {PngFault::kBadSignature, messages::kPngInvalidHeader}},
      {"pngsuite/xs2n0g01.png", {PngFault::kBadSignature, messages::kPngInvalidHeader}},
      {"pngsuite/xs4n0g01.png", {PngFault::kBadSignature, messages::kPngInvalidHeader}},
      {"pngsuite/xs7n0g01.png", {PngFault::kBadSignature, messages::kPngInvalidHeader}},
      {"pngsuite/xcrn0g04.png", {PngFault::kBadSignature, messages::kPngInvalidHeader}},
      {"pngsuite/xlfn0g04.png", {PngFault::kBadSignature, messages::kPngInvalidHeader}},
      {"pngsuite/xhdn0g08.png", {PngFault::kCrcMismatch, messages::kPngCrcError}},
      {"pngsuite/xcsn0g01.png", {PngFault::kCrcMismatch, messages::kPngCrcError}},
      {"pngsuite/xdtn0g01.png", {PngFault::kNoImageData, messages::kPngNoData}},
      {"pngsuite/xc1n0g08.png", {PngFault::kBadColourType, messages::kPngIhdrCorrupted}},
      {"pngsuite/xc9n2c08.png", {PngFault::kBadColourType, messages::kPngIhdrCorrupted}},
      {"pngsuite/xd0n2c08.png", {PngFault::kBadBitDepth, messages::kPngIhdrCorrupted}},
      {"pngsuite/xd3n2c08.png", {PngFault::kBadBitDepth, messages::kPngIhdrCorrupted}},
      {"pngsuite/xd9n2c08.png", {PngFault::kBadBitDepth, messages::kPngIhdrCorrupted}},
      // libpng's damaged files.
      {"png-extra/libpng/crashers/badcrc.png", {PngFault::kCrcMismatch, messages::kPngCrcError}},
      {"png-extra/libpng/crashers/bad_iCCP.png", {PngFault::kCrcMismatch, messages::kPngCrcError}},
      {"png-extra/libpng/crashers/badadler.png", {PngFault::kDecompressFailed, kDataError}},
      {"png-extra/libpng/crashers/empty_ancillary_chunks.png", {std::nullopt, ""}},
      {"png-extra/libpng/crashers/huge_IDAT.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_bKGD_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_cHRM_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_eXIf_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_gAMA_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_hIST_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_iCCP_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_iTXt_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_juNK_unsafe_to_copy.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_juNk_safe_to_copy.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_pCAL_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_pHYs_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_sCAL_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_sPLT_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_sRGB_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_sTER_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_tEXt_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_tIME_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      {"png-extra/libpng/crashers/huge_zTXt_chunk.png", {PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd}},
      // Palette edge cases: each has pixels that name entries its PLTE lacks.
      {"png-extra/libpng/badpal/regression-palette-8.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/small-palette-1.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/small-palette-2.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/small-palette-4.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/small-palette-8.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/test-palette-1.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/test-palette-2.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/test-palette-4.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
      {"png-extra/libpng/badpal/test-palette-8.png", {PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette}},
  };
  // clang-format on
  return table;
}

class PngCorpusTest : public testing::TestWithParam<ManifestRow> {};

// A file takes one of three ways: a valid suite file is compared pixel by pixel, a file without an
// expected fault has only its size checked, and the rest must throw PngError.
TEST_P(PngCorpusTest, DecodesOrRejectsAsExpected) {
  const ManifestRow& row = GetParam();
  const std::string bytes = ReadFile(DataPath(row.path));

  if (IsValidSuiteFile(row.path)) {
    // Drops the 9 characters of "pngsuite/" and the 4 of ".png": "pngsuite/basn0g01.png" has 21
    // characters, so the 8 of "basn0g01" remain.
    const std::string name = row.path.substr(9, row.path.size() - 9 - 4);
    const Raster expected = ReadPpm(DataPath("reference/pngsuite/" + name + ".ppm"));
    const Raster actual = ReadPng(bytes);
    // Both sizes are asserted, not just expected, because the loops below run over the reference's
    // size and would ask a smaller picture for pixels it does not have.
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < expected.Height(); ++y) {
      for (int x = 0; x < expected.Width(); ++x) {
        if (actual.Pixel(x, y) == expected.Pixel(x, y)) continue;
        // Counts each differing pixel but describes only the first, so a wholly wrong picture
        // gives one readable failure instead of thousands.
        if (mismatches++ == 0) {
          std::ostringstream where;
          where << "(" << x << "," << y << ") got " << Hex(actual.Pixel(x, y)) << " want "
                << Hex(expected.Pixel(x, y));
          first = where.str();
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
    return;
  }

  const auto& table = Expectations();
  const auto it = table.find(row.path);
  // Stops here for a file without an entry, since the iterator is dereferenced below. A damaged
  // file added to the manifest therefore fails until its outcome is written down.
  ASSERT_NE(it, table.end()) << "no expectation for " << row.path;
  if (!it->second.fault) {
    // Decodes; the size is the one its header gives.
    const Raster r = ReadPng(bytes);
    EXPECT_EQ(r.Width(), row.width);
    EXPECT_EQ(r.Height(), row.height);
    return;
  }
  try {
    ReadPng(bytes);
    // FAIL() records the failure and returns; it does not end up in the catch below. An exception
    // of another type is not caught here and GoogleTest reports it as a failure.
    FAIL() << "accepted";
  } catch (const PngError& e) {
    // The fault is compared as well as the text because faults share messages: a bad colour type
    // and a bad bit depth both give kPngIhdrCorrupted.
    EXPECT_EQ(e.Fault(), *it->second.fault);
    EXPECT_EQ(std::string(e.what()), it->second.message);
  }
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique.
// "pngsuite/xs1n0g01.png" becomes "pngsuite_xs1n0g01_png"; two paths that differ only in
// punctuation would collide.
std::string RowName(const testing::TestParamInfo<ManifestRow>& info) {
  std::string name = info.param.path;
  for (char& c : name) {
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// PngRows() runs while tests are being registered, so a missing manifest or a bad size column
// stops the run before the first test.
INSTANTIATE_TEST_SUITE_P(Manifest, PngCorpusTest, testing::ValuesIn(PngRows()), RowName);

// The manifest must list the whole corpus: a file dropped from it would
// silently drop out of the table above.
TEST(PngCorpus, ManifestCoversEverySuiteFile) {
  std::size_t valid = 0, corrupt = 0, extra = 0;
  for (const ManifestRow& row : PngRows()) {
    if (IsValidSuiteFile(row.path)) {
      ++valid;
    } else if (row.path.rfind("pngsuite/", 0) == 0) {
      // Valid files were taken by the branch above, so only names beginning with x arrive here.
      // PngRows() lets through just two prefixes, which leaves png-extra for the last branch.
      ++corrupt;
    } else {
      ++extra;
    }
  }
  // Exact counts rather than minimums, so an added file shows up here as well as a lost one.
  EXPECT_EQ(valid, 162u);
  EXPECT_EQ(corrupt, 14u);
  EXPECT_EQ(extra, 32u);
}

}  // namespace
}  // namespace i2v
