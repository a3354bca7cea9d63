// The batch converter's tests' fixture: a folder of its own with two small
// bitmaps, the real binary run there, and pictures and texts to compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/codepage.h"
#include "app/conversion.h"
#include "app/defaults.h"
#include "metafile_player/metafile_player.h"
#include "pictures/file_io.h"
#include "pictures/messages.h"
#include "tests/support/run_program.h"
#include "tests/support/system_texts.h"

namespace i2v {

namespace fs = std::filesystem;
using support::ClosedInput;
using support::FromFile;
using support::Input;
using support::Piped;
using support::RunResult;
using support::ScopedEnvironment;
using support::SystemPath;

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void AppendLe(std::string& bytes, std::uint32_t value, int size) {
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
inline std::string FourCellPicture() {
  return Bmp24(16, 24, [](int x, int y) -> Rgb {
    if (y < 12) return x < 8 ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
    return x < 8 ? Rgb{0, 0, 0} : Rgb{0, 128, 0};
  });
}

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The default template with `generated` in place of its marker line.
inline std::string DefaultResult(const std::vector<std::string>& generated) {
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

inline std::string CellLine(int code) {
  return "txtcolor=" + std::to_string(code) + "; p(char(160));";
}

inline const std::vector<std::string> kFourCellLines = {CellLine(240), CellLine(144), "pln \"\"",
                                                        CellLine(0),   CellLine(32),  "pln \"\""};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = support::MakeTemporaryFolder("i2v-cli-");
    Put(folder_ / "four.bmp", FourCellPicture());
    // One 8 x 12 cell: four rows of light blue over eight rows of black.
    Put(folder_ / "mixed.bmp", Bmp24(8, 12, [](int, int y) -> Rgb {
          return y < 4 ? Rgb{0, 0, 255} : Rgb{0, 0, 0};
        }));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the binary in the test's folder; standard output and error go to
  // files, so standard error is no terminal.
  RunResult Run(const std::vector<std::string>& arguments, const Input& input = {}) {
    std::vector<std::string> all = {I2V_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(all, input);
  }

  // Runs `command` (its first word a path) in the test's folder.
  RunResult RunProgram(const std::vector<std::string>& command, const Input& input = {}) {
    return support::RunProgram(command, input, folder_);
  }

  std::string In(const std::string& name) const {
    return Utf8FromPath(folder_ / PathFromUtf8(name));
  }

  // The full path of `relative` (with '/') in the test's folder, as the
  // messages quote it.
  std::string Full(const std::string& relative) const {
    return SystemPath(Utf8FromPath(folder_) + "/" + relative);
  }

  // Every file of the folder with its bytes, to show that a run changed none.
  std::vector<std::pair<std::string, std::string>> Snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      files.emplace_back(Utf8FromPath(entry.path()),
                         entry.is_regular_file() ? Slurp(entry.path()) : std::string("<folder>"));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path folder_;
};

// A picture whose every cell differs from its neighbours, so that any
// mix-up between pictures or cells shows in the text; `seed` varies it.
inline std::string GradientPicture(int width, int height, int seed) {
  return Bmp24(width, height, [seed](int x, int y) -> Rgb {
    return {(x * 37 + seed * 50) % 256, (y * 53 + seed * 11) % 256, (x * y + seed * 29) % 256};
  });
}

// The lines of a text, sorted: reports of pictures converted side by side
// come in the order the pictures finish.
inline std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(Utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace i2v
