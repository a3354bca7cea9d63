// Exceptions the engine raises.
#pragma once

#include <stdexcept>
#include <string>

namespace i2v {

// A conversion run that cannot go on: a cell size of 0 ("Division by zero").
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A buffer the run or a picture would need is larger than this machine can
// hold. Raised before the allocation, so the process is never killed for it.
class OutOfMemoryError : public std::runtime_error {
 public:
  OutOfMemoryError();
};

// A faulty directive in the line template.
class LineFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace i2v
