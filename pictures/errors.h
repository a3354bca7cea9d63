// Exceptions of the picture files side, each carrying the message the user sees.
#pragma once

#include <stdexcept>

namespace i2v {

// A picture file that its reader rejects, or whose extension names no format.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened, created or written.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace i2v
