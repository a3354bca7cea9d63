// What the batch converter does on Linux only: a terminal on standard
// output (UTF-8), the dynamic loader's own trace, the kernel's file events
// and bash's completion.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/cli/cli_fixture.h"

extern char** environ;

namespace i2v {
namespace {

// Runs the binary with standard output on a terminal (a pseudo-terminal in
// raw mode, so what arrives is what the program wrote).
RunResult RunOnTerminal(const fs::path& folder, std::vector<std::string> arguments) {
  RunResult result;
  int controller = -1;
  int terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "cannot open a pseudo-terminal";
    return result;
  }
  termios mode{};
  ::tcgetattr(terminal, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(terminal, TCSANOW, &mode);
  arguments.insert(arguments.begin(), I2V_CLI_PATH);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminal, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, controller);
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  ::close(terminal);
  if (spawned != 0) {
    ::close(controller);
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  // Read as it comes, so a long text never fills the terminal's buffer;
  // once the program has closed its end, reading fails with EIO.
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(controller, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(controller);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST_F(CliTest, ATerminalIsShownTheTextInUtf8) {
  const std::string codePage = DefaultResult(kFourCellLines);
  ASSERT_NE(codePage, Cp1251ToUtf8(codePage)) << "the default template has Cyrillic";
  const RunResult shown = RunOnTerminal(folder_, {"four.bmp"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, Cp1251ToUtf8(codePage));
  // A file or a pipe still gets the Windows-1251 bytes, also beside a
  // terminal.
  EXPECT_EQ(Run({"four.bmp"}).out, codePage);
  EXPECT_EQ(RunOnTerminal(folder_, {"-o", "text.txt", "four.bmp"}).out, "");
  EXPECT_EQ(Slurp(folder_ / "text.txt"), codePage);
}

// A metafile run loads the player module, as the dynamic loader's trace
// shows.
TEST_F(CliTest, MetafileRunLoadsThePlayer) {
  Put(folder_ / "drawing.WMF", Slurp(fs::path(I2V_TEST_DATA_DIR) / "metafiles/pillow/drawing.wmf"));
  RunResult run;
  {
    const ScopedEnvironment trace(
        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"LD_DEBUG", "files"}});
    run = Run({"drawing.WMF"});
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("i2v-metafile-player"), std::string::npos);
}

// A bitmap run never loads the player, nor Qt's GUI library with it.
TEST_F(CliTest, BitmapRunLoadsNoMetafilePlayer) {
  RunResult run;
  {
    const ScopedEnvironment trace({std::pair<std::string, std::string>("LD_DEBUG", "files")});
    run = Run({"four.bmp"});
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, DefaultResult(kFourCellLines));
  EXPECT_NE(run.err.find("calling init"), std::string::npos) << "no loader trace to read";
  EXPECT_EQ(run.err.find("i2v-metafile-player"), std::string::npos);
  EXPECT_EQ(run.err.find("libQt6Gui"), std::string::npos);
}

TEST_F(CliTest, BatchReadsTheTemplateOnce) {
  Put(folder_ / "template.txt", "head\n*\n");
  // The system reports every opening and closing of the template. Equal
  // reports in a row merge into one, but an opening after a closing stays
  // apart: with seven pictures and at most four in flight, reading the
  // template per picture shows as two openings at least.
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(
      ::inotify_add_watch(watcher, (folder_ / "template.txt").c_str(), IN_OPEN | IN_CLOSE_NOWRITE),
      0);
  fs::create_directory(folder_ / "out");
  std::vector<std::string> arguments = {"--template", "template.txt", "--output-dir",
                                        "out",        "four.bmp",     "mixed.bmp"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = "g" + std::to_string(i) + ".bmp";
    Put(folder_ / name, GradientPicture(16, 12, i));
    arguments.push_back(name);
  }
  const RunResult run = Run(arguments);
  int openings = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      openings += (event->mask & IN_OPEN) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watcher);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(openings, 1);
  EXPECT_EQ(Slurp(folder_ / "out/four.txt"), "head\r\n" + Lines(kFourCellLines));
  EXPECT_EQ(Slurp(folder_ / "out/mixed.txt"), "head\r\n" + Lines({CellLine(0), "pln \"\""}));
}

// Runs the completion function in bash for the words of a command line, the
// last being the word under the cursor; gives the offers, sorted.
class CompletionTest : public CliTest {
 protected:
  static constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

  void SetUp() override {
    if (!fs::exists(kBashCompletion)) {
      GTEST_SKIP() << kBashCompletion << " is missing (Debian package bash-completion); "
                   << "the completion's helpers come from it";
    }
    CliTest::SetUp();
  }

  // `function` of the completion file `file` offers for the words after
  // the program's name.
  std::vector<std::string> Offers(const std::vector<std::string>& words,
                                  const char* file = I2V_CLI_COMPLETION,
                                  const char* function = "_image2varnok_cli") {
    std::vector<std::string> command = {
        "/bin/bash",
        "-c",
        std::string("source \"$0\" && source \"$1\" && shift && COMP_WORDS=(\"$@\") && "
                    "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && COMP_LINE=\"${COMP_WORDS[*]}\" && "
                    "COMP_POINT=${#COMP_LINE} && ") +
            function + " && printf '%s\\n' \"${COMPREPLY[@]}\"",
        kBashCompletion,
        file,
        "image2varnok"};
    command.insert(command.end(), words.begin(), words.end());
    const RunResult run = RunProgram(command);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> offers = SortedLines(run.out);
    offers.erase(std::remove(offers.begin(), offers.end(), ""), offers.end());
    return offers;
  }
};

TEST_F(CompletionTest, OffersWhatEachPlaceTakes) {
  fs::create_directory(folder_ / "shots");
  fs::create_directory(folder_ / "shots/sub");
  for (const char* name : {"A.PNG", "b.bmp", "c.Ico", "d.emf", "e.WMF", "notes.txt", "f.bmp.txt",
                           "-g.png", "h.JPG", "i.jpeg", "j.Gif", "k.webp", "l.tiff"}) {
    Put(folder_ / "shots" / name, "");
  }
  const std::vector<std::string> pictures = {
      "shots/-g.png", "shots/A.PNG",  "shots/b.bmp", "shots/c.Ico",  "shots/d.emf", "shots/e.WMF",
      "shots/h.JPG",  "shots/i.jpeg", "shots/j.Gif", "shots/k.webp", "shots/sub"};
  const std::vector<std::string> everything = {
      "shots/-g.png", "shots/A.PNG",     "shots/b.bmp",     "shots/c.Ico",  "shots/d.emf",
      "shots/e.WMF",  "shots/f.bmp.txt", "shots/h.JPG",     "shots/i.jpeg", "shots/j.Gif",
      "shots/k.webp", "shots/l.tiff",    "shots/notes.txt", "shots/sub"};
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> offers;
  };
  // clang-format off
  const Case cases[] = {
      {"pictures_by_extension_in_any_case", {"shots/"}, pictures},
      {"pictures_after_options", {"--cell-width", "4", "shots/"}, pictures},
      {"options", {"--p"}, {"--preview", "--preview-dir"}},
      {"short_options", {"-"}, {"--cell-height", "--cell-ratio", "--cell-width", "--columns", "--dither", "--format",
                                "--glyph-offset", "--help",
                                "--line", "--max-pixels", "--mode", "--output", "--output-dir", "--preview",
                                "--preview-dir", "--row-end", "--show", "--template", "--version", "-h", "-o"}},
      {"modes", {"--mode", ""}, {"perceptual", "selection", "summing"}},
      {"dither", {"--mode", "perceptual", "--dither", ""}, {"diffusion", "none", "ordered"}},
      {"mode_by_prefix", {"--mode", "su"}, {"summing"}},
      {"formats", {"--format", ""}, {"bmp", "emf", "gif", "ico", "jpe", "jpeg", "jpg", "png", "webp", "wmf"}},
      {"folders_for_the_output_folder", {"--output-dir", "shots/"}, {"shots/sub"}},
      {"folders_for_the_preview_folder", {"--preview-dir", "shots/"}, {"shots/sub"}},
      {"any_file_for_the_output", {"-o", "shots/"}, everything},
      {"any_file_for_the_preview", {"--preview", "shots/"}, everything},
      {"any_file_for_the_template", {"--template", "shots/"}, everything},
      {"nothing_for_a_number", {"--cell-height", ""}, {}},
      {"nothing_for_a_text", {"--line", ""}, {}},
      {"pictures_after_the_end_of_options", {"--", "shots/-"}, {"shots/-g.png"}},
      {"dash_after_end_of_options_is_a_picture", {"--", "-"}, {}},
      {"double_dash_as_a_value_ends_nothing", {"--line", "--", "--o"}, {"--output", "--output-dir"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Offers(c.words), c.offers);
  }
  // The window's own completion knows the same pictures.
  EXPECT_EQ(Offers({"shots/"}, I2V_WINDOW_COMPLETION, "_image2varnok"), pictures);
}

}  // namespace
}  // namespace i2v
