// Faults the corpora lack, each made by editing a PngSuite file in code and
// writing it back with correct CRCs, so that only the intended fault is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/raster.h"
#include "pictures/messages.h"
#include "pictures/picture_limits.h"
#include "pictures/png_fault.h"
#include "pictures/png_reader_testing.h"
#include "png_test_support.h"

namespace i2v {
namespace {

using png_test::Chunk;
using png_test::Deflate;
using png_test::Inflate;
using png_test::PngFile;
using png_test::PutBigEndian32;

// basn0g08: 32 x 32 grey, 8 bits; chunks IHDR gAMA IDAT IEND.
const char kGrey[] = "pngsuite/basn0g08.png";
// basn3p08: 32 x 32 palette, 8 bits, 256 entries; IHDR gAMA PLTE IDAT IEND.
const char kPalette[] = "pngsuite/basn3p08.png";
// basi0g08: the grey image, Adam7 interlaced.
const char kInterlaced[] = "pngsuite/basi0g08.png";

// Builds the text expected for a zlib failure: the shared prefix, zlib's wording, then its return
// code in brackets, as in "data error (-3)". The code is -3 for corrupt data and 2 when a preset
// dictionary is wanted.
std::string Decompress(int code, const char* text) {
  return std::string(messages::kPngDecompressPrefix) + text + " (" + std::to_string(code) + ")";
}

// Overwrites four bytes in place, leaving the length of the string unchanged as long as they lie
// inside it. In IHDR data the width is at offset 0 and the height at 4; 65536 is written as 00 01
// 00 00.
void SetBigEndian32(std::string& s, std::size_t at, std::uint32_t v) {
  std::string b;
  PutBigEndian32(b, v);
  s.replace(at, 4, b);
}

// A patch edits the parsed chunks it is given and returns the finished file. Damage that must
// survive the CRC calculation, such as a wrong CRC or a cut-off end, is done on the returned bytes
// instead of on the chunks.
struct FaultCase {
  const char* name;
  const char* source;
  std::function<std::string(PngFile&)> patch;  // the faulty file's bytes
  PngFault fault;
  std::string message;
};

// The CRCs are worked out from the chunk data at this point, so data edited before the call gets a
// matching CRC and data edited after it does not.
std::string Write(PngFile& f) { return f.Bytes(); }

// Replaces the image data by the filtered rows `edit` makes of the original ones.
std::function<std::string(PngFile&)> EditRows(const std::function<void(std::string&)>& edit) {
  // The edit is captured by value, because the returned patch outlives the temporary it was built
  // from. The rows handed to it are still filtered, each starting with its filter-type byte.
  return [edit](PngFile& f) {
    std::string rows = Inflate(f.ImageData());
    edit(rows);
    f.SetImageData(Deflate(rows));
    return f.Bytes();
  };
}

// The table is built on the first call and lives until the program ends, so the reference can be
// shared by the parameterised suite and the message test.
const std::vector<FaultCase>& FaultCases() {
  // clang-format off
  static const std::vector<FaultCase> cases = {
      {"IhdrNotFirst", kGrey,
       [](PngFile& f) {
         std::swap(f.chunks[0], f.chunks[1]);  // gAMA, then IHDR
         return Write(f);
       },
       PngFault::kIhdrNotFirst, messages::kPngIhdrNotFirst},
      {"IhdrOf12Bytes", kGrey,
       [](PngFile& f) {
         // IHDR data is 13 bytes long; this drops the last one, the interlace method, and leaves
         // all other fields valid.
         f.Header().data.resize(12);
         return Write(f);
       },
       PngFault::kIhdrTooShort, messages::kPngIhdrCorrupted},
      {"EmptyIhdr", kGrey,
       [](PngFile& f) {
         f.Header().data.clear();
         return Write(f);
       },
       PngFault::kIhdrTooShort, messages::kPngIhdrCorrupted},
      {"Width65536", kGrey,
       [](PngFile& f) {
         // One more than the largest accepted side. The case HugeHeaderWithLittleData uses 65535
         // and gets past this check to fail on its data instead.
         SetBigEndian32(f.Header().data, 0, 65536);
         return Write(f);
       },
       PngFault::kSizeTooLarge, messages::kPngSizeExceeded},
      {"Height65536", kGrey,
       [](PngFile& f) {
         SetBigEndian32(f.Header().data, 4, 65536);
         return Write(f);
       },
       PngFault::kSizeTooLarge, messages::kPngSizeExceeded},
      {"WidthWithTopBitSet", kGrey,
       [](PngFile& f) {
         // The low bits spell the original width of 32. A reader that dropped the top bit would
         // accept the file, and one that took the value as signed would see a negative width.
         SetBigEndian32(f.Header().data, 0, 0x80000020u);
         return Write(f);
       },
       PngFault::kSizeTooLarge, messages::kPngSizeExceeded},
      {"CompressionMethod1", kGrey,
       [](PngFile& f) {
         // IHDR holds the width in bytes 0 to 3, the height in 4 to 7, then one byte each for bit
         // depth, colour type, compression, filter and interlace method, at 8 to 12.
         f.Header().data[10] = 1;
         return Write(f);
       },
       PngFault::kBadCompressionMethod, messages::kPngUnknownCompression},
      {"FilterMethod1", kGrey,
       [](PngFile& f) {
         // The message is the same as for a bad compression method, so the fault code alone tells
         // the two apart.
         f.Header().data[11] = 1;
         return Write(f);
       },
       PngFault::kBadFilterMethod, messages::kPngUnknownCompression},
      {"InterlaceMethod2", kGrey,
       [](PngFile& f) {
         // PNG defines 0 for no interlacing and 1 for Adam7, so 2 is the first unknown value.
         f.Header().data[12] = 2;
         return Write(f);
       },
       PngFault::kBadInterlaceMethod, messages::kPngUnknownInterlace},
      {"SizeCheckedBeforeMethods", kGrey,
       [](PngFile& f) {
         // Three faults at once: the size must be reported although both method bytes are wrong
         // too. This pins the order of the header checks.
         SetBigEndian32(f.Header().data, 0, 70000);
         f.Header().data[10] = 1;
         f.Header().data[12] = 2;
         return Write(f);
       },
       PngFault::kSizeTooLarge, messages::kPngSizeExceeded},
      {"CompressionCheckedBeforeInterlace", kGrey,
       [](PngFile& f) {
         f.Header().data[10] = 1;
         f.Header().data[12] = 2;
         return Write(f);
       },
       PngFault::kBadCompressionMethod, messages::kPngUnknownCompression},
      {"ZeroWidth", kGrey,
       [](PngFile& f) {
         // A zero side is reported with the message for a corrupted header, not with the one for
         // an excessive size.
         SetBigEndian32(f.Header().data, 0, 0);
         return Write(f);
       },
       PngFault::kZeroSize, messages::kPngIhdrCorrupted},
      {"ZeroHeight", kGrey,
       [](PngFile& f) {
         SetBigEndian32(f.Header().data, 4, 0);
         return Write(f);
       },
       PngFault::kZeroSize, messages::kPngIhdrCorrupted},
      {"ColourType5", kGrey,
       [](PngFile& f) {
         // The defined colour types are 0, 2, 3, 4 and 6. The depth stays at 8, which would suit
         // any of them, so the type is the sole fault.
         f.Header().data[9] = 5;
         return Write(f);
       },
       PngFault::kBadColourType, messages::kPngIhdrCorrupted},
      {"ColourType7", kGrey,
       [](PngFile& f) {
         f.Header().data[9] = 7;
         return Write(f);
       },
       PngFault::kBadColourType, messages::kPngIhdrCorrupted},
      {"RgbOf4Bits", kGrey,
       [](PngFile& f) {
         // Four bits are valid for grey and palette images but not for RGB, which takes 8 or 16.
         // Depth and colour type are each legal alone; the pair is not.
         f.Header().data[8] = 4;
         f.Header().data[9] = 2;
         return Write(f);
       },
       PngFault::kBadBitDepth, messages::kPngIhdrCorrupted},
      {"PaletteOf16Bits", kPalette,
       [](PngFile& f) {
         f.Header().data[8] = 16;
         return Write(f);
       },
       PngFault::kBadBitDepth, messages::kPngIhdrCorrupted},
      {"IhdrCrcWrongAndTooShort", kGrey,
       [](PngFile& f) {
         f.Header().data.resize(12);
         std::string bytes = Write(f);
         // The offset is 8 signature bytes, 8 for length and type, and the 12 remaining data
         // bytes, so byte 28. Expecting the CRC fault shows that the CRC is checked before the
         // length of IHDR.
         bytes[8 + 8 + 12] ^= 1;  // first CRC byte: the chunk is not trusted
         return bytes;
       },
       PngFault::kCrcMismatch, messages::kPngCrcError},
      {"AncillaryChunkCrcWrong", kGrey,
       [](PngFile& f) {
         std::string bytes = Write(f);
         // Offset 41: the signature takes 8 bytes, the whole IHDR chunk 25 (13 of data and 12
         // around it), and gAMA's length and type another 8. Even a chunk that decoding could do
         // without has to pass its CRC.
         bytes[8 + 25 + 8] ^= 0x40;  // a data byte of gAMA, its CRC left as it was
         return bytes;
       },
       PngFault::kCrcMismatch, messages::kPngCrcError},
      {"UnknownCriticalChunk", kGrey,
       [](PngFile& f) {
         // An upper-case first letter marks a chunk as critical, so a reader that does not know it
         // may not skip it. It goes in right after IHDR, which must stay first.
         f.chunks.insert(f.chunks.begin() + 1, Chunk{"CRIT", "data"});
         return Write(f);
       },
       PngFault::kUnknownCriticalChunk, messages::kPngUnknownCriticalChunk},
      {"UnknownCriticalChunkAfterImageData", kGrey,
       [](PngFile& f) {
         // The position before the last chunk puts this between IDAT and IEND, so the check has to
         // go on after the image data has been seen.
         f.chunks.insert(f.chunks.end() - 1, Chunk{"ZZZZ", ""});
         return Write(f);
       },
       PngFault::kUnknownCriticalChunk, messages::kPngUnknownCriticalChunk},
      {"PlteOf10Bytes", kPalette,
       [](PngFile& f) {
         f.Find("PLTE")->data.resize(10);
         return Write(f);
       },
       PngFault::kPaletteLengthNotTriple, messages::kPngInvalidPalette},
      {"PlteOf257Entries", kPalette,
       [](PngFile& f) {
         // The 256 entries take 768 bytes; three more give 771, which still divides by three. The
         // length check therefore passes and the entry count is what fails.
         f.Find("PLTE")->data.append(3, '\x10');
         return Write(f);
       },
       PngFault::kPaletteTooLong, messages::kPngInvalidPalette},
      {"PlteOf257EntriesInGreyImage", kGrey,
       [](PngFile& f) {
         // Index 2 is after IHDR and gAMA and before IDAT. A grey image does not use a palette for
         // its pixels, yet the length limit applies to it as well.
         f.chunks.insert(f.chunks.begin() + 2,
                         Chunk{"PLTE", std::string(std::size_t{3} * 257, '\x20')});
         return Write(f);
       },
       PngFault::kPaletteTooLong, messages::kPngInvalidPalette},
      {"TrnsOf257Bytes", kPalette,
       [](PngFile& f) {
         // Index 3 is directly after PLTE, where tRNS belongs in a palette image. 257 alpha values
         // are one more than the largest palette has entries.
         f.chunks.insert(f.chunks.begin() + 3, Chunk{"tRNS", std::string(257, '\x80')});
         return Write(f);
       },
       PngFault::kTransparencyTooLong, messages::kPngInvalidPalette},
      {"PaletteImageWithoutPlte", kPalette,
       [](PngFile& f) {
         f.Remove("PLTE");
         return Write(f);
       },
       PngFault::kPaletteMissing, messages::kPngInvalidPalette},
      {"PlteAfterImageData", kPalette,
       [](PngFile& f) {
         // The chunk is copied before the removal, since the pointer from Find refers to an
         // element that Remove takes out of the list.
         const Chunk plte = *f.Find("PLTE");
         f.Remove("PLTE");
         f.chunks.insert(f.chunks.end() - 1, plte);
         return Write(f);
       },
       PngFault::kPaletteMissing, messages::kPngInvalidPalette},
      {"PixelBeyondShortPalette", kPalette,
       [](PngFile& f) {
         // 300 bytes are a whole number of entries, so the chunk itself is well formed. The fault
         // appears when a pixel asks for entry 100 or above.
         f.Find("PLTE")->data.resize(std::size_t{3} * 100);  // the image uses all 256 entries
         return Write(f);
       },
       PngFault::kPaletteIndexOutOfRange, messages::kPngInvalidPalette},
      {"ImageDataInterruptedByTextChunk", kGrey,
       [](PngFile& f) {
         // The data and the position are both taken before IDAT is removed. The two new pieces
         // join up to the original stream, so the text chunk between them is the one thing wrong.
         const std::string data = f.ImageData();
         const std::size_t at = f.IndexOf("IDAT");
         f.Remove("IDAT");
         // A well-formed text chunk: keyword, NUL, text.
         f.chunks.insert(
             f.chunks.begin() + static_cast<std::ptrdiff_t>(at),
             {Chunk{"IDAT", data.substr(0, 20)}, Chunk{"tEXt", std::string("Comment\0x", 9)},
              Chunk{"IDAT", data.substr(20)}});
         return Write(f);
       },
       PngFault::kImageDataInterrupted, messages::kPngMissingParts},
      {"ImageDataStopsAtNonIdatChunk", kGrey,
       [](PngFile& f) {
         // Half of the compressed stream, then IEND: the rows run out.
         Chunk* idat = f.Find("IDAT");
         // The shortened chunk gets a correct CRC on writing, so the loss is noticed when the
         // inflater asks for more input and meets IEND.
         idat->data.resize(idat->data.size() / 2);
         return Write(f);
       },
       PngFault::kImageDataEndsEarly, messages::kPngMissingParts},
      {"StreamEndsBeforeLastRow", kGrey, EditRows([](std::string& rows) {
         // The full image is 32 * 33 = 1056 bytes, so 1023 remain. They are compressed afresh into
         // a complete stream with a valid checksum, unlike the halved IDAT above, where the
         // compressed data itself is cut.
         rows.resize(rows.size() - 33);  // one row of 1 + 32 bytes less
       }),
       PngFault::kImageDataEndsEarly, messages::kPngMissingParts},
      {"InterlacedStreamEndsInLastPass", kInterlaced, EditRows([](std::string& rows) {
         // One missing byte is enough: it is the last pixel of the last row of the seventh pass,
         // so the first six passes are complete.
         rows.resize(rows.size() - 1);
       }),
       PngFault::kImageDataEndsEarly, messages::kPngMissingParts},
      {"RowFilterType5", kGrey, EditRows([](std::string& rows) {
         // Each row takes 33 bytes, so 33 * 5 = 165 is where the sixth begins. PNG defines the
         // filter types 0 to 4, which makes 5 the first invalid one.
         rows[std::size_t{33} * 5] = 5;  // the sixth row's filter byte
       }),
       PngFault::kBadRowFilter, messages::kPngUnknownCompression},
      {"HugeHeaderWithLittleData", kGrey,
       [](PngFile& f) {
         // At 8-bit grey this header calls for 65535 * 65536 bytes of filtered rows, over 4 GB,
         // which deflate cannot produce from the small IDAT left in place. The fault differs from
         // that of a stream which simply ends early.
         SetBigEndian32(f.Header().data, 0, 65535);
         SetBigEndian32(f.Header().data, 4, 65535);
         return Write(f);
       },
       PngFault::kImageDataTooSmall, messages::kPngMissingParts},
      {"FileEndsWhereChunkLengthShouldBe", kGrey,
       [](PngFile& f) {
         // The file now stops exactly on a chunk boundary, after IDAT's CRC, with no byte of a
         // next chunk.
         f.Remove("IEND");
         return Write(f);
       },
       PngFault::kEndBeforeChunk, messages::kPngUnexpectedEnd},
      {"FileEndsAfterSignature", kGrey,
       [](PngFile&) { return png_test::kSignature; },
       PngFault::kEndBeforeChunk, messages::kPngUnexpectedEnd},
      {"FileEndsInsideChunkLength", kGrey,
       [](PngFile& f) {
         f.Remove("IEND");
         // Three of the four length bytes are there, which has a fault code of its own, separate
         // from an end on the boundary.
         return Write(f) + std::string(3, '\0');
       },
       PngFault::kEndInsideChunkHeader, messages::kPngUnexpectedEnd},
      {"FileEndsInsideImageData", kGrey,
       [](PngFile& f) {
         std::string bytes = Write(f);
         return bytes.substr(0, bytes.size() - 12 - 4 - 10);  // IEND, IDAT's CRC, 10 data bytes
       },
       PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd},
      {"FileEndsInsideCrc", kGrey,
       [](PngFile& f) {
         std::string bytes = Write(f);
         // Takes off the 12 bytes of IEND and two of the four CRC bytes of IDAT, so the chunk's
         // data is complete but its CRC is not.
         return bytes.substr(0, bytes.size() - 12 - 2);
       },
       PngFault::kEndInsideChunk, messages::kPngUnexpectedEnd},
      {"ZlibHeaderCheckWrong", kGrey,
       [](PngFile& f) {
         f.Find("IDAT")->data[1] ^= 1;  // FCHECK no longer makes CMF.FLG a multiple of 31
         return Write(f);
       },
       PngFault::kDecompressFailed, Decompress(-3, "data error")},
      {"DeflateBlockTypeInvalid", kGrey,
       [](PngFile& f) {
         // A first block of type 3, which deflate reserves.
         f.SetImageData(std::string("\x78\x01\x07\x00", 4));
         return Write(f);
       },
       PngFault::kDecompressFailed, Decompress(-3, "data error")},
      {"AdlerChecksumWrong", kGrey,
       [](PngFile& f) {
         // The last byte of the stream belongs to the Adler-32 checksum. All rows can be
         // decompressed in full, and the file must still be refused.
         f.Find("IDAT")->data.back() ^= 0x55;
         return Write(f);
       },
       PngFault::kDecompressFailed, Decompress(-3, "data error")},
      {"PresetDictionaryAsked", kGrey,
       [](PngFile& f) {
         // CMF 0x78 with FDICT set and FCHECK fixed, then a dictionary id.
         f.SetImageData(std::string("\x78\x20\x00\x00\x00\x01\x03\x00", 8));
         // zlib answers this with the positive code 2, which is not an error in its own terms, so
         // the reader has to treat it as a failure explicitly.
         return Write(f);
       },
       PngFault::kDecompressFailed, Decompress(2, "need dictionary")},
      {"IendBeforeImageData", kGrey,
       [](PngFile& f) {
         f.Remove("IDAT");
         return Write(f);
       },
       PngFault::kNoImageData, messages::kPngNoData},
      // When a file has two faults, the one met first in the file wins.
      {"CrcErrorBeforeUnknownCriticalChunk", kGrey,
       [](PngFile& f) {
         // CRIT goes in behind gAMA, so the offset of gAMA's data below is the same as in the case
         // AncillaryChunkCrcWrong.
         f.chunks.insert(f.chunks.begin() + 2, Chunk{"CRIT", ""});
         std::string bytes = Write(f);
         bytes[8 + 25 + 8] ^= 0x40;  // gAMA's data, before CRIT
         return bytes;
       },
       PngFault::kCrcMismatch, messages::kPngCrcError},
      {"PaletteFaultBeforeMissingData", kPalette,
       [](PngFile& f) {
         // The missing IDAT can be noticed no sooner than the end of the chunks, after the palette
         // has already been refused.
         f.Find("PLTE")->data.resize(10);
         f.Remove("IDAT");
         return Write(f);
       },
       PngFault::kPaletteLengthNotTriple, messages::kPngInvalidPalette},
      {"StructureCheckedBeforePixels", kGrey,
       [](PngFile& f) {
         f.Find("IDAT")->data[1] ^= 1;  // a decompress fault, then a later CRC fault
         f.chunks.insert(f.chunks.end() - 1, Chunk{"tEXt", "a"});
         std::string bytes = Write(f);
         // Counting back from the end: 12 bytes of IEND, 4 of the text chunk's CRC, then its
         // single data byte. Since this later fault wins over the broken zlib header, the chunks
         // must all be checked before decompression is reported.
         bytes[bytes.size() - 12 - 5] ^= 1;
         return bytes;
       },
       PngFault::kCrcMismatch, messages::kPngCrcError},
  };
  // clang-format on
  return cases;
}

class PngFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(PngFaultTest, RejectsWithItsMessage) {
  const FaultCase& c = GetParam();
  PngFile file = PngFile::Load(c.source);
  // The unpatched file decodes, so the fault is the patch's alone.
  ASSERT_NO_THROW(ReadPng(file.Bytes()));
  // The patch changes the loaded file, so the check of the untouched bytes has to come before it.
  const std::string bytes = c.patch(file);
  try {
    ReadPng(bytes);
    // Ends the test at once; the handler below takes PngError alone, so an exception of any other
    // type also makes the test fail.
    FAIL() << "accepted";
  } catch (const PngError& e) {
    EXPECT_EQ(e.Fault(), c.fault);
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

// Every road (ISA-L where it reads the stream as zlib does, two threads)
// rejects each fixture exactly as zlib on one thread does.
TEST_P(PngFaultTest, BothInflatersRejectAlike) {
  const FaultCase& c = GetParam();
  PngFile file = PngFile::Load(c.source);
  // The faulty bytes are made once and given to each road, so a difference in outcome can come
  // from the road alone.
  const std::string bytes = c.patch(file);
  for (const PngInflateRoad road : {PngInflateRoad::kFastest, PngInflateRoad::kFastestOneThread,
                                    PngInflateRoad::kFastestTwoThreads,
                                    PngInflateRoad::kZlibTwoThreads, PngInflateRoad::kZlibOnly}) {
    SCOPED_TRACE(static_cast<int>(road));
    try {
      ReadPng(bytes, PictureLimits{}, road);
      // Non-fatal, so that one road accepting the file does not hide what the others do with it.
      ADD_FAILURE() << "accepted";
    } catch (const PngError& e) {
      EXPECT_EQ(e.Fault(), c.fault);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The case name becomes part of the test name. GoogleTest requires such names to be unique and
// made of letters, digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Patched, PngFaultTest, testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngFaults, EveryMessageOfTheTableHasAFixture) {
  // clang-format off
  const std::vector<std::string> table = {
      messages::kPngInvalidHeader,      messages::kPngIhdrNotFirst,
      messages::kPngUnexpectedEnd,      messages::kPngCrcError,
      messages::kPngUnknownCriticalChunk, messages::kPngIhdrCorrupted,
      messages::kPngSizeExceeded,       messages::kPngUnknownCompression,
      messages::kPngUnknownInterlace,   messages::kPngInvalidPalette,
      messages::kPngMissingParts,       Decompress(-3, "data error"),
      messages::kPngNoData,
  };
  // clang-format on
  for (const std::string& message : table) {
    bool shown = false;
    // Several faults can share one message, and a single row that uses it is enough. The list
    // above is kept by hand: a new message is checked here once it has been added there.
    for (const FaultCase& c : FaultCases()) shown = shown || c.message == message;
    // The invalid header has its fixtures in PngSuite (xs1n0g01 and others).
    if (message == messages::kPngInvalidHeader) continue;
    EXPECT_TRUE(shown) << message;
  }
}

TEST(PngFaults, SignatureFaults) {
  // A valid file to cut from: the third row changes the eighth byte from 0x0A to 0x0B and leaves
  // the rest intact, so one wrong signature byte must be enough.
  const std::string good = PngFile::Load(kGrey).Bytes();
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"empty file", ""},
      {"seven bytes of signature", good.substr(0, 7)},
      {"last signature byte wrong", good.substr(0, 7) + "\x0b" + good.substr(8)},
      {"a BMP", "BM" + std::string(60, '\0')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      ReadPng(row.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const PngError& e) {
      // Input too short for a signature, even an empty file, counts as a bad signature and not as
      // an unexpected end.
      EXPECT_EQ(e.Fault(), PngFault::kBadSignature);
      EXPECT_EQ(std::string(e.what()), messages::kPngInvalidHeader);
    }
  }
}

// A header whose raster could not be held fails before the pixels are
// allocated, with the out-of-memory error rather than a kill by the system.
// The pixel limit is lifted: at the default it would refuse the file first.
TEST(PngFaults, RasterBeyondTheMemoryBudget) {
  // Four bytes a pixel make 17,179,344,900 bytes. Starting from size_t keeps the product out of
  // int, which it would overflow.
  const std::size_t bytes = std::size_t{65535} * 65535 * 4;
  if (bytes <= MemoryBudget()) GTEST_SKIP() << "this machine could hold a 65535 x 65535 raster";
  PngFile f = PngFile::Load(kGrey);
  // 1-bit grey needs 8193 bytes a row; 600 KiB of data could inflate to it.
  f.Header().data = png_test::HeaderData(65535, 65535, 1, 0);
  // The rows need 65535 * 8193 = 536,928,255 bytes, about 874 times the 614,400 given and under
  // deflate's limit of roughly 1032 to 1, so the data does not count as too small. The filler is
  // no valid zlib stream, so decompressing it first would give a PngError instead of the error
  // expected here.
  f.SetImageData(std::string(600 << 10, '\x55'));
  EXPECT_THROW(ReadPng(f.Bytes(), PictureLimits{UINT64_MAX}), OutOfMemoryError);
}

}  // namespace
}  // namespace i2v
