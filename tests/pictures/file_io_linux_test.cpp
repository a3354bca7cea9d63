// Reading and writing files where only Linux can show it: a symbolic link
// kept by name, a pipe named by its descriptor, a full disk, a file size
// limit, and glibc's words for an error.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "tests/pictures/file_io_folder.h"

namespace i2v {
namespace {

namespace fs = std::filesystem;

using ReadWholeFileTest = FileIoFolder;
using WriteFileTest = FileIoFolder;

TEST(SystemErrorText, IsTheSystemsDescription) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

using FullPathTest = FileIoFolder;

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

TEST_F(ReadWholeFileTest, ReadsAPipeToItsEndThoughItReportsNoSize) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = AllByteValues(std::size_t{300} * 1000);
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

TEST_F(WriteFileTest, FullDiskGivesStreamWriteError) {
  EXPECT_EQ(FileErrorOf([] { WriteWholeFile("/dev/full", "result text\r\n"); }),
            "Stream write error");
  // Gathered small pieces fail too, when they are finally written.
  EXPECT_EQ(FileErrorOf([] {
              WriteFile("/dev/full", [](const ByteSink& write) {
                write("a");
                write("b");
              });
            }),
            "Stream write error");
}

TEST_F(WriteFileTest, WriteFailingMidwayKeepsWhatWasWritten) {
  // A file size limit makes the system accept a short write, then refuse
  // the rest, as a disk that fills up while writing does.
  const std::string path = PathOf("limited");
  const std::string bytes = AllByteValues(std::size_t{600} * 1000);
  constexpr rlim_t kLimit = rlim_t{64} * 1024;
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_NE(previousHandler, SIG_ERR);
  rlimit limited = previous;
  limited.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string message = FileErrorOf([&] { WriteWholeFile(path, bytes); });
  // Checked: a limit or a handler left in place would upset the tests that follow.
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  EXPECT_NE(std::signal(SIGXFSZ, previousHandler), SIG_ERR);
  EXPECT_EQ(message, "Stream write error");
  EXPECT_EQ(FirstDifference(Get(path), bytes.substr(0, kLimit)), std::string::npos);
}

}  // namespace
}  // namespace i2v
