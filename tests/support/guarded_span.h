// A copy of some bytes that ends where an unreadable page begins, so that
// reading past the bytes given faults at once. One file per system
// (guarded_span_linux.cpp, guarded_span_windows.cpp).
#pragma once

#include <cstddef>
#include <cstring>

namespace i2v::support {

class GuardedSpan {
 public:
  // Room for up to `most` bytes before the unreadable page.
  explicit GuardedSpan(std::size_t most);
  GuardedSpan(const GuardedSpan&) = delete;
  GuardedSpan& operator=(const GuardedSpan&) = delete;
  ~GuardedSpan();

  // A copy of `n` bytes of `data` whose last byte is the last before the page.
  const unsigned char* Hold(const char* data, std::size_t n) {
    unsigned char* at = base_ + size_ - n;
    std::memcpy(at, data, n);
    return at;
  }

 private:
  unsigned char* base_ = nullptr;
  std::size_t size_ = 0;  // the readable bytes, whole pages
  std::size_t page_ = 0;
};

}  // namespace i2v::support
