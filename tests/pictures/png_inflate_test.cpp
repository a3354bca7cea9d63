// ISA-L against zlib: ReadPng's fast road (ISA-L where it reads a stream as
// zlib does) and its zlib-only road must give the same pixels or the same
// fault and message on every file: PngSuite, libpng's damaged files, the fuzz
// corpus, and hand-made deflate streams on which ISA-L alone would decide
// differently from zlib.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/raster.h"
#include "pictures/deflate_check.h"
#include "pictures/messages.h"
#include "pictures/png_fault.h"
#include "pictures/png_inflate.h"
#include "pictures/png_reader_testing.h"
#include "png_test_support.h"
#include "tests/support/guarded_span.h"

namespace i2v {
namespace {

using png_test::PngFile;

// What one road made of a file: its pixels, or its fault and message.
struct Outcome {
  std::optional<Raster> raster;
  std::optional<PngFault> fault;
  std::string message;
  Inflater inflatedBy = Inflater::kZlib;
};

// The outcome of `decode`, which fills in the pixels and the inflater.
Outcome Capture(const std::function<void(Outcome&)>& decode) {
  Outcome o;
  try {
    decode(o);
  } catch (const PngError& e) {
    o.fault = e.Fault();
    o.message = e.what();
  } catch (const PictureError& e) {
    o.message = e.what();
  }
  return o;
}

Outcome Decode(const std::string& bytes, PngInflateRoad road) {
  return Capture(
      [&](Outcome& o) { o.raster.emplace(ReadPng(bytes, PictureLimits{}, road, &o.inflatedBy)); });
}

// Gathers the bands ReadPngRows hands over into one raster, checking the
// order it promises: Begin once before any band, bands from the top in
// order (a decode that starts over starts at row 0 again), every band but
// the last a multiple of the height asked for.
class BandCollector final : public RowBands {
 public:
  explicit BandCollector(std::int32_t bandHeight) : bandHeight_(bandHeight) {}

  std::int32_t Begin(std::int32_t width, std::int32_t height) override {
    EXPECT_EQ(begun_++, 0);
    raster_ = Raster(width, height);
    return bandHeight_;
  }

  void Take(std::int32_t top, std::int32_t count, const Raster& rows) override {
    EXPECT_EQ(begun_, 1);
    if (top == 0 && next_ > 0) {
      ++restarts_;
    } else {
      EXPECT_EQ(top, next_);
    }
    EXPECT_GT(count, 0);
    EXPECT_LE(std::int64_t{top} + count, raster_.Height());
    EXPECT_EQ(rows.Width(), raster_.Width());
    EXPECT_LE(count, rows.Height());
    if (top + count < raster_.Height()) {
      EXPECT_EQ(count % bandHeight_, 0);
    }
    for (std::int32_t y = 0; y < count && top + y < raster_.Height(); ++y) {
      std::copy(rows.Row(y), rows.Row(y) + rows.Width(), raster_.Row(top + y));
    }
    next_ = top + count;
  }

  // The picture, once the last band came.
  std::optional<Raster> Picture() {
    EXPECT_EQ(next_, raster_.Height());
    return std::move(raster_);
  }
  int Restarts() const { return restarts_; }

 private:
  std::int32_t bandHeight_;
  int begun_ = 0;
  std::int32_t next_ = 0;
  int restarts_ = 0;
  Raster raster_;
};

// The same road handing its rows over in bands of `bandHeight`.
Outcome DecodeInBands(const std::string& bytes, PngInflateRoad road, std::int32_t bandHeight) {
  return Capture([&](Outcome& o) {
    BandCollector bands(bandHeight);
    ReadPngRows(bytes, PictureLimits{}, bands, road, &o.inflatedBy);
    o.raster = bands.Picture();
  });
}

bool SamePixels(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    }
  }
  return true;
}

// Every road agrees with zlib alone on `bytes`; returns the outcomes of the
// ISA-L roads, on one thread and on two.
std::vector<Outcome> ExpectSameOutcome(const std::string& bytes) {
  const Outcome zlib = Decode(bytes, PngInflateRoad::kZlibOnly);
  EXPECT_EQ(zlib.inflatedBy, Inflater::kZlib);
  std::vector<Outcome> isal;
  const struct {
    PngInflateRoad road;
    const char* name;
  } roads[] = {{PngInflateRoad::kFastestOneThread, "ISA-L, one thread"},
               {PngInflateRoad::kFastestTwoThreads, "ISA-L, two threads"},
               {PngInflateRoad::kZlibTwoThreads, "zlib, two threads"},
               {PngInflateRoad::kFastest, "the product's road"}};
  for (const auto& [road, name] : roads) {
    SCOPED_TRACE(name);
    Outcome o = Decode(bytes, road);
    EXPECT_EQ(o.raster.has_value(), zlib.raster.has_value());
    EXPECT_EQ(o.fault, zlib.fault);
    EXPECT_EQ(o.message, zlib.message);
    if (o.raster && zlib.raster) {
      EXPECT_TRUE(SamePixels(*o.raster, *zlib.raster));
    }
    // The rows in bands: one row at a time, and 7 rows, which leaves a
    // short last band in most pictures.
    for (const std::int32_t bandHeight : {1, 7}) {
      SCOPED_TRACE(testing::Message() << "in bands of " << bandHeight);
      const Outcome banded = DecodeInBands(bytes, road, bandHeight);
      EXPECT_EQ(banded.raster.has_value(), zlib.raster.has_value());
      EXPECT_EQ(banded.fault, zlib.fault);
      EXPECT_EQ(banded.message, zlib.message);
      EXPECT_EQ(banded.inflatedBy, o.inflatedBy);
      if (banded.raster && zlib.raster) {
        EXPECT_TRUE(SamePixels(*banded.raster, *zlib.raster));
      }
    }
    if (road == PngInflateRoad::kZlibTwoThreads) {
      EXPECT_EQ(o.inflatedBy, Inflater::kZlib);
    }
    if (road == PngInflateRoad::kFastestOneThread || road == PngInflateRoad::kFastestTwoThreads) {
      isal.push_back(std::move(o));
    }
  }
  return isal;
}

std::vector<std::filesystem::path> PngFilesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".png")
      files.push_back(entry.path());
  }
  return files;
}

struct CorpusCase {
  const char* name;
  std::string folder;
  bool hasGoodPictures;  // some of its files decode with plain zlib headers
};

class InflaterCorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(InflaterCorpusTest, BothRoadsAgreeOnEveryFile) {
  const auto files = PngFilesUnder(GetParam().folder);
  ASSERT_FALSE(files.empty());
  std::size_t byIsal = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::string bytes = png_test::ReadFile(file.string());
    const std::vector<Outcome> fast = ExpectSameOutcome(bytes);
    byIsal += fast.front().raster && fast.front().inflatedBy == Inflater::kIsal;
  }
  // Where a corpus holds good pictures, ISA-L decodes them: the fast road is taken.
  if (GetParam().hasGoodPictures) {
    EXPECT_GT(byIsal, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpora, InflaterCorpusTest,
    testing::Values(CorpusCase{"PngSuite", png_test::DataPath("pngsuite"), true},
                    CorpusCase{"LibpngDamagedFiles", png_test::DataPath("png-extra"), false},
                    CorpusCase{"FuzzCorpus", I2V_PNG_FUZZ_CORPUS_DIR, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every valid PngSuite file whose zlib header any inflater reads alike is
// decoded by ISA-L: a check that refused good streams would pass the test
// above while leaving the fast road unused.
TEST(InflaterCorpus, IsalDecodesEveryPlainValidSuiteFile) {
  for (const auto& file : PngFilesUnder(png_test::DataPath("pngsuite"))) {
    const std::string name = file.filename().string();
    if (name[0] == 'x') continue;  // PngSuite's corrupt files
    SCOPED_TRACE(name);
    const std::string data = PngFile::Parse(png_test::ReadFile(file.string())).ImageData();
    ASSERT_GE(data.size(), 2u);
    const bool plain =
        IsPlainZlibHeader(static_cast<unsigned char>(data[0]), static_cast<unsigned char>(data[1]));
    const Outcome fast =
        Decode(png_test::ReadFile(file.string()), PngInflateRoad::kFastestOneThread);
    ASSERT_TRUE(fast.raster.has_value()) << fast.message;
    EXPECT_EQ(fast.inflatedBy, plain ? Inflater::kIsal : Inflater::kZlib);
  }
}

// ---------------------------------------------------------------------------
// Hand-made streams. The picture is one row of 400 grey 8-bit pixels: 401
// filtered bytes, filter type 0 first.

std::string RowBytes() {
  std::string row(1, '\0');
  for (int i = 0; i < 400; ++i) row += static_cast<char>('A' + i % 9);
  return row;
}

// Deflate's bit order: values from the lowest bit, Huffman codes from the highest.
class BitWriter {
 public:
  void Put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit(value >> i & 1);
  }
  void PutCode(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit(code >> i & 1);
  }
  void AlignToByte() {
    while (count_ % 8 != 0) PutBit(0);
  }
  std::string Bytes() const { return bytes_; }

 private:
  void PutBit(unsigned bit) {
    if (count_ % 8 == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | bit << (count_ % 8));
    ++count_;
  }
  std::string bytes_;
  int count_ = 0;
};

// Canonical codes for `lengths`, as deflate assigns them.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  std::vector<int> count(16, 0);
  for (int l : lengths) count[l] += l != 0;
  std::vector<std::uint32_t> next(16, 0);
  std::uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A final dynamic block holding `text` as literals, its literal/length code
// given by `literalLengths` (at least 257 entries), no distance codes. The
// code-length code gives lengths 0-15 four bits each, a complete code.
std::string DynamicBlock(const std::string& text, const std::vector<int>& literalLengths,
                         int declaredLiteralCount = 0) {
  BitWriter w;
  w.Put(1, 1);  // final
  w.Put(2, 2);  // dynamic
  const int literalCount =
      declaredLiteralCount != 0 ? declaredLiteralCount : static_cast<int>(literalLengths.size());
  w.Put(static_cast<std::uint32_t>(literalCount - 257), 5);
  w.Put(0, 5);   // one distance code
  w.Put(15, 4);  // all 19 code-length code lengths follow
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int symbol : order) w.Put(symbol < 16 ? 4 : 0, 3);
  for (int i = 0; i < literalCount; ++i) {
    const int length = i < static_cast<int>(literalLengths.size()) ? literalLengths[i] : 0;
    w.PutCode(static_cast<std::uint32_t>(length), 4);  // code-length code: symbol n is code n
  }
  w.PutCode(0, 4);  // the distance code's length: 0
  const std::vector<std::uint32_t> codes = CanonicalCodes(literalLengths);
  for (unsigned char c : text) w.PutCode(codes[c], literalLengths[c]);
  w.PutCode(codes[256], literalLengths[256]);
  return w.Bytes();
}

// Literal lengths for the row's 10 byte values and end-of-block, 4 bits each
// (11 of 16 patterns: an incomplete code), plus `extra` more symbols.
std::vector<int> RowLiteralLengths(int extra) {
  std::vector<int> lengths(257, 0);
  lengths[0] = 4;
  for (int c = 'A'; c < 'A' + 9; ++c) lengths[c] = 4;
  lengths[256] = 4;
  for (int s = 1; s <= extra; ++s) lengths[s] = 4;
  return lengths;
}

// Fixed-code block pieces: a stored block of the first `n` bytes, then a
// final fixed block with a match of length 3 at `distance` (distance 257-384).
std::string StoredThenMatch(const std::string& text, std::size_t n, int distance) {
  BitWriter w;
  w.Put(0, 1);
  w.Put(0, 2);
  w.AlignToByte();
  w.Put(static_cast<std::uint32_t>(n), 16);
  w.Put(static_cast<std::uint32_t>(n) ^ 0xFFFF, 16);
  for (std::size_t i = 0; i < n; ++i) w.Put(static_cast<unsigned char>(text[i]), 8);
  w.Put(1, 1);
  w.Put(1, 2);
  w.PutCode(1, 7);   // length symbol 257: length 3
  w.PutCode(16, 5);  // distance symbol 16: 257-384, 7 extra bits
  w.Put(static_cast<std::uint32_t>(distance - 257), 7);
  w.PutCode(0, 7);  // end of block
  return w.Bytes();
}

// What StoredThenMatch inflates to.
std::string MatchText(const std::string& text, std::size_t n, int distance) {
  std::string out = text.substr(0, n);
  for (int i = 0; i < 3; ++i) out += out[out.size() - static_cast<std::size_t>(distance)];
  return out;
}

std::string Adler(const std::string& text) {
  const auto a = static_cast<std::uint32_t>(
      adler32(1, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  std::string out;
  png_test::PutBigEndian32(out, a);
  return out;
}

std::string Wrap(const std::string& deflate, const std::string& text,
                 const std::string& header = "\x78\x01") {
  return header + deflate + Adler(text);
}

std::string PngOf(const std::string& imageData) {
  PngFile f;
  f.chunks.push_back({"IHDR", png_test::HeaderData(400, 1, 8, 0)});
  f.chunks.push_back({"IDAT", imageData});
  f.chunks.push_back({"IEND", ""});
  return f.Bytes();
}

std::string DataErrorMessage() {
  return std::string(messages::kPngDecompressPrefix) + "data error (-3)";
}

struct StreamCase {
  const char* name;
  std::function<std::string()> imageData;
  DeflateCheck::Verdict check;
  bool decodes;         // zlib's verdict
  Inflater inflatedBy;  // the road that gave the pixels
};

std::vector<StreamCase> StreamCases() {
  const std::string row = RowBytes();
  // The whole row in one stored block.
  const auto stored = [row](bool final) {
    BitWriter w;
    w.Put(final ? 1 : 0, 1);
    w.Put(0, 2);
    w.AlignToByte();
    w.Put(static_cast<std::uint32_t>(row.size()), 16);
    w.Put(static_cast<std::uint32_t>(row.size()) ^ 0xFFFF, 16);
    for (unsigned char c : row) w.Put(c, 8);
    return w.Bytes();
  };
  // The window declared by CMF 0x08 is 256 bytes; a second header with the
  // check bits right for it: 0x08 0x1D (0x081D = 2077 = 67 * 31).
  const std::string smallWindow("\x08\x1D", 2);
  // clang-format off
  return {
      {"CompleteDynamicCode",
       [row] { return Wrap(DynamicBlock(row, RowLiteralLengths(5)), row); },
       DeflateCheck::Verdict::kZlibAccepts, true, Inflater::kIsal},
      // ISA-L decodes this one; zlib refuses its code, whose unassigned
      // patterns the data never uses.
      {"IncompleteLiteralCode",
       [row] { return Wrap(DynamicBlock(row, RowLiteralLengths(0)), row); },
       DeflateCheck::Verdict::kZlibMightReject, false, Inflater::kZlib},
      {"TooManyLiteralCodes",
       [row] { return Wrap(DynamicBlock(row, RowLiteralLengths(5), 287), row); },
       DeflateCheck::Verdict::kZlibMightReject, false, Inflater::kZlib},
      {"MatchWithinTheWindow",
       [row] {
         return Wrap(StoredThenMatch(row, row.size() - 3, 300), MatchText(row, row.size() - 3, 300));
       },
       DeflateCheck::Verdict::kZlibAccepts, true, Inflater::kIsal},
      // The same stream under a header declaring a 256-byte window. zlib
      // reaches back through its own 32 KiB window whatever the header says,
      // and decodes it; such headers are left to zlib all the same.
      {"MatchBeyondDeclaredWindow",
       [row, smallWindow] {
         return Wrap(StoredThenMatch(row, row.size() - 3, 300), MatchText(row, row.size() - 3, 300),
                     smallWindow);
       },
       DeflateCheck::Verdict::kZlibMightReject, true, Inflater::kZlib},
      {"MatchBeforeTheFirstByte",
       [row] { return Wrap(StoredThenMatch(row, 200, 300), row.substr(0, 203)); },
       DeflateCheck::Verdict::kZlibMightReject, false, Inflater::kZlib},
      {"FixedCodeSymbol286",
       [row] {
         BitWriter w;
         w.Put(1, 1);
         w.Put(1, 2);
         w.PutCode(0xC6, 8);  // symbol 286: 280-287 are the 8-bit codes 0xC0-0xC7
         return Wrap(w.Bytes(), row);
       },
       DeflateCheck::Verdict::kZlibMightReject, false, Inflater::kZlib},
      {"StoredLengthsDisagree",
       [row, stored] {
         std::string block = stored(true);
         block[3] ^= 1;  // a bit of the length's complement
         return Wrap(block, row);
       },
       DeflateCheck::Verdict::kZlibMightReject, false, Inflater::kZlib},
      // zlib accepts a stream that ends after the last row without its
      // Adler-32; ISA-L does not see it end, so zlib decodes it.
      {"StreamWithoutChecksum",
       [stored] { return std::string("\x78\x01", 2) + stored(true); },
       DeflateCheck::Verdict::kZlibAccepts, true, Inflater::kZlib},
      {"BytesAfterTheStream",
       [row, stored] { return Wrap(stored(true), row) + "trailing"; },
       DeflateCheck::Verdict::kZlibAccepts, true, Inflater::kIsal},
      // zlib also accepts one whose last block is not marked final.
      {"NoFinalBlock",
       [stored] { return std::string("\x78\x01", 2) + stored(false); },
       DeflateCheck::Verdict::kZlibMightReject, true, Inflater::kZlib},
  };
  // clang-format on
}

class InflaterStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(InflaterStreamTest, ZlibDecidesWhereIsalWouldDiffer) {
  const StreamCase& c = GetParam();
  const std::string data = c.imageData();
  EXPECT_EQ(DeflateCheck({data}).Run(), c.check);
  for (const Outcome& fast : ExpectSameOutcome(PngOf(data))) {
    EXPECT_EQ(fast.raster.has_value(), c.decodes) << fast.message;
    if (fast.raster) {
      EXPECT_EQ(fast.inflatedBy, c.inflatedBy);
    } else {
      EXPECT_EQ(fast.fault, PngFault::kDecompressFailed);
      EXPECT_EQ(fast.message, DataErrorMessage());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HandMade, InflaterStreamTest, testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A picture large enough for the second thread: 600 x 600 RGB, every filter
// type, noise that deflate cannot squeeze away, split into 8 KiB IDAT chunks
// as libpng writes them. Faults are put in late rows, so that the threads
// have work in flight when they meet them.

constexpr int kSide = 600;
constexpr std::size_t kRowLength = 1 + 3 * kSide;

std::string LargeFilteredRows() {
  std::string rows;
  std::uint32_t seed = 7;
  for (int y = 0; y < kSide; ++y) {
    rows += static_cast<char>(y % 5);
    for (int x = 0; x < 3 * kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      rows += static_cast<char>((x + y) / 7 + (seed >> 29));
    }
  }
  return rows;
}

std::string LargePng(const std::string& imageData) {
  PngFile f;
  f.chunks.push_back({"IHDR", png_test::HeaderData(kSide, kSide, 8, 2)});
  for (std::size_t at = 0; at < imageData.size(); at += 8192) {
    f.chunks.push_back({"IDAT", imageData.substr(at, 8192)});
  }
  f.chunks.push_back({"IEND", ""});
  return f.Bytes();
}

struct LargeCase {
  const char* name;
  std::function<std::string(std::string rows)> imageData;  // from the filtered rows
  bool decodes;
  std::optional<PngFault> fault;  // when it is known in advance
};

std::vector<LargeCase> LargeCases() {
  return {
      {"Decodes", [](const std::string& rows) { return png_test::Deflate(rows); }, true,
       std::nullopt},
      {"FilterType7InRow590",
       [](std::string rows) {
         rows[590 * kRowLength] = 7;
         return png_test::Deflate(rows);
       },
       false, PngFault::kBadRowFilter},
      {"StreamEndsInRow500",
       [](const std::string& rows) {
         return png_test::Deflate(rows.substr(0, 500 * kRowLength + 3));
       },
       false, PngFault::kImageDataEndsEarly},
      {"DataCutShortInRow400",
       [](const std::string& rows) {
         const std::string data = png_test::Deflate(rows);
         return data.substr(0, data.size() * 2 / 3);
       },
       false, PngFault::kImageDataEndsEarly},
      {"ChecksumWrong",
       [](const std::string& rows) {
         std::string data = png_test::Deflate(rows);
         data.back() ^= 1;
         return data;
       },
       false, PngFault::kDecompressFailed},
      {"CorruptBlockInTheMiddle",
       [](const std::string& rows) {
         std::string data = png_test::Deflate(rows);
         for (std::size_t i = data.size() / 2; i < data.size() / 2 + 64; ++i) data[i] = '\xFF';
         return data;
       },
       false, std::nullopt},
  };
}

class InflaterLargeTest : public testing::TestWithParam<LargeCase> {};

TEST_P(InflaterLargeTest, EveryRoadGivesZlibsOutcome) {
  const LargeCase& c = GetParam();
  // A good picture is decoded by ISA-L on either of its roads: a road that
  // fell back to zlib would agree on the pixels and hide that it never ran.
  for (const Outcome& fast : ExpectSameOutcome(LargePng(c.imageData(LargeFilteredRows())))) {
    EXPECT_EQ(fast.raster.has_value(), c.decodes) << fast.message;
    if (c.fault) {
      EXPECT_EQ(fast.fault, c.fault) << fast.message;
    }
    if (c.decodes) {
      EXPECT_EQ(fast.inflatedBy, Inflater::kIsal);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TwoThreads, InflaterLargeTest, testing::ValuesIn(LargeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of the Average filter are unfiltered four at a time on the second
// thread where the pixel is 3 or 4 bytes: runs of every length from 1 to 9
// between rows of other filters, at every width from one pixel, across the
// blocks handed between the threads; and a bad filter type inside a run.
TEST(InflaterLarge, RunsOfAverageRowsGiveZlibsPixels) {
  struct Format {
    const char* name;
    int depth, colourType, bytesPerPixel;
  };
  const Format formats[] = {{"RGB 8", 8, 2, 3},
                            {"RGBA 8", 8, 6, 4},
                            {"grey and alpha 16", 16, 4, 4},
                            {"RGB 16", 16, 2, 6}};
  for (const Format& format : formats) {
    for (const std::uint32_t width : {1u, 2u, 3u, 5u, 97u, 600u}) {
      for (const bool badFilter : {false, true}) {
        SCOPED_TRACE(testing::Message() << format.name << ", " << width << " wide"
                                        << (badFilter ? ", a bad filter type" : ""));
        const std::size_t rowLength = 1 + std::size_t{width} * format.bytesPerPixel;
        const std::uint32_t height = 220;  // 600 x 3 bytes: 72 rows to a block
        std::string rows;
        std::uint32_t seed = width;
        int run = 1, inRun = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
          // Average rows in runs of 1, 2, ... 9, each run after one Paeth or Sub row.
          char filter = 3;
          if (inRun == run) {
            filter = static_cast<char>(y % 2 == 0 ? 4 : 1);
            inRun = 0;
            run = run % 9 + 1;
          } else {
            ++inRun;
          }
          if (badFilter && y == 150) filter = 7;
          rows += filter;
          for (std::size_t i = 1; i < rowLength; ++i) {
            seed = seed * 1664525u + 1013904223u;
            rows += static_cast<char>(seed >> 24);
          }
        }
        PngFile f;
        f.chunks.push_back(
            {"IHDR", png_test::HeaderData(width, height, format.depth, format.colourType)});
        f.chunks.push_back({"IDAT", png_test::Deflate(rows)});
        f.chunks.push_back({"IEND", ""});
        for (const Outcome& fast : ExpectSameOutcome(f.Bytes())) {
          EXPECT_EQ(fast.raster.has_value(), !badFilter) << fast.message;
          if (badFilter) {
            EXPECT_EQ(fast.fault, PngFault::kBadRowFilter);
          }
        }
      }
    }
  }
}

// What the bands throw comes out of ReadPngRows as it is, on every road,
// whichever thread the bands were taken on; the decode goes no further.
TEST(InflaterLarge, WhatTheBandsThrowComesOut) {
  struct Refusal {};
  class RefusingBands final : public RowBands {
   public:
    std::int32_t Begin(std::int32_t, std::int32_t) override { return 10; }
    void Take(std::int32_t top, std::int32_t, const Raster&) override {
      ++taken;
      if (top >= 300) throw Refusal{};
    }
    int taken = 0;
  };
  const std::string bytes = LargePng(png_test::Deflate(LargeFilteredRows()));
  for (PngInflateRoad road : {PngInflateRoad::kFastest, PngInflateRoad::kFastestOneThread,
                              PngInflateRoad::kFastestTwoThreads, PngInflateRoad::kZlibTwoThreads,
                              PngInflateRoad::kZlibOnly}) {
    SCOPED_TRACE(static_cast<int>(road));
    RefusingBands bands;
    EXPECT_THROW(ReadPngRows(bytes, PictureLimits{}, bands, road), Refusal);
    EXPECT_EQ(bands.taken, 31);
  }
}

// A fast road that gives up after handing over its bands hands them again
// from the top when zlib decodes the picture: a stream that ends after the
// last row without its Adler-32, which zlib accepts and ISA-L does not see
// end, so the fast road gives up only once every row is out.
TEST(InflaterLarge, BandsComeAgainWhenZlibDecodesAfterAFastRoadGaveUp) {
  std::string data = png_test::Deflate(LargeFilteredRows());
  data.resize(data.size() - 4);
  const std::string bytes = LargePng(data);
  const Outcome zlib = Decode(bytes, PngInflateRoad::kZlibOnly);
  ASSERT_TRUE(zlib.raster.has_value()) << zlib.message;
  for (PngInflateRoad road :
       {PngInflateRoad::kFastestOneThread, PngInflateRoad::kFastestTwoThreads}) {
    SCOPED_TRACE(static_cast<int>(road));
    BandCollector bands(10);
    Inflater by = Inflater::kIsal;
    ReadPngRows(bytes, PictureLimits{}, bands, road, &by);
    EXPECT_EQ(by, Inflater::kZlib);
    EXPECT_EQ(bands.Restarts(), 1);
    const std::optional<Raster> picture = bands.Picture();
    EXPECT_TRUE(SamePixels(*picture, *zlib.raster));
  }
}

// A large picture, 4096 x 2100 grey (a raster above 32 MiB), every filter
// type in turn: its rows go round the two-thread road's ring many times.
TEST(InflaterLarge, LargePictureGoesRoundTheRingManyTimes) {
  constexpr std::uint32_t kWidth = 4096, kHeight = 2100;
  ASSERT_GE(std::uint64_t{kWidth} * kHeight * sizeof(PackedColor), std::uint64_t{32} << 20);
  std::string rows;
  rows.reserve(std::size_t{kHeight} * (1 + kWidth));
  std::uint32_t seed = 3;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    rows += static_cast<char>(y % 5);
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      rows += static_cast<char>((x ^ y) / 16 + (seed >> 30));
    }
  }
  PngFile f;
  f.chunks.push_back({"IHDR", png_test::HeaderData(kWidth, kHeight, 8, 0)});
  f.chunks.push_back({"IDAT", png_test::Deflate(rows)});
  f.chunks.push_back({"IEND", ""});
  const std::string bytes = f.Bytes();
  const Outcome zlib = Decode(bytes, PngInflateRoad::kZlibOnly);
  const Outcome fast = Decode(bytes, PngInflateRoad::kFastestTwoThreads);
  ASSERT_TRUE(zlib.raster.has_value()) << zlib.message;
  ASSERT_TRUE(fast.raster.has_value()) << fast.message;
  EXPECT_EQ(fast.inflatedBy, Inflater::kIsal);
  EXPECT_TRUE(SamePixels(*fast.raster, *zlib.raster));
}

// The inflaters behind the rows, asked for pieces of every size and fed the
// data in chunks of every size: each must give the whole stream and see it
// end. ISA-L takes input ahead of its output, so it can hold output to give
// when the input is used up; a reader that stopped asking then would lose the
// picture's last rows to zlib.
TEST(FilteredRowsTest, BothInflatersGiveTheWholeStreamInAnyPieces) {
  const std::string rows = LargeFilteredRows().substr(0, 200 * kRowLength);
  const std::string data = png_test::Deflate(rows);
  for (const std::size_t chunkSize :
       {std::size_t{1}, std::size_t{8}, std::size_t{8192}, data.size()}) {
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0; at < data.size(); at += chunkSize) {
      chunks.push_back(std::string_view(data).substr(at, chunkSize));
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, kRowLength, rows.size()}) {
      for (const Inflater inflater : {Inflater::kZlib, Inflater::kIsal}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunkSize << ", pieces of " << piece
                                        << (inflater == Inflater::kIsal ? ", ISA-L" : ", zlib"));
        FilteredRows filtered(chunks, kRowLength, inflater);
        std::string out(rows.size(), '\0');
        for (std::size_t at = 0; at < rows.size(); at += piece) {
          const std::size_t n = std::min(piece, rows.size() - at);
          if (piece == kRowLength) {
            std::memcpy(out.data() + at, filtered.Next(n), n);
          } else {
            filtered.Read(reinterpret_cast<unsigned char*>(out.data() + at), n);
          }
        }
        EXPECT_NO_THROW(filtered.Finish());
        EXPECT_TRUE(out == rows);
      }
    }
  }
}

// The check reads a stream split anywhere, as IDAT chunks split it: every
// split of a real picture's data gives the same verdict as the whole.
TEST(DeflateCheckTest, SplitsDoNotChangeTheVerdict) {
  const std::string data = PngFile::Load("pngsuite/basn2c16.png").ImageData();
  ASSERT_EQ(DeflateCheck({data}).Run(), DeflateCheck::Verdict::kZlibAccepts);
  for (std::size_t first = 0; first <= data.size(); first += 7) {
    for (std::size_t second = first; second <= data.size(); second += 53) {
      const std::vector<std::string_view> pieces = {
          std::string_view(data).substr(0, first),
          std::string_view(data).substr(first, second - first),
          std::string_view(data).substr(second)};
      ASSERT_EQ(DeflateCheck(pieces).Run(), DeflateCheck::Verdict::kZlibAccepts)
          << first << " " << second;
    }
  }
  // Cut short anywhere, the stream cannot be vouched for.
  for (std::size_t cut = 0; cut + 4 < data.size(); cut += 11) {
    const std::vector<std::string_view> pieces = {std::string_view(data).substr(0, cut)};
    ASSERT_EQ(DeflateCheck(pieces).Run(), DeflateCheck::Verdict::kZlibMightReject) << cut;
  }
}

// What zlib inflates `data` to, as far as it gets.
std::string ZlibOutput(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  unsigned char buffer[4096];
  for (int ret = Z_OK; ret == Z_OK;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    ret = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
    if (ret == Z_BUF_ERROR || z.avail_out == sizeof buffer) break;
  }
  inflateEnd(&z);
  return out;
}

// Follows `produced` in spans of `span` bytes over the data split into
// pieces of `piece` bytes, then walks what is left.

// Follows `produced` in spans of `span` bytes over the data split into
// pieces of `piece` bytes, then walks what is left.
DeflateCheck::Verdict FollowThenRun(const std::string& data, const std::string& produced,
                                    std::size_t piece, std::size_t span) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    pieces.push_back(std::string_view(data).substr(at, piece));
  }
  DeflateCheck check(pieces);
  support::GuardedSpan guarded(std::max<std::size_t>(1, std::min(span, produced.size())));
  for (std::size_t at = 0; at < produced.size(); at += span) {
    const std::size_t n = std::min(span, produced.size() - at);
    if (check.Follow(guarded.Hold(produced.data() + at, n), n) ==
        DeflateCheck::Verdict::kZlibMightReject) {
      return DeflateCheck::Verdict::kZlibMightReject;
    }
  }
  return check.Run();
}

// Following the bytes zlib makes, in spans and pieces of any size, comes to
// the verdict of walking alone: on every corpus file and hand-made stream.
TEST(DeflateCheckTest, FollowingZlibsBytesGivesTheVerdictOfWalking) {
  std::vector<std::pair<std::string, std::string>> streams;  // name, image data
  for (const std::string& folder : {png_test::DataPath("pngsuite"), png_test::DataPath("png-extra"),
                                    std::string(I2V_PNG_FUZZ_CORPUS_DIR)}) {
    for (const auto& file : PngFilesUnder(folder)) {
      try {
        streams.emplace_back(file.string(),
                             PngFile::Parse(png_test::ReadFile(file.string())).ImageData());
      } catch (...) {
        // A file whose chunks cannot be listed has no stream to follow.
      }
    }
  }
  for (const StreamCase& c : StreamCases()) streams.emplace_back(c.name, c.imageData());
  ASSERT_GT(streams.size(), 100u);
  std::size_t accepted = 0;
  for (const auto& [name, data] : streams) {
    SCOPED_TRACE(name);
    const DeflateCheck::Verdict alone = DeflateCheck({data}).Run();
    accepted += alone == DeflateCheck::Verdict::kZlibAccepts;
    const std::string produced = ZlibOutput(data);
    for (const std::size_t piece : {data.size() + 1, std::size_t{5}}) {
      for (const std::size_t span : {produced.size() + 1, std::size_t{1}, std::size_t{401}}) {
        ASSERT_EQ(FollowThenRun(data, produced, piece, span), alone)
            << "pieces of " << piece << ", spans of " << span;
      }
    }
  }
  EXPECT_GT(accepted, 100u);
}

// Bytes the stream did not make are refused wherever a literal made them,
// and so is output beyond the stream's end.
TEST(DeflateCheckTest, FollowingRefusesBytesTheStreamDidNotMake) {
  const std::string row = RowBytes();
  const std::string data = Wrap(DynamicBlock(row, RowLiteralLengths(5)), row);
  ASSERT_EQ(FollowThenRun(data, row, data.size(), row.size()), DeflateCheck::Verdict::kZlibAccepts);
  for (std::size_t at = 0; at < row.size(); at += 37) {
    // Another byte with a code of its own, and one without a code.
    for (const char other : {row[at] == 'B' ? 'C' : 'B', 'Z'}) {
      std::string wrong = row;
      wrong[at] = other;
      for (const std::size_t piece : {data.size(), std::size_t{3}}) {
        EXPECT_EQ(FollowThenRun(data, wrong, piece, 64), DeflateCheck::Verdict::kZlibMightReject)
            << "byte " << at << " as " << other << ", pieces of " << piece;
      }
    }
  }
  EXPECT_EQ(FollowThenRun(data, row + 'A', data.size(), row.size() + 1),
            DeflateCheck::Verdict::kZlibMightReject);
}

TEST(DeflateCheckTest, ZlibHeaders) {
  const struct {
    unsigned char cmf, flg;
    bool plain;
  } rows[] = {
      {0x78, 0x01, true},   // fastest level
      {0x78, 0x9C, true},   // default level
      {0x78, 0xDA, true},   // best compression
      {0x78, 0x02, false},  // check bits wrong
      {0x78, 0xBB, false},  // preset dictionary
      {0x68, 0x81, false},  // 16 KiB window
      {0x08, 0x1D, false},  // 256-byte window
      {0x79, 0x1B, false},  // compression method 9
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsPlainZlibHeader(row.cmf, row.flg), row.plain)
        << int{row.cmf} << " " << int{row.flg};
  }
}

}  // namespace
}  // namespace i2v
