// What the batch converter does on Windows only: it expands the patterns
// among its pictures itself (cmd.exe and PowerShell hand them over as
// typed), and it leaves the console it shares with its shell as it found it.
#include <windows.h>

#include "tests/cli/cli_fixture.h"

namespace i2v {
namespace {

TEST_F(CliTest, PatternsAmongThePicturesAreExpandedAndSorted) {
  fs::create_directory(folder_ / "out");
  Put(folder_ / "apple.bmp", FourCellPicture());
  Put(folder_ / "Apple.ico", Slurp(fs::path(I2V_TEST_DATA_DIR) / "ico/pillow/hopper.ico"));
  Put(folder_ / "zebra.bmp", Slurp(folder_ / "mixed.bmp"));
  const std::string usage = "\nUsage: image2varnok-cli [options] PICTURE...\nTry 'image2varnok-cli "
                            "--help' for more information.\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      // Sorted as the folder orders names, letter case aside: apple.bmp,
      // then Apple.ico, whose texts are one file.
      {"two_matches_in_order", {"--output-dir", "out", "appl?.*"}, 2,
       "image2varnok-cli: 'apple.bmp' and 'Apple.ico' would both write '" + SystemPath("out/Apple.txt") + "'" +
           usage},
      {"several_matches_need_a_folder", {"-o", "r.txt", "*.bmp"}, 2,
       "image2varnok-cli: -o/--output takes a single picture; use --output-dir for several" + usage},
      {"no_match_names_the_pattern", {"--output-dir", "out", "*.gif"}, 2,
       "image2varnok-cli: no file matches '*.gif'" + usage},
      // Quoted (a blank makes the test's runner quote it), a star is part
      // of the name, which Windows refuses.
      {"quoted_pattern_is_a_name", {"my *.bmp"}, 1, ""},
  };
  // clang-format on
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status);
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_EQ(run.err.rfind("Cannot open file \"" + Full("my *.bmp") + "\". ", 0), 0u) << run.err;
    }
    EXPECT_EQ(Snapshot(), before);
  }

  const RunResult both = Run({"--output-dir", "out", "*.bmp"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(Slurp(folder_ / "out/apple.txt"), DefaultResult(kFourCellLines));
  EXPECT_EQ(Slurp(folder_ / "out/zebra.txt"), DefaultResult({CellLine(0), "pln \"\""}));
}

TEST_F(CliTest, TheConsolesModeIsAsItWasWhenTheProgramEnds) {
  // The program shares this process's console; it turns on colour escapes
  // for its own output and must turn them off again for the shell.
  const auto openConsole = [] {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE console = openConsole();
  if (console == INVALID_HANDLE_VALUE && AllocConsole()) console = openConsole();
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to be had";
  DWORD original = 0;
  if (!GetConsoleMode(console, &original)) GTEST_SKIP() << "the console tells no mode";
  const DWORD plain =
      (original | ENABLE_PROCESSED_OUTPUT) & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING};
  if (!SetConsoleMode(console, plain)) GTEST_SKIP() << "the console's mode cannot be set";
  DWORD set = 0;
  GetConsoleMode(console, &set);

  // Standard output and error on the console itself.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = console;
  startup.hStdError = console;
  SetHandleInformation(console, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring line = L"image2varnok-cli --version";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(PathFromUtf8(I2V_CLI_PATH).c_str(), line.data(), nullptr, nullptr,
                             TRUE, 0, nullptr, folder_.c_str(), &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  EXPECT_EQ(status, 0u);

  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(console, &after));
  EXPECT_EQ(after, set);
  SetConsoleMode(console, original);
  CloseHandle(console);
}

}  // namespace
}  // namespace i2v
