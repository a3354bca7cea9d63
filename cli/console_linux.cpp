#include "cli/console.h"

#include <unistd.h>

namespace i2v::cli {

std::vector<CommandLineArgument> StartConsoleProgram(int argc, char** argv) {
  std::vector<CommandLineArgument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], false});
  return arguments;
}

bool IsConsole(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// A terminal reads the UTF-8 bytes as they are.
bool WriteToConsole(StandardStream, std::string_view) { return false; }

}  // namespace i2v::cli
