// Reading and writing files where Windows shows it: drive letters and its
// own separator in the messages' paths, a file another program is writing,
// and the system's own words for an error.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "tests/pictures/file_io_folder.h"

namespace i2v {
namespace {

namespace fs = std::filesystem;

using FullPathTest = FileIoFolder;
using ReadWholeFileTest = FileIoFolder;

TEST_F(FullPathTest, HasTheDriveAndTheSystemsSeparator) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  const std::string base = Utf8FromPath(folder_);
  ASSERT_EQ(base.substr(1, 2), ":\\") << base;
  struct Case {
    const char* name;
    std::string path;
    std::string full;
  };
  const Case cases[] = {
      {"relative_with_forward_separators", "a/b/picture.bmp", base + "\\a\\b\\picture.bmp"},
      {"parent_resolved_by_name", "a\\..\\picture.bmp", base + "\\picture.bmp"},
      {"rooted_on_the_current_drive", "\\x/y\\picture.png", base.substr(0, 2) + "\\x\\y\\picture.png"},
      {"other_drive_kept", "D:/x//y/./picture.png", "D:\\x\\y\\picture.png"},
      {"cyrillic_kept_as_utf8", "\xD0\xBA\xD0\xBE\xD1\x82.png", base + "\\\xD0\xBA\xD0\xBE\xD1\x82.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullPath(c.path), c.full);
  }
  fs::current_path(previous);
}

TEST(SystemErrorText, IsTheSystemsDescriptionWithoutItsLineBreak) {
  const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_EQ(SystemErrorText(ERROR_SHARING_VIOLATION).find_first_of("\r\n"), std::string::npos);
}

TEST_F(ReadWholeFileTest, AFileAnotherProgramWritesIsNotRead) {
  const std::string path = PathOf("being_written.bmp");
  Put(path, "BM");
  // Another program has it open for writing and lets others only read.
  const HANDLE writer = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(path); }),
            "Cannot open file \"" + path + "\". " + SystemErrorText(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);
  EXPECT_EQ(ReadWholeFile(path), "BM");
}

TEST_F(ReadWholeFileTest, CyrillicNamesOpenAndSave) {
  fs::create_directory(PathFromUtf8(PathOf("\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0")));
  const std::string path = PathOf("\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/\xD0\xBA\xD0\xBE\xD1\x82.txt");
  WriteWholeFile(path, "\xEA\xEE\xF2\r\n");
  EXPECT_EQ(ReadWholeFile(path), "\xEA\xEE\xF2\r\n");
  EXPECT_TRUE(fs::exists(PathFromUtf8(path)));
}

}  // namespace
}  // namespace i2v
