// Reading and writing whole files, and the messages their failures give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "tests/pictures/file_io_folder.h"
#include "tests/support/run_program.h"
#include "tests/support/system_texts.h"

namespace i2v {
namespace {

namespace fs = std::filesystem;
using support::Says;
using support::SystemPath;

// Runs the file functions against real files in the fixture's folder and compares results byte for
// byte or as exact message text. The read tests lay files down with Put and call ReadWholeFile;
// the write tests call WriteWholeFile or WriteFile and fetch the outcome with Get. Failures go
// through FileErrorOf, which turns a thrown FileError into its text, so a call that wrongly
// succeeds also shows as a mismatch. Most tests loop over a table whose case name labels a
// failure.
TEST(SystemErrorText, DropsTrailingBlanksAndFullStops) {
  struct Case {
    const char* name;
    const char* text;
    const char* trimmed;
  };
  // Blanks and stops are dropped in whatever mix they come: "Gone.. . " loses its last five
  // characters. A stop with text after it stays.
  const Case cases[] = {
      {"windows_style", "Access is denied. ", "Access is denied"},
      {"several_stops_and_blanks", "Gone.. . ", "Gone"},
      {"inner_stop_kept", "No such file. Really", "No such file. Really"},
      {"nothing_to_drop", "Is a directory", "Is a directory"},
      {"only_stops", " . ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimErrorText(c.text), c.trimmed);
  }
}

using ReadWholeFileTest = FileIoFolder;

TEST_F(ReadWholeFileTest, GivesEveryByteOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The length 7 is given because a string made from the bare literal would end at the NUL, as
  // "A". The last size, 9437191, is odd, so two halves of it cannot be equally long.
  const Case cases[] = {
      {"empty_file", ""},
      {"nul_and_high_bytes", std::string("A\0B\xFF\r\n\x98", 7)},
      {"larger_than_one_read_buffer", AllByteValues(3 * 1024 * 1024 + 5)},
      // Large files are read in two halves at once; neither may be lost or swapped.
      {"read_in_two_halves", AllByteValues(9 * 1024 * 1024 + 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(c.name);
    Put(path, c.bytes);
    const std::string read = ReadWholeFile(path);
    // FirstDifference also catches a string that is merely cut short; this check puts both lengths
    // in the failure's output.
    EXPECT_EQ(read.size(), c.bytes.size());
    EXPECT_EQ(FirstDifference(read, c.bytes), std::string::npos);
  }
}

TEST_F(ReadWholeFileTest, ReportsTheFullPathAndTheSystemsReason) {
  // The working folder belongs to the whole process, so it is saved here and put back at the end.
  // The relative cases need it to be the test's folder.
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  fs::create_directory(folder_ / "sub");
  Put(PathOf("file"), "x");
  const std::string base = Utf8FromPath(folder_);
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"missing_relative", "missing.bmp",
       "Cannot open file \"" + SystemPath(base + "/missing.bmp") + "\". " + Says().noSuchFile},
      {"missing_with_parent_step", "sub/../missing.png",
       "Cannot open file \"" + SystemPath(base + "/missing.png") + "\". " + Says().noSuchFile},
      {"missing_folder", base + "/none/picture.ico",
       "Cannot open file \"" + SystemPath(base + "/none/picture.ico") + "\". " + Says().noSuchFolder},
      {"under_a_regular_file", base + "/file/picture.bmp",
       "Cannot open file \"" + SystemPath(base + "/file/picture.bmp") + "\". " + Says().fileOnTheWay},
      {"a_folder", "sub", "Cannot open file \"" + SystemPath(base + "/sub") + "\". " + Says().folderAsFile},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(c.path); }), c.message);
  }
  // The loop uses EXPECT, which does not leave the test, so a mismatched case still gets here.
  fs::current_path(previous);
}

using WriteFileTest = FileIoFolder;

TEST_F(WriteFileTest, CreatesOrReplacesWithExactlyTheBytes) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file yet
    std::string bytes;
  };
  // The 40-character file replaced by "short" would keep 35 old characters if it were overwritten
  // without being cut.
  const Case cases[] = {
      {"new_file", nullptr, std::string("line\r\n\0\xE0", 8)},
      {"new_empty_file", nullptr, ""},
      {"longer_file_replaced", "0123456789012345678901234567890123456789", "short"},
      {"file_emptied", "old text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(c.name);
    if (c.before != nullptr) Put(path, c.before);
    WriteWholeFile(path, c.bytes);
    // Writing no bytes must still create the file, so its existence is checked apart from its
    // content.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(Get(path), c.bytes);
  }
}

TEST_F(WriteFileTest, KeepsThePiecesInOrderWhateverTheirSizes) {
  std::string expected;
  const std::string path = PathOf("pieces");
  WriteFile(path, [&](const ByteSink& write) {
    // Lengths run from 0 to 12, except for four pieces of 700000 bytes at 0, 997, 1994 and 2991.
    // Piece 997 is all 'j' and is followed by ten 'k', so a large piece overtaking gathered small
    // ones would show.
    for (std::size_t i = 0; i < 3000; ++i) {
      // Mostly small pieces, now and then one larger than any gathering buffer.
      const std::size_t length = i % 997 == 0 ? std::size_t{700} * 1000 : i % 13;
      const std::string piece(length, static_cast<char>('a' + i % 26));
      expected += piece;
      // The piece is destroyed at the end of each pass, so the sink must be done with its bytes
      // when it returns.
      write(piece);
    }
  });
  EXPECT_EQ(FirstDifference(Get(path), expected), std::string::npos);
}

TEST_F(WriteFileTest, CannotCreateLeavesEverythingAsItWas) {
  fs::create_directory(folder_ / "folder");
  Put(PathOf("regular"), "kept");
  const std::string base = Utf8FromPath(folder_);
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"missing_folder", base + "/none/result.txt",
       "Cannot create file \"" + SystemPath(base + "/none/result.txt") + "\". " + Says().noSuchFolder},
      {"folder_as_file_name", base + "/folder",
       "Cannot create file \"" + SystemPath(base + "/folder") + "\". " + Says().folderAsFile},
      {"under_a_regular_file", base + "/regular/result.txt",
       "Cannot create file \"" + SystemPath(base + "/regular/result.txt") + "\". " + Says().fileOnTheWay},
      {"parent_step_shown_resolved", base + "/folder/../none/x.bmp",
       "Cannot create file \"" + SystemPath(base + "/none/x.bmp") + "\". " + Says().noSuchFolder},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileErrorOf([&] { WriteWholeFile(c.path, "new bytes"); }), c.message);
  }
  // A missing parent folder must not be created on the way to the failure.
  EXPECT_FALSE(fs::exists(folder_ / "none"));
  EXPECT_TRUE(fs::is_directory(folder_ / "folder"));
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
  EXPECT_EQ(Get(PathOf("regular")), "kept");
}

}  // namespace
}  // namespace i2v
