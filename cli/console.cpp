#include "cli/console.h"

#include <cstdio>

#include "pictures/errors.h"
#include "pictures/messages.h"
#include "pictures/system_file.h"

namespace i2v::cli {

void WriteText(StandardStream stream, std::string_view utf8) {
  if (IsConsole(stream) && WriteToConsole(stream, utf8)) return;
  if (stream == StandardStream::Error) {
    // A failed write to standard error has nowhere left to be reported.
    (void)std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    return;
  }
  SystemFile output = SystemFile::StandardOutput();
  SystemErrorCode error = 0;
  if (!output.WriteAll(utf8, error)) throw FileError(messages::kStreamWriteError);
}

}  // namespace i2v::cli
