#include "cli/console.h"

#include <unistd.h>

namespace i2v::cli {

std::vector<std::string> StartConsoleProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsConsole(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// A terminal reads the UTF-8 bytes as they are.
bool WriteToConsole(StandardStream, std::string_view) { return false; }

}  // namespace i2v::cli
