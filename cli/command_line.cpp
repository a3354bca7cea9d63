/*
 * Splits a command line by Windows quoting rules: the program's name is skipped, then one
 * left-to-right pass gathers each argument and flags unquoted wildcards.
 */
#include "cli/command_line.h"

namespace i2v::cli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<CommandLineArgument> SplitCommandLine(std::string_view line) {
  std::size_t at = 0;
  // The program's name: quotes group, nothing escapes.
  for (bool quoted = false; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
    if (line[at] == '"') quoted = !quoted;
  }

  std::vector<CommandLineArgument> arguments;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return arguments;
    CommandLineArgument argument;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        argument.text.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument.text.push_back('"');
        } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
          argument.text.push_back('"');  // "" within quotes
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
        continue;
      }
      argument.text.append(backslashes, '\\');
      // The backslash run may have reached the line's end or a blank, so both are tested again
      // before the next read.
      if (at == line.size() || (!quoted && IsBlank(line[at]))) break;
      const char c = line[at++];
      if (!quoted && (c == '*' || c == '?')) argument.pattern = true;
      argument.text.push_back(c);
    }
    // A bare "" still arrives here, as an empty argument.
    arguments.push_back(std::move(argument));
  }
}

}  // namespace i2v::cli
