// Every text the engine shows to a user, in one place.
#pragma once

namespace i2v::messages {

inline constexpr char kDivisionByZero[] = "Division by zero";
inline constexpr char kOutOfMemory[] = "Out of memory";
// "%s" stands for the directive's text, cut to its first 31 bytes.
inline constexpr char kNoArgument[] = "No argument for format '%s'";
inline constexpr char kInvalidDirective[] = "Format '%s' invalid or incompatible with argument";

}  // namespace i2v::messages
