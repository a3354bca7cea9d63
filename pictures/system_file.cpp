#include "pictures/system_file.h"

#include <utility>

namespace i2v {

SystemFile::SystemFile(SystemFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), owned_(std::exchange(other.owned_, false)) {}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
  if (this != &other) {
    SystemErrorCode ignored = 0;
    if (owned_ && IsOpen()) Close(ignored);
    handle_ = std::exchange(other.handle_, kClosed);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

}  // namespace i2v
