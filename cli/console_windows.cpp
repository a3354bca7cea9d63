#include "cli/console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pictures/errors.h"
#include "pictures/messages.h"
#include "pictures/windows_text.h"

namespace i2v::cli {

namespace {

HANDLE StreamHandle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The console modes found at start, put back at exit: the console belongs
// to the shell that started the program and outlives it.
struct SavedMode {
  HANDLE handle = nullptr;
  DWORD mode = 0;
};
SavedMode savedModes[2];

void RestoreConsoleModes() {
  for (const SavedMode& saved : savedModes) {
    if (saved.handle != nullptr) SetConsoleMode(saved.handle, saved.mode);
  }
}

// Ctrl+C ends the process without running atexit's functions; the modes go
// back first, then the system's own handler ends the program.
BOOL WINAPI RestoreOnInterrupt(DWORD) {
  RestoreConsoleModes();
  return FALSE;
}

}  // namespace

std::vector<CommandLineArgument> StartConsoleProgram(int, char**) {
  // main's argv is in the ANSI code page, which cannot hold every name a
  // user may give (Cyrillic on a Western system), and it no longer tells
  // which wildcards were quoted; the wide command line does both.
  std::vector<CommandLineArgument> arguments = SplitCommandLine(Utf8FromWide(GetCommandLineW()));
  // Text mode would turn every LF into CR LF: the result text already has
  // its CR LF and must reach a file or pipe byte for byte.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  bool changed = false;
  for (StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
    const HANDLE handle = StreamHandle(stream);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) continue;
    const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (wanted == mode || !SetConsoleMode(handle, wanted)) continue;
    savedModes[stream == StandardStream::Output ? 0 : 1] = {handle, mode};
    changed = true;
  }
  if (changed) {
    std::atexit(RestoreConsoleModes);
    SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
  }
  return arguments;
}

bool IsConsole(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

bool WriteToConsole(StandardStream stream, std::string_view utf8) {
  // What stdio holds for the stream goes first, so the order stays.
  std::fflush(stream == StandardStream::Output ? stdout : stderr);
  std::wstring wide = WideFromUtf8(utf8);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    // The console takes a limited amount per call.
    std::size_t piece = std::min<std::size_t>(rest.size(), 16384);
    // A pair of surrogates stays in one call.
    if (piece < rest.size() && rest[piece - 1] >= 0xD800 && rest[piece - 1] < 0xDC00) --piece;
    DWORD written = 0;
    if (!WriteConsoleW(StreamHandle(stream), rest.data(), static_cast<DWORD>(piece), &written,
                       nullptr) ||
        written == 0) {
      if (stream == StandardStream::Output) throw FileError(messages::kStreamWriteError);
      return true;
    }
    rest.remove_prefix(written);
  }
  return true;
}

}  // namespace i2v::cli
