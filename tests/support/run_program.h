// Running a program as a script would, for the tests that drive the real
// binaries: its arguments, standard input, output and error, and its exit
// status. One file per system implements it (run_program_linux.cpp,
// run_program_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace i2v::support {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// What the program finds on its standard input.
struct Input {
  enum class Kind { Inherited, Pipe, File, Closed } kind = Kind::Inherited;
  std::string bytes;           // Pipe: written into it, then it is closed
  std::filesystem::path file;  // File: opened for reading
};

inline Input Piped(std::string bytes) { return {Input::Kind::Pipe, std::move(bytes), {}}; }
inline Input FromFile(std::filesystem::path file) {
  return {Input::Kind::File, {}, std::move(file)};
}
inline Input ClosedInput() { return {Input::Kind::Closed, {}, {}}; }

// Runs `command` (its first word the program's path, the others its
// arguments, all UTF-8) in `folder`; standard output and error go to files
// there (so neither is a terminal) and are read back. A program that cannot
// be started fails the test and gives status -1.
RunResult RunProgram(const std::vector<std::string>& command, const Input& input,
                     const std::filesystem::path& folder);

// The system's half of RunProgram: starts `command` in `folder` with
// standard output and error going to the two files and standard input as
// `input` says, and waits for it. Its exit status; -1, with a test failure,
// when it cannot be started.
int Spawn(const std::vector<std::string>& command, const Input& input,
          const std::filesystem::path& folder, const std::filesystem::path& out,
          const std::filesystem::path& err);

// Sets environment variables for one scope (an empty value unsets) and puts
// the old values back afterwards.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh folder below the system's temporary folder, named `prefix` and a
// random part.
std::filesystem::path MakeTemporaryFolder(const std::string& prefix);

// Makes `link` a second name of the existing file `existing`: a relative
// symbolic link on Linux, a hard link on Windows (where symbolic links need
// a privilege).
void LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link);

// `path` as the system writes it in messages: '/' turned into '\' on Windows.
std::string SystemPath(const std::string& path);

}  // namespace i2v::support
