// The metafile checks: enhanced and placeable Windows metafiles, their sizes
// at 96 dpi, and the faults that make a file no metafile.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/errors.h"
#include "pictures/metafile_fault.h"
#include "pictures/metafile_reader.h"

namespace i2v {
namespace {

constexpr char kNotValid[] = "Metafile is not valid";
constexpr char kReadError[] = "Stream read error";

std::string ReadDataFile(const std::string& relative) {
  std::ifstream in(std::string(I2V_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutU16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value & 0xFFFF);
  PutU16(bytes, at + 2, value >> 16);
}
void AppendU16(std::string& bytes, std::uint32_t value) {
  bytes.append(2, '\0');
  PutU16(bytes, bytes.size() - 2, value);
}
void AppendU32(std::string& bytes, std::uint32_t value) {
  bytes.append(4, '\0');
  PutU32(bytes, bytes.size() - 4, value);
}

// The XOR of the first ten 16-bit words, stored at offset 20.
void FixPlaceableChecksum(std::string& bytes) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) {
    sum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  PutU16(bytes, 20, sum);
}

struct Box {
  std::int16_t left, top, right, bottom;
};

// METAHEADER (disk metafile, 9 words), one SETBKMODE record, the end record.
std::string WindowsMetafileBody() {
  std::string bytes;
  AppendU16(bytes, 2);       // mtType: disk
  AppendU16(bytes, 9);       // mtHeaderSize in words
  AppendU16(bytes, 0x0300);  // mtVersion
  AppendU32(bytes, 9 + 4 + 3);
  AppendU16(bytes, 0);  // mtNoObjects
  AppendU32(bytes, 4);  // mtMaxRecord
  AppendU16(bytes, 0);  // mtNoParameters
  AppendU32(bytes, 4);  // SETBKMODE: 4 words
  AppendU16(bytes, 0x0102);
  AppendU16(bytes, 1);
  AppendU32(bytes, 3);  // end record: 3 words, function 0
  AppendU16(bytes, 0);
  return bytes;
}

std::string PlaceableMetafile(Box box, std::uint16_t unitsPerInch) {
  std::string bytes;
  AppendU32(bytes, 0x9AC6CDD7);
  AppendU16(bytes, 0);
  AppendU16(bytes, static_cast<std::uint16_t>(box.left));
  AppendU16(bytes, static_cast<std::uint16_t>(box.top));
  AppendU16(bytes, static_cast<std::uint16_t>(box.right));
  AppendU16(bytes, static_cast<std::uint16_t>(box.bottom));
  AppendU16(bytes, unitsPerInch);
  AppendU32(bytes, 0);
  AppendU16(bytes, 0);
  FixPlaceableChecksum(bytes);
  return bytes + WindowsMetafileBody();
}

constexpr std::size_t kBodyStart = 22;         // METAHEADER
constexpr std::size_t kFirstRecord = 22 + 18;  // SETBKMODE
constexpr std::size_t kEndRecord = kFirstRecord + 8;

struct Frame {
  std::int32_t left, top, right, bottom;
};

// EMR_HEADER (88 bytes) with rclFrame in 0.01 mm, then EMR_EOF (20 bytes).
std::string EnhancedMetafile(Frame frame) {
  std::string bytes;
  AppendU32(bytes, 1);                              // EMR_HEADER
  AppendU32(bytes, 88);                             // nSize
  for (int i = 0; i < 4; ++i) AppendU32(bytes, 0);  // rclBounds
  AppendU32(bytes, static_cast<std::uint32_t>(frame.left));
  AppendU32(bytes, static_cast<std::uint32_t>(frame.top));
  AppendU32(bytes, static_cast<std::uint32_t>(frame.right));
  AppendU32(bytes, static_cast<std::uint32_t>(frame.bottom));
  AppendU32(bytes, 0x464D4520);  // " EMF"
  AppendU32(bytes, 0x10000);     // nVersion
  AppendU32(bytes, 88 + 20);     // nBytes
  AppendU32(bytes, 2);           // nRecords
  while (bytes.size() < 88) bytes.push_back('\0');
  AppendU32(bytes, 14);  // EMR_EOF
  AppendU32(bytes, 20);
  AppendU32(bytes, 0);
  AppendU32(bytes, 16);
  AppendU32(bytes, 20);
  return bytes;
}

constexpr std::size_t kEnhancedTotalBytes = 48;
constexpr std::size_t kEnhancedEndRecord = 88;

template <typename Patch>
std::string Patched(std::string bytes, Patch patch) {
  patch(bytes);
  return bytes;
}

struct Outcome {
  std::optional<MetafileSize> size;
  std::optional<MetafileFault> fault;
  std::string message;
};

Outcome Read(const std::string& bytes) {
  try {
    return {ReadMetafile(bytes), std::nullopt, {}};
  } catch (const MetafileError& error) {
    return {std::nullopt, error.Fault(), error.what()};
  } catch (const PictureError& error) {
    return {std::nullopt, std::nullopt, error.what()};
  }
}

struct Case {
  const char* name;
  std::string bytes;
  std::int32_t width;  // used when message is empty
  std::int32_t height;
  const char* message;                                // "" for a valid metafile
  std::optional<MetafileFault> fault = std::nullopt;  // the reason, when message is not empty
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome outcome = Read(c.bytes);
  if (*c.message == '\0') {
    ASSERT_TRUE(outcome.size.has_value()) << outcome.message;
    EXPECT_EQ(outcome.size->width, c.width);
    EXPECT_EQ(outcome.size->height, c.height);
  } else {
    // A rejection is checked for its reason as well as its message, so a
    // fixture refused for another fault does not pass.
    ASSERT_TRUE(c.fault.has_value()) << "the case names no fault";
    EXPECT_FALSE(outcome.size.has_value());
    EXPECT_EQ(outcome.fault, c.fault);
    EXPECT_EQ(outcome.message, c.message);
  }
}

TEST(ReadMetafile, PlaceableWindowsMetafiles) {
  using enum MetafileFault;
  const std::string good = PlaceableMetafile({0, 0, 1440, 720}, 1440);
  // clang-format off
  const Case cases[] = {
      {"one_inch_is_96_pixels", good, 96, 48, ""},
      {"rounds_to_nearest", PlaceableMetafile({0, 0, 1369, 1368}, 1200), 110, 109, ""},
      {"halves_round_up", PlaceableMetafile({0, 0, 1, 3}, 192), 1, 2, ""},
      {"box_from_negative_corner", PlaceableMetafile({-30, -40, 3066, 4087}, 606), 490, 654, ""},
      {"box_given_right_to_left", PlaceableMetafile({1440, 720, 0, 0}, 1440), 96, 48, ""},
      {"bytes_after_end_record_ignored", good + "trailing", 96, 48, ""},
      {"wrong_checksum", Patched(good, [](std::string& b) { b[20] ^= 1; }), 0, 0, kNotValid, kBadChecksum},
      {"checksum_right_but_box_changed", Patched(good, [](std::string& b) { b[10] ^= 1; }), 0, 0,
       kNotValid, kBadChecksum},
      {"no_units_per_inch",
       Patched(good, [](std::string& b) { PutU16(b, 14, 0); FixPlaceableChecksum(b); }), 0, 0,
       kNotValid, kBadHeader},
      {"cut_inside_placeable_header", good.substr(0, 12), 0, 0, kNotValid, kPlaceableHeaderCut},
      {"placeable_header_only", good.substr(0, kBodyStart), 0, 0, kNotValid, kPlaceableHeaderCut},
      {"cut_inside_metaheader", good.substr(0, kBodyStart + 10), 0, 0, kNotValid, kPlaceableHeaderCut},
      {"metaheader_type_3", Patched(good, [](std::string& b) { PutU16(b, kBodyStart, 3); }), 0, 0,
       kNotValid, kBadHeader},
      {"metaheader_size_too_small",
       Patched(good, [](std::string& b) { PutU16(b, kBodyStart + 2, 8); }), 0, 0, kNotValid, kBadHeader},
      {"metaheader_size_past_end",
       Patched(good, [](std::string& b) { PutU16(b, kBodyStart + 2, 0xFFFF); }), 0, 0, kNotValid, kRecordsCut},
      {"record_of_zero_words", Patched(good, [](std::string& b) { PutU32(b, kFirstRecord, 0); }),
       0, 0, kNotValid, kBadRecords},
      {"record_shorter_than_its_prefix",
       Patched(good, [](std::string& b) { PutU32(b, kFirstRecord, 2); }), 0, 0, kNotValid, kBadRecords},
      {"record_running_past_end",
       Patched(good, [](std::string& b) { PutU32(b, kFirstRecord, 0x7FFFFFFF); }), 0, 0,
       kNotValid, kRecordsCut},
      {"record_size_overflowing_32_bits",
       Patched(good, [](std::string& b) { PutU32(b, kFirstRecord, 0xFFFFFFFF); }), 0, 0,
       kNotValid, kRecordsCut},
      {"no_end_record", good.substr(0, kEndRecord), 0, 0, kNotValid, kRecordsCut},
      {"end_record_cut", good.substr(0, kEndRecord + 4), 0, 0, kNotValid, kRecordsCut},
      {"bare_windows_metafile", WindowsMetafileBody(), 0, 0, kNotValid, kNotRecognised},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

TEST(ReadMetafile, EnhancedMetafiles) {
  using enum MetafileFault;
  const std::string good = EnhancedMetafile({0, 0, 2540, 1270});
  // clang-format off
  const Case cases[] = {
      {"frame_of_one_inch_is_96_pixels", good, 96, 48, ""},
      {"frame_rounds_to_nearest", EnhancedMetafile({0, 0, 2899, 1322}), 110, 50, ""},
      {"frame_from_negative_corner", EnhancedMetafile({-1270, -2540, 1270, 0}), 96, 96, ""},
      {"bytes_after_total_size_ignored", good + "trailing", 96, 48, ""},
      {"shorter_than_total_size", good.substr(0, good.size() - 1), 0, 0, kReadError, kShorterThanHeader},
      {"total_size_beyond_file",
       Patched(good, [](std::string& b) { PutU32(b, kEnhancedTotalBytes, 0xFFFFFFF0); }), 0, 0,
       kReadError, kShorterThanHeader},
      {"cut_before_total_size", good.substr(0, 50), 0, 0, kReadError, kShorterThanHeader},
      {"wrong_signature", Patched(good, [](std::string& b) { b[40] = 'X'; }), 0, 0, kNotValid, kNotRecognised},
      {"first_record_not_header", Patched(good, [](std::string& b) { PutU32(b, 0, 2); }), 0, 0,
       kNotValid, kNotRecognised},
      {"header_record_too_small", Patched(good, [](std::string& b) { PutU32(b, 4, 80); }), 0, 0,
       kNotValid, kBadHeader},
      {"header_record_past_total_size",
       Patched(good, [](std::string& b) { PutU32(b, 4, 200); }), 0, 0, kNotValid, kBadHeader},
      {"record_size_not_multiple_of_4",
       Patched(good, [](std::string& b) { PutU32(b, kEnhancedEndRecord + 4, 18); }), 0, 0,
       kNotValid, kBadRecords},
      {"record_of_zero_bytes",
       Patched(good, [](std::string& b) { PutU32(b, kEnhancedEndRecord + 4, 0); }), 0, 0,
       kNotValid, kBadRecords},
      {"record_past_total_size",
       Patched(good, [](std::string& b) { PutU32(b, kEnhancedEndRecord + 4, 24); }), 0, 0,
       kNotValid, kBadRecords},
      {"no_end_record",
       Patched(good.substr(0, kEnhancedEndRecord),
               [](std::string& b) { PutU32(b, kEnhancedTotalBytes, kEnhancedEndRecord); }),
       0, 0, kNotValid, kBadRecords},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

TEST(ReadMetafile, OtherFilesAreNoMetafile) {
  using enum MetafileFault;
  const Case cases[] = {
      {"empty", "", 0, 0, kNotValid, kNotRecognised},
      {"one_byte", "\x01", 0, 0, kNotValid, kNotRecognised},
      {"header_type_only", std::string("\x01\0\0\0", 4), 0, 0, kNotValid, kNotRecognised},
      {"png_signature", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0, 0, kNotValid,
       kNotRecognised},
      {"bitmap", "BM" + std::string(60, '\0'), 0, 0, kNotValid, kNotRecognised},
      {"placeable_key_cut", "\xD7\xCD\xC6", 0, 0, kNotValid, kNotRecognised},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReadMetafile, RealFilesPatchedAtOneField) {
  using enum MetafileFault;
  const std::string drawing = ReadDataFile("metafiles/pillow/drawing.wmf");
  const std::string emf = ReadDataFile("metafiles/dotnet-runtime-assets/milkmateya01.emf");
  // clang-format off
  const Case cases[] = {
      {"placeable_checksum_changed",
       Patched(drawing, [](std::string& b) { b[20] = static_cast<char>(b[20] ^ 0x40); }), 0, 0,
       kNotValid, kBadChecksum},
      {"placeable_cut_before_end_record", drawing.substr(0, drawing.size() - 6), 0, 0, kNotValid, kRecordsCut},
      {"enhanced_cut_by_one_byte", emf.substr(0, emf.size() - 1), 0, 0, kReadError, kShorterThanHeader},
      {"enhanced_cut_to_its_header", emf.substr(0, 100), 0, 0, kReadError, kShorterThanHeader},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

// Every metafile of the corpus, with what its manifest row says: for a
// placeable metafile the size at 96 dpi that its header gives, or the
// message that rejects it, with the reason named here. An enhanced
// metafile's size is its frame in pixels of its recording device, listed
// here with the header fields it comes from.
TEST(ReadMetafile, EveryCorpusMetafileAsTheManifestSays) {
  const std::map<std::string, MetafileFault> rejected = {
      // A Windows metafile without the placeable header: nothing says its size.
      {"metafiles/dotnet-runtime-assets/gdiwmfboundariesbug.wmf", MetafileFault::kNotRecognised},
  };
  const std::map<std::string, std::pair<int, int>> enhanced = {
      // Frame 19972 x 28332 (0.01 mm); 755 x 1071 pixels span 199 x 283 mm:
      // 19972 * 755 / 19900 = 757.7, 28332 * 1071 / 28300 = 1072.2.
      {"metafiles/dotnet-runtime-assets/milkmateya01.emf", {758, 1072}},
      // Frame 1925 x 1870; 1440 x 900 pixels span 280 x 170 mm: 99.0, 99.0.
      {"metafiles/libgdiplus/test.emf", {99, 99}},
      // Frame 2899 x 2899; 10205 x 13181 pixels span 216 x 279 mm: 1369.6 both.
      {"metafiles/pillow/drawing.emf", {1370, 1370}},
  };
  std::istringstream manifest(ReadDataFile("manifest.tsv"));
  const std::regex size96(R"(\(=(\d+)x(\d+) px at 96 dpi\))");
  const std::regex expectedMessage(R"(-> expected: (.+)$)");
  std::string line;
  int rows = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() < 6 || (fields[1] != "wmf" && fields[1] != "emf")) continue;
    ++rows;
    const std::string& notes = fields[5];
    std::smatch match;
    Case c{fields[0].c_str(), ReadDataFile(fields[0]), 0, 0, ""};
    std::string message;
    if (std::regex_search(notes, match, expectedMessage)) {
      message = match[1];
      c.message = message.c_str();
      const auto reason = rejected.find(fields[0]);
      if (reason != rejected.end()) c.fault = reason->second;
    } else if (const auto size = enhanced.find(fields[0]); size != enhanced.end()) {
      c.width = size->second.first;
      c.height = size->second.second;
    } else {
      ASSERT_TRUE(std::regex_search(notes, match, size96)) << fields[0];
      c.width = std::stoi(match[1]);
      c.height = std::stoi(match[2]);
    }
    Check(c);
  }
  EXPECT_EQ(rows, 9);
}

}  // namespace
}  // namespace i2v
