// image2varnok-cli end to end: the real binary with its arguments, its
// standard output and error, its exit status and the files it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/defaults.h"

extern char** environ;

namespace i2v {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void AppendLe(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Rgb {
  int r, g, b;
};

// A bottom-up 24-bit BMP whose pixels come from `at(x, y)`, y from the top.
template <typename At>
std::string Bmp24(int width, int height, At at) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  std::string bytes = "BM";
  AppendLe(bytes, 54 + rowBytes * height, 4);
  AppendLe(bytes, 0, 4);
  AppendLe(bytes, 54, 4);
  AppendLe(bytes, 40, 4);
  AppendLe(bytes, width, 4);
  AppendLe(bytes, height, 4);
  AppendLe(bytes, 1, 2);
  AppendLe(bytes, 24, 2);
  AppendLe(bytes, 0, 4);
  AppendLe(bytes, rowBytes * height, 4);
  for (int i = 0; i < 4; ++i) AppendLe(bytes, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = at(x, y);
      bytes.push_back(static_cast<char>(c.b));
      bytes.push_back(static_cast<char>(c.g));
      bytes.push_back(static_cast<char>(c.r));
    }
    bytes.append(static_cast<std::size_t>(rowBytes - width * 3), '\0');
  }
  return bytes;
}

// 16 x 24 in four 8 x 12 cells: white, light blue / black, green. Their
// codes: 240, 144 / 0, 32.
std::string FourCellPicture() {
  return Bmp24(16, 24, [](int x, int y) -> Rgb {
    if (y < 12) return x < 8 ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
    return x < 8 ? Rgb{0, 0, 0} : Rgb{0, 128, 0};
  });
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The default template with `generated` in place of its marker line.
std::string DefaultResult(const std::vector<std::string>& generated) {
  std::vector<std::string> lines;
  for (const std::string& line : defaults::LocationTemplateLines()) {
    if (line == "*") {
      lines.insert(lines.end(), generated.begin(), generated.end());
    } else {
      lines.push_back(line);
    }
  }
  return Lines(lines);
}

std::string CellLine(int code) {
  return "txtcolor=" + std::to_string(code) + "; p(char(160));";
}

const std::vector<std::string> kFourCellLines = {CellLine(240), CellLine(144), "pln \"\"",
                                                 CellLine(0),   CellLine(32),  "pln \"\""};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "i2v-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    Put(folder_ / "four.bmp", FourCellPicture());
    // One 8 x 12 cell: four rows of light blue over eight rows of black.
    Put(folder_ / "mixed.bmp", Bmp24(8, 12, [](int, int y) -> Rgb {
          return y < 4 ? Rgb{0, 0, 255} : Rgb{0, 0, 0};
        }));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the binary in the test's folder; standard output and error go to
  // files, so standard error is no terminal.
  RunResult Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {I2V_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const fs::path outPath = folder_ / ".stdout";
    const fs::path errPath = folder_ / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << I2V_CLI_PATH;
      return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
  }

  std::string In(const std::string& name) const { return (folder_ / name).string(); }

  // Every file of the folder with its bytes, to show that a run changed none.
  std::vector<std::pair<std::string, std::string>> Snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      files.emplace_back(entry.path().string(),
                         entry.is_regular_file() ? Slurp(entry.path()) : std::string("<folder>"));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path folder_;
};

TEST_F(CliTest, SixteenByTwentyFourBitmapWithDefaultsGivesThirteenLines) {
  const RunResult run = Run({"four.bmp"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, DefaultResult(kFourCellLines));
  // Thirteen lines, each with CR LF; lines 4 to 9 are the generated ones.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(run.out.substr(start, end - start));
  }
  EXPECT_EQ(start, run.out.size());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 9), kFourCellLines);
}

TEST_F(CliTest, WritesTheOutputAndPreviewFiles) {
  Put(folder_ / "old.txt", std::string(5000, 'x'));
  const RunResult run = Run({"four.bmp", "-o", "old.txt", "--preview", "preview.png"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Slurp(folder_ / "old.txt"), DefaultResult(kFourCellLines));

  // The preview is a 24-bit bottom-up BMP whatever its name; each cell in
  // its palette colour.
  const std::string bmp = Slurp(folder_ / "preview.png");
  ASSERT_EQ(bmp.size(), 54u + 16 * 3 * 24);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  const auto pixel = [&](int x, int y) {
    const std::size_t at = 54 + static_cast<std::size_t>(23 - y) * 48 + x * 3;
    return std::string(bmp, at, 3);  // blue, green, red
  };
  EXPECT_EQ(pixel(0, 0), "\xFF\xFF\xFF");
  EXPECT_EQ(pixel(15, 11), std::string("\xFF\0\0", 3));
  EXPECT_EQ(pixel(7, 23), std::string("\0\0\0", 3));
  EXPECT_EQ(pixel(8, 12), std::string("\0\x80\0", 3));
  // No temporary file is left next to the outputs.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"four.bmp", "mixed.bmp", "old.txt", "preview.png"}));
}

TEST_F(CliTest, OptionsShapeTheLines) {
  Put(folder_ / "template.txt", std::string("a\0b\r\n*\nc\rd", 10));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      // The mean of the packed values, 0xFF0000 / 3, snaps to dark blue.
      {"summing_takes_the_mean", {"--mode", "summing", "mixed.bmp"},
       DefaultResult({CellLine(16), "pln \"\""})},
      {"selection_takes_the_most_frequent", {"--mode", "selection", "mixed.bmp"},
       DefaultResult({CellLine(0), "pln \"\""})},
      {"selection_by_default", {"mixed.bmp"}, DefaultResult({CellLine(0), "pln \"\""})},
      {"cell_size", {"--cell-width", "4", "--cell-height", "6", "four.bmp"},
       DefaultResult({CellLine(240), CellLine(240), CellLine(144), CellLine(144), "pln \"\"",
                      CellLine(240), CellLine(240), CellLine(144), CellLine(144), "pln \"\"",
                      CellLine(0), CellLine(0), CellLine(32), CellLine(32), "pln \"\"",
                      CellLine(0), CellLine(0), CellLine(32), CellLine(32), "pln \"\""})},
      {"value_starting_with_dash", {"--line", "-%d", "four.bmp"},
       DefaultResult({"-240", "-144", "pln \"\"", "-0", "-32", "pln \"\""})},
      {"empty_row_end_gives_empty_lines", {"--row-end", "", "four.bmp"},
       DefaultResult({CellLine(240), CellLine(144), "", CellLine(0), CellLine(32), ""})},
      {"empty_line_template", {"--line", "", "four.bmp"},
       DefaultResult({"", "", "pln \"\"", "", "", "pln \"\""})},
      // The glyph is the low byte of offset + palette index: -5 + 15 is 10
      // (a line feed inside the line), -5 + 0 is 251.
      {"negative_glyph_offset", {"--glyph-offset", "-5", "--line", "%d[%s]", "four.bmp"},
       DefaultResult({"240[\n]", "144[\x04]", "pln \"\"", "0[\xFB]", "32[\xFD]", "pln \"\""})},
      {"glyph_offset_largest", {"--glyph-offset", "2147483647", "--line", "%1:s", "four.bmp"},
       DefaultResult({"\x0E", "\x08", "pln \"\"", "\xFF", "\x01", "pln \"\""})},
      {"utf8_text_in_code_page", {"--line", "\xD0\xB6=%d", "--row-end", "\xE2\x84\x96", "four.bmp"},
       DefaultResult({"\xE6=240", "\xE6=144", "\xB9", "\xE6=0", "\xE6=32", "\xB9"})},
      {"template_bytes_with_nul_and_breaks", {"--template", "template.txt", "four.bmp"},
       std::string("a\0b\r\n", 5) + Lines(kFourCellLines) + "c\r\nd\r\n"},
      {"last_value_wins", {"--cell-width", "1", "--cell-width", "8", "four.bmp"},
       DefaultResult(kFourCellLines)},
      {"picture_after_double_dash", {"--", "four.bmp"}, DefaultResult(kFourCellLines)},
      {"plus_sign_and_leading_zeros", {"--cell-width", "+0008", "four.bmp"},
       DefaultResult(kFourCellLines)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(CliTest, MetafilePictureConvertsAsAnEmptyRaster) {
  fs::copy_file(fs::path(I2V_TEST_DATA_DIR) / "metafiles/pillow/drawing.wmf", folder_ / "drawing.WMF");
  const RunResult run = Run({"drawing.WMF", "--preview", "preview.bmp"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, DefaultResult({}));
  ASSERT_TRUE(fs::exists(folder_ / "preview.bmp"));
  EXPECT_EQ(fs::file_size(folder_ / "preview.bmp"), 0u);
}

TEST_F(CliTest, ErrorsGoToStandardErrorAndTouchNoFile) {
  Put(folder_ / "picture.bmp", Slurp(fs::path(I2V_TEST_DATA_DIR) / "pngsuite/basn2c08.png"));
  Put(folder_ / "result.txt", "earlier result");
  Put(folder_ / "preview.bmp", "earlier preview");
  const std::string base = folder_.string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"unknown_extension", {"picture.jpg"}, "Unknown picture file extension (.jpg)\n"},
      {"no_extension", {"picture"}, "Unknown picture file extension (.)\n"},
      {"missing_file", {"missing.bmp"},
       "Cannot open file \"" + base + "/missing.bmp\". No such file or directory.\n"},
      {"missing_file_with_utf8_name", {"\xD0\xBA\xD0\xBE\xD1\x82.bmp"},
       "Cannot open file \"" + base + "/\xD0\xBA\xD0\xBE\xD1\x82.bmp\". No such file or directory.\n"},
      {"png_named_bmp", {"picture.bmp"}, "Bitmap image is not valid.\n"},
      {"missing_template", {"--template", "none.txt", "four.bmp"},
       "Cannot open file \"" + base + "/none.txt\". No such file or directory.\n"},
      {"cell_height_zero", {"--cell-height", "0", "four.bmp"}, "Division by zero.\n"},
      {"cell_width_zero", {"--cell-width", "0", "four.bmp"}, "Division by zero.\n"},
      {"string_directive_for_a_number", {"--line", "%s", "four.bmp"},
       "Format '%s' invalid or incompatible with argument.\n"},
      {"missing_argument_ends_in_quote", {"--line", "%d %d", "four.bmp"},
       "No argument for format '%d'\n"},
      {"directive_quoted_in_utf8", {"--line", "%\xD0\xB6", "four.bmp"},
       "Format '%\xD0\xB6' invalid or incompatible with argument.\n"},
  };
  const auto before = Snapshot();
  for (const Case& c : cases) {
    for (const bool toFiles : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (toFiles ? " to existing files" : " to new files"));
      std::vector<std::string> arguments = c.arguments;
      const std::vector<std::string> outputs =
          toFiles ? std::vector<std::string>{"-o", "result.txt", "--preview", "preview.bmp"}
                  : std::vector<std::string>{"-o", "new.txt", "--preview", "new.bmp"};
      arguments.insert(arguments.begin(), outputs.begin(), outputs.end());
      const RunResult run = Run(arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(Snapshot(), before);
    }
    const RunResult toStandardOutput = Run(c.arguments);
    EXPECT_EQ(toStandardOutput.status, 1);
    EXPECT_EQ(toStandardOutput.out, "");
    EXPECT_EQ(toStandardOutput.err, c.err);
  }
}

TEST_F(CliTest, OutputFailuresLeaveTheOtherFileAlone) {
  fs::create_directory(folder_ / "folder");
  Put(folder_ / "result.txt", "earlier result");
  const std::string base = folder_.string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"output_on_full_disk", {"four.bmp", "-o", "/dev/full", "--preview", "new.bmp"},
       "Stream write error.\n"},
      {"preview_on_full_disk", {"four.bmp", "-o", "result.txt", "--preview", "/dev/full"},
       "Stream write error.\n"},
      {"standard_output_kept_when_preview_fails", {"four.bmp", "--preview", "none/p.bmp"},
       "Cannot create file \"" + base + "/none/p.bmp\". No such file or directory.\n"},
      {"output_in_missing_folder", {"four.bmp", "-o", "none/r.txt", "--preview", "new.bmp"},
       "Cannot create file \"" + base + "/none/r.txt\". No such file or directory.\n"},
      {"preview_in_missing_folder", {"four.bmp", "-o", "result.txt", "--preview", "none/p.bmp"},
       "Cannot create file \"" + base + "/none/p.bmp\". No such file or directory.\n"},
      {"output_is_a_folder", {"four.bmp", "-o", "folder", "--preview", "new.bmp"},
       "Cannot create file \"" + base + "/folder\". Is a directory.\n"},
      {"output_under_a_regular_file", {"four.bmp", "-o", "result.txt/r.txt"},
       "Cannot create file \"" + base + "/result.txt/r.txt\". Not a directory.\n"},
  };
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(CliTest, UsageErrorsExitWithStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* problem;
  };
  const Case cases[] = {
      {"no_picture", {}, "no picture file given"},
      {"two_pictures", {"four.bmp", "other.bmp"}, "more than one picture file given ('other.bmp')"},
      {"unknown_option", {"--width", "8", "four.bmp"}, "unknown option '--width'"},
      {"option_with_equals_sign", {"--cell-width=8", "four.bmp"}, "unknown option '--cell-width=8'"},
      {"missing_value", {"four.bmp", "--line"}, "--line: a value must follow"},
      {"missing_output_name", {"four.bmp", "-o"}, "-o: a value must follow"},
      {"decimal_fraction", {"--cell-width", "8.5", "four.bmp"}, "--cell-width: '8.5' is not a 32-bit integer"},
      {"empty_number", {"--cell-height", "", "four.bmp"}, "--cell-height: '' is not a 32-bit integer"},
      {"lone_sign", {"--cell-height", "-", "four.bmp"}, "--cell-height: '-' is not a 32-bit integer"},
      {"trailing_letters", {"--glyph-offset", "12x", "four.bmp"}, "--glyph-offset: '12x' is not a 32-bit integer"},
      {"leading_blank", {"--cell-width", " 8", "four.bmp"}, "--cell-width: ' 8' is not a 32-bit integer"},
      {"just_above_32_bits", {"--glyph-offset", "2147483648", "four.bmp"},
       "--glyph-offset: '2147483648' is not a 32-bit integer"},
      {"just_below_32_bits", {"--glyph-offset", "-2147483649", "four.bmp"},
       "--glyph-offset: '-2147483649' is not a 32-bit integer"},
      {"far_beyond_64_bits", {"--cell-width", "99999999999999999999999", "four.bmp"},
       "--cell-width: '99999999999999999999999' is not a 32-bit integer"},
      {"unknown_mode", {"--mode", "Summing", "four.bmp"}, "--mode: 'Summing' is neither summing nor selection"},
      {"character_outside_code_page", {"--line", "\xE4\xB8\xAD%d", "four.bmp"},
       "--line: the character U+4E2D cannot be written in Windows-1251"},
      {"invalid_utf8", {"--row-end", "\xFF", "four.bmp"}, "--row-end: the text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("image2varnok-cli: ") + c.problem +
                           "\nUsage: image2varnok-cli [options] PICTURE\n"
                           "Try 'image2varnok-cli --help' for more information.\n");
  }
}

TEST_F(CliTest, ExtremeNumbersAreAcceptedAsIntegers) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {"smallest_glyph_offset", {"--glyph-offset", "-2147483648", "four.bmp"}, 0},
      // A negative cell size reaches the conversion, as the window lets it.
      {"negative_cell_width", {"--cell-width", "-8", "four.bmp"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
  }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: image2varnok-cli [options] PICTURE\n", 0), 0u);
  for (const char* option : {"-o, --output FILE", "--preview FILE", "--cell-width N", "--cell-height N",
                             "--mode summing|selection", "--glyph-offset N", "--line TEXT",
                             "--row-end TEXT", "--template FILE", "--help, --version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "image2varnok-cli 1.0.0\n");
  // Help wins over a missing picture.
  EXPECT_EQ(Run({"--cell-width", "8", "--help"}).status, 0);
}

}  // namespace
}  // namespace i2v
