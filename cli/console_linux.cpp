#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

#include "pictures/errors.h"
#include "pictures/messages.h"
#include "pictures/system_file.h"

namespace i2v::cli {

std::vector<std::string> StartConsoleProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsConsole(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void WriteText(StandardStream stream, std::string_view utf8) {
  if (stream == StandardStream::Error) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    return;
  }
  SystemFile output = SystemFile::StandardOutput();
  SystemErrorCode error = 0;
  if (!output.WriteAll(utf8, error)) throw FileError(messages::kStreamWriteError);
}

}  // namespace i2v::cli
