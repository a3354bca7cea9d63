// The batch converter's parts that decide without running a picture: how a
// Windows command line is cut into arguments and patterns, how patterns
// become pictures, and what the file system is asked about names, links
// and patterns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/file_system.h"
#include "cli/options.h"
#include "pictures/file_io.h"
#include "tests/support/run_program.h"

namespace i2v::cli {
namespace {

namespace fs = std::filesystem;

// The program's own name is cut off, so the expected lists start at the first real argument. An
// argument is marked as a pattern when one of its wildcards stands outside quotes, and the quotes
// themselves never reach the text: "my pictures"\*.png becomes my pictures\*.png and is marked,
// while a"*"b becomes a*b and is not.
TEST(SplitCommandLineTest, CutsAsTheCRuntimeDoesAndMarksUnquotedWildcards) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<CommandLineArgument> arguments;
  };
  // clang-format off
  const Case cases[] = {
      {"program_only", "image2varnok-cli.exe", {}},
      {"quoted_program_with_blanks", "\"C:\\Program Files\\I2V\\cli.exe\" a.png", {{"a.png", false}}},
      {"blanks_and_tabs_part", "cli  a.png\t b.png ", {{"a.png", false}, {"b.png", false}}},
      {"star_is_a_pattern", "cli --output-dir out *.jpg", {{"--output-dir", false}, {"out", false}, {"*.jpg", true}}},
      {"question_mark_is_a_pattern", "cli shot?.png", {{"shot?.png", true}}},
      {"quoted_star_is_a_name", "cli \"*.jpg\"", {{"*.jpg", false}}},
      {"quoted_folder_unquoted_star", "cli \"my pictures\"\\*.png", {{"my pictures\\*.png", true}}},
      {"star_inside_quotes_of_a_longer_argument", "cli a\"*\"b", {{"a*b", false}}},
      {"backslashes_not_before_a_quote_stay", "cli C:\\pics\\a.png", {{"C:\\pics\\a.png", false}}},
      {"even_backslashes_before_a_quote_halve", "cli \"C:\\pics\\\\\" next", {{"C:\\pics\\", false}, {"next", false}}},
      {"odd_backslashes_before_a_quote_escape_it", "cli a\\\"b", {{"a\"b", false}}},
      {"doubled_quote_inside_quotes", "cli \"ab\"\"c\"", {{"ab\"c", false}}},
      {"empty_quoted_argument", "cli \"\" a.png", {{"", false}, {"a.png", false}}},
      {"unclosed_quote_runs_to_the_end", "cli \"a b", {{"a b", false}}},
      {"cyrillic_bytes_pass", "cli \xD0\xBA\xD0\xBE\xD1\x82*.png", {{"\xD0\xBA\xD0\xBE\xD1\x82*.png", true}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CommandLineArgument> got = SplitCommandLine(c.line);
    // The loop below indexes both lists by the same number, so a wrong count must end the test
    // here before one of them is read past its end.
    ASSERT_EQ(got.size(), c.arguments.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.arguments[i].text) << i;
      EXPECT_EQ(got[i].pattern, c.arguments[i].pattern) << i;
    }
  }
}

// ParseOptions gets its patterns expanded by a function passed in, so a fixed table stands in for
// the disk and no file needs to exist. The bool of an argument is the mark SplitCommandLine sets:
// only a marked picture is expanded, in its place among the others, and the number of pictures is
// judged after the expansion.
TEST(ParseOptionsTest, PatternsAmongThePicturesBecomeTheFilesTheyMatch) {
  const std::map<std::string, std::vector<std::string>> files = {
      {"*.bmp", {"a.bmp", "b.bmp"}}, {"one?.png", {"one1.png"}}, {"*.gif", {}}};
  // Keeps the patterns the parser asked about, for the last check of the test.
  std::vector<std::string> asked;
  const PatternExpansion expand = [&](const std::string& pattern) {
    asked.push_back(pattern);
    // A pattern the table lacks makes at() throw, which fails the test; a listed one with no files
    // gives an empty list, the input of the "no file matches" case.
    return files.at(pattern);
  };
  struct Case {
    const char* name;
    std::vector<CommandLineArgument> arguments;
    std::vector<std::string> pictures;
    std::string error;  // a usage error instead
  };
  // clang-format off
  const Case cases[] = {
      {"pattern_with_a_folder_option",
       {{"--output-dir", false}, {"out", false}, {"*.bmp", true}, {"c.png", false}},
       {"a.bmp", "b.bmp", "c.png"}, ""},
      {"one_match_is_a_single_picture", {{"-o", false}, {"r.txt", false}, {"one?.png", true}}, {"one1.png"}, ""},
      {"after_the_end_of_options",
       {{"--output-dir", false}, {"out", false}, {"--", false}, {"*.bmp", true}, {"-x.png", false}},
       {"a.bmp", "b.bmp", "-x.png"}, ""},
      {"quoted_wildcards_are_a_name", {{"*.bmp", false}}, {"*.bmp"}, ""},
      {"no_match_names_the_pattern", {{"--output-dir", false}, {"out", false}, {"*.gif", true}}, {},
       "no file matches '*.gif'"},
      {"several_matches_need_a_folder", {{"*.bmp", true}}, {},
       "2 pictures given; several pictures need --output-dir"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error.empty()) {
      try {
        // The failure on the next line is reached only when no exception came. An exception of
        // another type passes the handler and fails the test too.
        ParseOptions(c.arguments, expand);
        ADD_FAILURE() << "no usage error";
      } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), c.error);
      }
      // A case with an error has no pictures to compare, and the call below would throw outside
      // the try.
      continue;
    }
    EXPECT_EQ(ParseOptions(c.arguments, expand).pictures, c.pictures);
  }
  // An option's value is never a pattern to expand, even when marked.
  asked.clear();
  const Options options = ParseOptions({{"-o", false}, {"*.txt", true}, {"a.png", false}}, expand);
  EXPECT_EQ(options.output, "*.txt");
  // The output name above would also make the table throw, but the empty list shows directly that
  // the expansion was not called.
  EXPECT_TRUE(asked.empty());
}

// Letters are compared one by one and none is replaced by two: in the sharp s case "stra" is
// equal, then the sharp s itself is compared with S and comes after it. A name that is the
// beginning of the other comes first, whatever the case of either.
TEST(FileNamesTest, CaseIsIgnoredAsAFolderThatIgnoresItDoes) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    int order;  // the sign
  };
  // clang-format off
  const Case cases[] = {
      {"latin_letters", "Cat", "cat", 0},
      {"cyrillic_letters", "\xD0\x9A\xD0\x9E\xD0\xA2", "\xD0\xBA\xD0\xBE\xD1\x82", 0},  // КОТ, кот
      {"greek_letters", "\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF", 0},                      // ΣΟ, σο
      {"different_letters", "cat", "dog", -1},
      {"prefix_first", "cat", "CATS", -1},
      {"longer_second", "cats", "CAT", 1},
      {"sharp_s_is_no_double_s", "stra\xC3\x9F" "e", "STRASSE", 1},
      {"digits_and_dots", "shot-01.txt", "SHOT-01.TXT", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int order = CompareIgnoringCase(c.first, c.second);
    // The comparison promises only a sign, so it is reduced to -1, 0 or 1 before it is compared.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    // Swapping the names must turn the sign round; an order without this property cannot be used
    // for sorting or for looking names up.
    const int back = CompareIgnoringCase(c.second, c.first);
    EXPECT_EQ((back > 0) - (back < 0), -c.order);
  }
}

// Gives each test a folder of its own on the real disk, since links and folder listings are what
// is tested here. Names pass through the UTF-8 conversions both ways, because the functions under
// test take and return UTF-8 text.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = support::MakeTemporaryFolder("i2v-fs-"); }
  // Removes links as links, without following them, so the order in which links and targets go
  // does not matter.
  void TearDown() override { fs::remove_all(folder_); }

  std::string At(const std::string& name) const {
    return Utf8FromPath(folder_ / PathFromUtf8(name));
  }
  void Put(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes can be read by the next one. The parent folder must exist already.
    std::ofstream(folder_ / PathFromUtf8(name), std::ios::binary) << bytes;
  }
  // A symbolic link, or false where the system lets this process make none
  // (Windows without the privilege or developer mode).
  bool Symlink(const std::string& target, const std::string& link) const {
    std::error_code error;
    // The target is stored as written and is later resolved from the folder that holds the link,
    // not from the test's folder. The error code keeps a refusal from throwing.
    fs::create_symlink(PathFromUtf8(target), folder_ / PathFromUtf8(link), error);
    return !error;
  }

  fs::path folder_;
};

// The files are made in an order that is not sorted, so the sorted result is the function's own
// work. The results repeat the folder exactly as the pattern spelled it. A '?' stands for one
// character, and both a pattern without matches and a missing folder give an empty list, not an
// error.
TEST_F(FileSystemTest, FilesMatchingKeepsThePatternsFolderAndSortsTheNames) {
  fs::create_directory(folder_ / "sub");
  for (const char* name : {"sub/b2.bmp", "sub/a1.bmp", "sub/a2.bmp", "sub/c.png"}) Put(name, "x");
  const std::string folder = Utf8FromPath(folder_ / "sub") + "/";
  EXPECT_EQ(FilesMatching(folder + "*.bmp"),
            (std::vector<std::string>{folder + "a1.bmp", folder + "a2.bmp", folder + "b2.bmp"}));
  EXPECT_EQ(FilesMatching(folder + "a?.bmp"),
            (std::vector<std::string>{folder + "a1.bmp", folder + "a2.bmp"}));
  EXPECT_EQ(FilesMatching(folder + "*.gif"), std::vector<std::string>{});
  EXPECT_EQ(FilesMatching(Utf8FromPath(folder_ / "none") + "/*.bmp"), std::vector<std::string>{});
}

TEST_F(FileSystemTest, FollowLinksFindsWhereTheBytesGo) {
  Put("target.txt", "old");
  fs::create_directory(folder_ / "inner");
  // A name that is no link leads to itself, as the system names it.
  const std::optional<LinkEnd> plain = FollowLinks(At("inner/../target.txt"));
  ASSERT_TRUE(plain.has_value());
  // Compares the files themselves, not the spelling of their paths, which may differ after the
  // ".." is resolved.
  EXPECT_TRUE(fs::equivalent(PathFromUtf8(plain->path), folder_ / "target.txt"));
  EXPECT_EQ(plain->kind, PathKind::Regular);
  EXPECT_EQ(KindOfPath(At("target.txt")), PathKind::Regular);
  if (!Symlink("target.txt", "link.txt")) GTEST_SKIP() << "this process may make no symbolic link";
  // From inner, "../link.txt" is the first link, so this chain takes two steps to reach
  // target.txt. Once the first link could be made, a refusal here is a real failure.
  ASSERT_TRUE(Symlink("../link.txt", "inner/chain.txt"));
  ASSERT_TRUE(Symlink("missing.txt", "dangling.txt"));
  ASSERT_TRUE(Symlink("inner", "folder-link"));
  // KindOfPath looks at the name itself and stops at the link; FollowLinks below reports the kind
  // of what the link leads to.
  EXPECT_EQ(KindOfPath(At("link.txt")), PathKind::Link);

  struct Case {
    const char* name;
    std::string link;
    std::string end;  // a name in the folder
    PathKind kind;
  };
  const Case cases[] = {
      {"one_link", "link.txt", "target.txt", PathKind::Regular},
      {"a_chain_through_another_folder", "inner/chain.txt", "target.txt", PathKind::Regular},
      {"a_link_to_a_folder", "folder-link", "inner", PathKind::Folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<LinkEnd> end = FollowLinks(At(c.link));
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(fs::equivalent(PathFromUtf8(end->path), folder_ / PathFromUtf8(c.end)));
    EXPECT_EQ(end->kind, c.kind);
  }
  // A link to nothing: on Linux it leads to the name it holds, which
  // writing creates; Windows cannot open it and it is written in place.
  const std::optional<LinkEnd> dangling = FollowLinks(At("dangling.txt"));
  if (dangling) {
    EXPECT_EQ(dangling->kind, PathKind::Missing);
    // Only the last part of the name is compared, as equivalent() needs files that exist.
    EXPECT_EQ(PathFromUtf8(dangling->path).filename(), fs::path("missing.txt"));
  }
}

}  // namespace
}  // namespace i2v::cli
