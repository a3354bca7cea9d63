// The format list, the dialogs' filter string and the extension rule.
#include <gtest/gtest.h>

#include <string>

#include "pictures/formats.h"

namespace i2v {
namespace {

TEST(PictureFormats, ListedInRegistrationOrderWithTheirDescriptionsAndKinds) {
  struct Expected {
    const char* extension;
    const char* description;
    PictureKind kind;
  };
  const Expected expected[] = {
      {"wmf", "Metafiles", PictureKind::Metafile},
      {"emf", "Enhanced Metafiles", PictureKind::Metafile},
      {"ico", "Icons", PictureKind::Icon},
      {"bmp", "Bitmaps", PictureKind::Bitmap},
      {"png", "Portable Network Graphics", PictureKind::Png},
  };
  ASSERT_EQ(PictureFormats.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].extension);
    EXPECT_STREQ(PictureFormats[i].extension, expected[i].extension);
    EXPECT_STREQ(PictureFormats[i].description, expected[i].description);
    EXPECT_EQ(PictureFormats[i].kind, expected[i].kind);
  }
}

TEST(PictureFilter, RunsFromTheLastRegisteredFormatToTheFirstAfterAll) {
  EXPECT_EQ(PictureFilter(),
            "All (*.png;*.bmp;*.ico;*.emf;*.wmf)|*.png;*.bmp;*.ico;*.emf;*.wmf|"
            "Portable Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
            "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

TEST(ExtensionOf, TakesWhatFollowsTheLastDotOfTheName) {
  struct Case {
    const char* name;
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"plain", "picture.bmp", "bmp"},
      {"spelling_kept", "PICTURE.Png", "Png"},
      {"last_dot_wins", "archive.tar.png", "png"},
      {"no_dot", "picture", ""},
      {"trailing_dot", "picture.", ""},
      {"dot_only_in_folder_slash", "/home/user/my.pictures/picture", ""},
      {"dot_only_in_folder_backslash", "C:\\my.pictures\\picture", ""},
      {"dot_only_before_drive_colon", "a.b:picture", ""},
      {"folder_dots_and_name_dot", "/a.b/c.d/picture.ico", "ico"},
      {"hidden_file", "/home/user/.wmf", "wmf"},
      {"relative_parent", "../picture.emf", "emf"},
      {"empty_name", "", ""},
      {"ends_in_separator", "pictures.d/", ""},
      {"extension_with_blank", "picture.b mp", "b mp"},
      {"non_ascii_bytes_kept", "\xCF\xE8\xEA.\xE1\xEC\xEF", "\xE1\xEC\xEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
  }
}

TEST(FindFormat, MatchesWithoutRegardToAsciiCase) {
  struct Case {
    const char* name;
    const char* extension;
    const char* found;  // nullptr: no format
  };
  const Case cases[] = {
      {"png_lower", "png", "png"},
      {"png_upper", "PNG", "png"},
      {"bmp_mixed", "bMp", "bmp"},
      {"ico", "ICO", "ico"},
      {"emf", "Emf", "emf"},
      {"wmf", "wmf", "wmf"},
      {"jpg_unknown", "jpg", nullptr},
      {"empty", "", nullptr},
      {"prefix_only", "pn", nullptr},
      {"longer", "pngg", nullptr},
      {"with_dot", ".png", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureFormat* format = FindFormat(c.extension);
    if (c.found == nullptr) {
      EXPECT_EQ(format, nullptr);
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_STREQ(format->extension, c.found);
    }
  }
}

}  // namespace
}  // namespace i2v
