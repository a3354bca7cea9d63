// A message of messages.h with its values put in.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace i2v {

// `pattern`, a printf pattern of messages.h, with `values` (numbers, and C
// strings for "%s") in its places.
template <typename... Values>
std::string MessageText(const char* pattern, Values... values) {
  const int length = std::snprintf(nullptr, 0, pattern, values...);
  // printf fails only on a pattern it cannot read; the pattern itself then
  // says more than nothing.
  if (length < 0) return pattern;
  std::string text(static_cast<std::size_t>(length), '\0');
  // The same pattern and values give the same length again.
  (void)std::snprintf(text.data(), text.size() + 1, pattern, values...);
  return text;
}

}  // namespace i2v
