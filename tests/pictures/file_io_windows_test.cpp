// Reading and writing files where Windows shows it: drive letters and its
// own separator in the messages' paths, a file another program is writing,
// the system's own words for an error, and paths past the old 260-character
// limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "pictures/windows_text.h"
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
  // clang-format off
  const Case cases[] = {
      {"relative_with_forward_separators", "a/b/picture.bmp", base + "\\a\\b\\picture.bmp"},
      {"parent_resolved_by_name", "a\\..\\picture.bmp", base + "\\picture.bmp"},
      {"rooted_on_the_current_drive", "\\x/y\\picture.png", base.substr(0, 2) + "\\x\\y\\picture.png"},
      {"other_drive_kept", "D:/x//y/./picture.png", "D:\\x\\y\\picture.png"},
      {"cyrillic_kept_as_utf8", "\xD0\xBA\xD0\xBE\xD1\x82.png", base + "\\\xD0\xBA\xD0\xBE\xD1\x82.png"},
  };
  // clang-format on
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
  const HANDLE writer = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(path); }),
            "Cannot open file \"" + path + "\". " + SystemErrorText(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);
  EXPECT_EQ(ReadWholeFile(path), "BM");
}

TEST_F(ReadWholeFileTest, CyrillicNamesOpenAndSave) {
  fs::create_directory(PathFromUtf8(PathOf("\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0")));
  const std::string path =
      PathOf("\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/\xD0\xBA\xD0\xBE\xD1\x82.txt");
  WriteWholeFile(path, "\xEA\xEE\xF2\r\n");
  EXPECT_EQ(ReadWholeFile(path), "\xEA\xEE\xF2\r\n");
  EXPECT_TRUE(fs::exists(PathFromUtf8(path)));
}

TEST(ExtendedLengthPathTest, GivesDrivesAndSharesTheirLongForm) {
  struct Case {
    const char* name;
    std::wstring full;
    std::wstring extended;
    std::wstring ordinary;  // what OrdinaryPath makes of the extended form
  };
  // clang-format off
  const Case cases[] = {
      {"drive", L"C:\\pictures\\cat.png", L"\\\\?\\C:\\pictures\\cat.png", L"C:\\pictures\\cat.png"},
      {"share", L"\\\\server\\share\\cat.png", L"\\\\?\\UNC\\server\\share\\cat.png",
       L"\\\\server\\share\\cat.png"},
      {"already_long", L"\\\\?\\D:\\x.png", L"\\\\?\\D:\\x.png", L"D:\\x.png"},
      {"share_already_long", L"\\\\?\\UNC\\s\\x.png", L"\\\\?\\UNC\\s\\x.png", L"\\\\s\\x.png"},
      {"device", L"\\\\.\\NUL", L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtendedLengthPath(c.full), c.extended);
    EXPECT_EQ(OrdinaryPath(c.extended), c.ordinary);
  }
}

TEST_F(FullPathTest, LongPathsTakeTheirFullLongFormAndShortOnesStayAsGiven) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  const std::wstring base = folder_.wstring();
  // Two folders of 150 characters: longer than the limit together, each
  // within the 255 a name may have.
  const std::string first(150, 'd');
  const std::string deep = first + "/" + std::string(150, 'e');
  const std::wstring wideDeep = std::wstring(150, L'd') + L"\\" + std::wstring(150, L'e');
  struct Case {
    const char* name;
    std::string path;
    std::wstring system;
  };
  // clang-format off
  const Case cases[] = {
      {"short_relative_as_given", "a/cat.png", L"a/cat.png"},
      {"short_drive_as_given", "C:\\x\\cat.png", L"C:\\x\\cat.png"},
      {"long_relative", deep + "/cat.png", L"\\\\?\\" + base + L"\\" + wideDeep + L"\\cat.png"},
      {"long_with_parent_folders", "x/../" + deep + "/./cat.png",
       L"\\\\?\\" + base + L"\\" + wideDeep + L"\\cat.png"},
      {"long_drive", "D:/" + deep, L"\\\\?\\D:\\" + wideDeep},
      {"long_share", "//server/share/" + deep, L"\\\\?\\UNC\\server\\share\\" + wideDeep},
      // The long form is taken as it stands: no '/' is turned there.
      {"already_long_form", "\\\\?\\C:\\" + first + "\\" + std::string(150, 'e'), L"\\\\?\\C:\\" + wideDeep},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WidePath(c.path), c.system);
  }
  // From the limit less a temporary name's 12 characters on, the long form.
  const std::wstring full = base + L"\\";
  const std::size_t room = kLongPathFrom - full.size();
  EXPECT_EQ(WidePath(std::string(room - 1, 'n')), std::wstring(room - 1, L'n'));
  EXPECT_EQ(WidePath(std::string(room, 'n')), L"\\\\?\\" + full + std::wstring(room, L'n'));

  // A file 300 characters deep saves and reads back.
  ASSERT_TRUE(CreateDirectoryW(WidePath(first).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(WidePath(deep).c_str(), nullptr));
  const std::string file = deep + "/cat.txt";
  WriteWholeFile(file, "text");
  EXPECT_EQ(ReadWholeFile(file), "text");
  EXPECT_TRUE(DeleteFileW(WidePath(file).c_str()));
  EXPECT_TRUE(RemoveDirectoryW(WidePath(deep).c_str()));
  EXPECT_TRUE(RemoveDirectoryW(WidePath(first).c_str()));
  fs::current_path(previous);
}

}  // namespace
}  // namespace i2v
