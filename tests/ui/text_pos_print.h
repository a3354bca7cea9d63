// Text places as GoogleTest shows them in a failure: (line, column).
#pragma once

#include <ostream>

#include "ui/byte_text.h"

namespace i2v {

inline void PrintTo(const TextPos& pos, std::ostream* out) {
  *out << "(" << pos.line << ", " << pos.column << ")";
}

}  // namespace i2v
