// The format list, the dialogs' filter string and the extension rule.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "pictures/formats.h"

namespace i2v {
namespace {

// Pins down the format table and the lookups built around it: by extension, by leading bytes, and
// as the dialogs' filter text. The table's order matters, since the filter lists it backwards and
// JPEG data is reported as "jpg", the first of three entries sharing one kind. Both lookups give a
// pointer to an entry, or null when nothing fits, so the tests check for null before they look
// inside. The last test holds the installer script to the same set of extensions, so a format
// added to one must be added to the other.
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
      {"jpg", "JPEG Image File", PictureKind::Jpeg},
      {"jpeg", "JPEG Image File", PictureKind::Jpeg},
      {"jpe", "JPEG Image File", PictureKind::Jpeg},
      {"gif", "GIF Image", PictureKind::Gif},
      {"webp", "WebP Image", PictureKind::WebP},
  };
  // Asserted, not expected: the loop below indexes both lists by the same count.
  ASSERT_EQ(PictureFormats.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].extension);
    EXPECT_STREQ(PictureFormats[i].extension, expected[i].extension);
    EXPECT_STREQ(PictureFormats[i].description, expected[i].description);
    EXPECT_EQ(PictureFormats[i].kind, expected[i].kind);
  }
}

// The text is pairs of description and pattern parted by '|'. The first pair joins all the
// patterns with ';', and its description repeats them in brackets.
TEST(PictureFilter, RunsFromTheLastRegisteredFormatToTheFirstAfterAll) {
  EXPECT_EQ(PictureFilter(),
            "All (*.webp;*.gif;*.jpe;*.jpeg;*.jpg;*.png;*.bmp;*.ico;*.emf;*.wmf)|"
            "*.webp;*.gif;*.jpe;*.jpeg;*.jpg;*.png;*.bmp;*.ico;*.emf;*.wmf|"
            "WebP Image (*.webp)|*.webp|GIF Image (*.gif)|*.gif|"
            "JPEG Image File (*.jpe)|*.jpe|JPEG Image File (*.jpeg)|*.jpeg|"
            "JPEG Image File (*.jpg)|*.jpg|"
            "Portable Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
            "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

TEST(ExtensionOf, TakesWhatFollowsTheLastDotOfTheName) {
  struct Case {
    const char* name;
    const char* path;
    const char* extension;
  };
  // A dot counts only after the last '/', '\' or ':', whatever the system, so "a.b:picture" has no
  // extension. The result leaves the dot out, which makes "picture." and "picture" alike. A name
  // that is only a dot and letters does have one: ".wmf" gives "wmf", where std::filesystem would
  // give none.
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

// The extension must match as a whole and come without its dot, the form ExtensionOf returns;
// "pn", "pngg" and ".png" all find nothing.
TEST(FindFormat, MatchesWithoutRegardToAsciiCase) {
  struct Case {
    const char* name;
    const char* extension;
    const char* found;  // nullptr: no format
  };
  // clang-format off
  const Case cases[] = {
      {"png_lower", "png", "png"},
      {"png_upper", "PNG", "png"},
      {"bmp_mixed", "bMp", "bmp"},
      {"ico", "ICO", "ico"},
      {"emf", "Emf", "emf"},
      {"wmf", "wmf", "wmf"},
      {"jpg", "JPG", "jpg"},
      {"jpeg", "Jpeg", "jpeg"},
      {"jpe", "jpe", "jpe"},
      {"gif", "GIF", "gif"},
      {"webp", "WebP", "webp"},
      {"tiff_unknown", "tif", nullptr},
      {"empty", "", nullptr},
      {"prefix_only", "pn", nullptr},
      {"longer", "pngg", nullptr},
      {"with_dot", ".png", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureFormat* format = FindFormat(c.extension);
    if (c.found == nullptr) {
      EXPECT_EQ(format, nullptr);
    } else {
      // Asserted because the next line reads through the pointer.
      ASSERT_NE(format, nullptr);
      EXPECT_STREQ(format->extension, c.found);
    }
  }
}

TEST(FormatBySignature, NamesTheFormatFromTheFirstBytes) {
  // Appending one value at a time keeps zero bytes, which would end a string made from a plain
  // literal.
  const auto bytes = [](std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) s += static_cast<char>(v);
    return s;
  };
  // An EMF header record: type 1, size 108, bounds, frame, then " EMF".
  std::string emf = bytes({1, 0, 0, 0, 108, 0, 0, 0}) + std::string(32, '\0') + " EMF";
  struct Case {
    const char* name;
    std::string first;
    const char* found;  // nullptr: no format
  };
  // The EMF sample is 8 + 32 + 4 = 44 bytes with " EMF" at offset 40, so its first 40 bytes lack
  // just the signature, and replacing byte 0 changes just the record type. JPEG needs three bytes,
  // FF D8 FF, so FF D8 alone is refused. RIFF is only a container: the form name at offset 8
  // decides, and a file cut before it is no match.
  const Case cases[] = {
      {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), "png"},
      {"png_signature_only", "\x89PNG\r\n\x1A\n", "png"},
      {"png_one_byte_short", "\x89PNG\r\n\x1A", nullptr},
      {"png_line_ends_translated", "\x89PNG\n\x1A\n", nullptr},
      {"bmp", std::string("BM\x36\x00\x00\x00", 6), "bmp"},
      {"bmp_two_bytes", "BM", "bmp"},
      {"bmp_lower_case", "bm", nullptr},
      {"ico", bytes({0, 0, 1, 0, 1, 0}), "ico"},
      {"cursor_is_no_icon", bytes({0, 0, 2, 0, 1, 0}), nullptr},
      {"jpeg_jfif", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "jpg"},
      {"jpeg_exif", "\xFF\xD8\xFF\xE1", "jpg"},
      {"jpeg_soi_only", "\xFF\xD8", nullptr},
      {"gif87a", "GIF87a", "gif"},
      {"gif89a", std::string("GIF89a\x18\x00", 8), "gif"},
      {"gif_other_version", "GIF88a", nullptr},
      {"webp", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "webp"},
      {"riff_wave", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), nullptr},
      {"riff_cut_before_form", std::string("RIFF\x24\0", 6), nullptr},
      {"placeable_wmf", bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0}), "wmf"},
      {"emf", emf, "emf"},
      {"emf_without_signature", emf.substr(0, 40), nullptr},
      {"emf_record_type_2", bytes({2}) + emf.substr(1), nullptr},
      {"empty", "", nullptr},
      {"text", "hello, world", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureFormat* format = FormatBySignature(c.first);
    if (c.found == nullptr) {
      // The streamed text is evaluated only when the check fails, and then the pointer is not
      // null.
      EXPECT_EQ(format, nullptr) << format->extension;
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_STREQ(format->extension, c.found);
    }
  }
}

// The Windows installer offers the program in Explorer's "Open with" for
// each picture type it opens: its list must be the format list.
TEST(PictureFormats, AreTheTypesTheWindowsInstallerOffers) {
  std::ifstream in(I2V_WINDOWS_INSTALLER);
  const std::string script(std::istreambuf_iterator<char>(in), {});
  // A script that cannot be opened reads as empty text, so a wrong path is reported here.
  ASSERT_FALSE(script.empty()) << I2V_WINDOWS_INSTALLER;
  const std::size_t begin = script.find("!macro ForEachPictureType");
  // If the macro is missing, begin is npos and this search finds nothing either, so both can be
  // checked afterwards.
  const std::size_t end = script.find("!macroend", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string list = script.substr(begin, end - begin);
  // Captures the extension without its dot: ${MACRO} ".png" gives "png". Capitals do not match, so
  // a type listed as ".PNG" would count as missing.
  static const std::regex kType(R"re(\$\{MACRO\} "\.([a-z0-9]+)")re");
  std::set<std::string> offered;
  // The iterators refer to both list and kType, so both must be named objects that outlive the
  // loop.
  for (auto it = std::sregex_iterator(list.begin(), list.end(), kType);
       it != std::sregex_iterator(); ++it) {
    offered.insert((*it)[1]);
  }
  std::set<std::string> known;
  for (const PictureFormat& format : PictureFormats) known.insert(format.extension);
  // Comparing sets ignores order and repeats but fails on an extension that either side lacks.
  EXPECT_EQ(offered, known);
}

}  // namespace
}  // namespace i2v
