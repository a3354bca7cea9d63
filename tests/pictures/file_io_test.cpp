// Reading and writing whole files, and the messages their failures give.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "tests/pictures/temp_folder.h"

namespace i2v {
namespace {

namespace fs = std::filesystem;

class TempFolder : public testing::TempFolder {
 protected:

  // Every byte value, in an order that never repeats at a power-of-two
  // distance, so a piece read from the wrong offset shows.
  static std::string AllByteValues(std::size_t length) {
    std::string bytes(length, '\0');
    std::uint32_t state = 0x12345678;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
  }

  // Where two byte strings first differ, or npos; keeps a failure's output
  // short when the strings run to megabytes.
  static std::size_t FirstDifference(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ia == a.end() && ib == b.end() ? std::string::npos : static_cast<std::size_t>(ia - a.begin());
  }

  template <typename Call>
  static std::string FileErrorOf(Call call) {
    try {
      call();
    } catch (const FileError& error) {
      return error.what();
    }
    return "(no FileError)";
  }
};

using FullPathTest = TempFolder;

TEST_F(FullPathTest, MakesAbsoluteAndNormalisesByNameOnly) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  fs::create_directory(folder_ / "real");
  fs::create_directory_symlink(folder_ / "real", folder_ / "link");
  struct Case {
    const char* name;
    std::string path;
    std::string full;
  };
  const std::string base = folder_.string();
  const Case cases[] = {
      {"relative_name", "picture.bmp", base + "/picture.bmp"},
      {"dot_folder", "./a/picture.bmp", base + "/a/picture.bmp"},
      {"parent_resolved_by_name", "a/../picture.bmp", base + "/picture.bmp"},
      {"absolute_kept", "/x/y/picture.png", "/x/y/picture.png"},
      {"doubled_separators_and_dots", "/x//y/./z/../picture.png", "/x/y/picture.png"},
      {"symbolic_link_kept", "link/picture.png", base + "/link/picture.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullPath(c.path), c.full);
  }
  fs::current_path(previous);
}

TEST(SystemErrorText, DropsTrailingBlanksAndFullStops) {
  struct Case {
    const char* name;
    const char* text;
    const char* trimmed;
  };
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
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

using ReadWholeFileTest = TempFolder;

TEST_F(ReadWholeFileTest, GivesEveryByteOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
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
    EXPECT_EQ(read.size(), c.bytes.size());
    EXPECT_EQ(FirstDifference(read, c.bytes), std::string::npos);
  }
}

TEST_F(ReadWholeFileTest, ReadsAPipeToItsEndThoughItReportsNoSize) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = AllByteValues(300 * 1000);
  std::thread writer([&] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t written = ::write(ends[1], rest.data(), rest.size());
      if (written <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(ends[1]);
  });
  const std::string read = ReadWholeFile("/dev/fd/" + std::to_string(ends[0]));
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(read.size(), bytes.size());
  EXPECT_EQ(FirstDifference(read, bytes), std::string::npos);
}

TEST_F(ReadWholeFileTest, ReportsTheFullPathAndTheSystemsReason) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  fs::create_directory(folder_ / "sub");
  Put(PathOf("file"), "x");
  const std::string base = folder_.string();
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"missing_relative", "missing.bmp",
       "Cannot open file \"" + base + "/missing.bmp\". No such file or directory"},
      {"missing_with_parent_step", "sub/../missing.png",
       "Cannot open file \"" + base + "/missing.png\". No such file or directory"},
      {"missing_folder", base + "/none/picture.ico",
       "Cannot open file \"" + base + "/none/picture.ico\". No such file or directory"},
      {"under_a_regular_file", base + "/file/picture.bmp",
       "Cannot open file \"" + base + "/file/picture.bmp\". Not a directory"},
      {"a_folder", "sub", "Cannot open file \"" + base + "/sub\". Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(c.path); }), c.message);
  }
  fs::current_path(previous);
}

using WriteFileTest = TempFolder;

TEST_F(WriteFileTest, CreatesOrReplacesWithExactlyTheBytes) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file yet
    std::string bytes;
  };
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
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(Get(path), c.bytes);
  }
}

TEST_F(WriteFileTest, KeepsThePiecesInOrderWhateverTheirSizes) {
  std::string expected;
  const std::string path = PathOf("pieces");
  WriteFile(path, [&](const ByteSink& write) {
    for (std::size_t i = 0; i < 3000; ++i) {
      // Mostly small pieces, now and then one larger than any gathering buffer.
      const std::size_t length = i % 997 == 0 ? 700 * 1000 : i % 13;
      const std::string piece(length, static_cast<char>('a' + i % 26));
      expected += piece;
      write(piece);
    }
  });
  EXPECT_EQ(FirstDifference(Get(path), expected), std::string::npos);
}

TEST_F(WriteFileTest, CannotCreateLeavesEverythingAsItWas) {
  fs::create_directory(folder_ / "folder");
  Put(PathOf("regular"), "kept");
  const std::string base = folder_.string();
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"missing_folder", base + "/none/result.txt",
       "Cannot create file \"" + base + "/none/result.txt\". No such file or directory"},
      {"folder_as_file_name", base + "/folder",
       "Cannot create file \"" + base + "/folder\". Is a directory"},
      {"under_a_regular_file", base + "/regular/result.txt",
       "Cannot create file \"" + base + "/regular/result.txt\". Not a directory"},
      {"parent_step_shown_resolved", base + "/folder/../none/x.bmp",
       "Cannot create file \"" + base + "/none/x.bmp\". No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileErrorOf([&] { WriteWholeFile(c.path, "new bytes"); }), c.message);
  }
  EXPECT_FALSE(fs::exists(folder_ / "none"));
  EXPECT_TRUE(fs::is_directory(folder_ / "folder"));
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
  EXPECT_EQ(Get(PathOf("regular")), "kept");
}

TEST_F(WriteFileTest, FullDiskGivesStreamWriteError) {
  EXPECT_EQ(FileErrorOf([] { WriteWholeFile("/dev/full", "result text\r\n"); }),
            "Stream write error");
  // Gathered small pieces fail too, when they are finally written.
  EXPECT_EQ(FileErrorOf([] {
              WriteFile("/dev/full", [](const ByteSink& write) { write("a"); write("b"); });
            }),
            "Stream write error");
}

TEST_F(WriteFileTest, WriteFailingMidwayKeepsWhatWasWritten) {
  // A file size limit makes the system accept a short write, then refuse
  // the rest, as a disk that fills up while writing does.
  const std::string path = PathOf("limited");
  const std::string bytes = AllByteValues(600 * 1000);
  constexpr rlim_t kLimit = 64 * 1024;
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  limited.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string message = FileErrorOf([&] { WriteWholeFile(path, bytes); });
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(message, "Stream write error");
  EXPECT_EQ(FirstDifference(Get(path), bytes.substr(0, kLimit)), std::string::npos);
}

}  // namespace
}  // namespace i2v
