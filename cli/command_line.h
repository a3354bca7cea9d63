// How a Windows program reads its own command line, as Microsoft's C runtime
// does: Windows hands a program one string, and the program cuts it into
// arguments and expands its file-name patterns itself (on Linux the shell
// has done both before the program starts).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace i2v::cli {

struct CommandLineArgument {
  std::string text;
  // A '*' or '?' stands outside quotes: the argument is a file-name pattern
  // to expand. Quoted, the same characters are taken as they are.
  bool pattern = false;
};

// The arguments after the program's name. Blanks and tabs part arguments
// outside quotes; a '"' begins or ends quoting ("" within quotes is one
// '"'); 2n backslashes before a '"' stand for n, 2n + 1 for n and a literal
// '"'; other backslashes are kept. The program's name ends at the first
// blank outside quotes and knows no backslash rule.
std::vector<CommandLineArgument> SplitCommandLine(std::string_view line);

}  // namespace i2v::cli
