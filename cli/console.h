// The program's arguments and its standard output and error as a person at a
// console meets them. One file per system implements it (console_linux.cpp,
// console_windows.cpp): a Linux terminal takes UTF-8 bytes, a Windows
// console takes UTF-16 through the console API.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace i2v::cli {

enum class StandardStream { Output, Error };

// To be called first in main: the arguments after the program's name, in
// UTF-8, with the patterns among them that the program expands itself
// (Windows; on Linux the shell has expanded them, and none is marked).
// Standard output and error are set to pass bytes unchanged (no line ending
// translation), and a console to understand colour escapes; the console's
// modes are put back as they were when the program exits.
std::vector<CommandLineArgument> StartConsoleProgram(int argc, char** argv);

// Whether the stream is a console (a terminal) that a person reads.
bool IsConsole(StandardStream stream);

// Writes UTF-8 text to the stream: to a console as the console shows it,
// elsewhere as the bytes they are. Throws FileError("Stream write error")
// when standard output cannot be written; failures on standard error are
// ignored, as there is nowhere left to report them.
void WriteText(StandardStream stream, std::string_view utf8);

// Writes UTF-8 text to a console the way the console takes text; false when
// the console takes the bytes as they are (a Linux terminal reads UTF-8).
// Throws as WriteText does.
bool WriteToConsole(StandardStream stream, std::string_view utf8);

}  // namespace i2v::cli
