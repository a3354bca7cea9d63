/*
 * Maps the whole pages asked for plus one more, then takes all access from that last page, so a
 * read past the end stops the process.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "tests/support/guarded_span.h"

namespace i2v::support {

GuardedSpan::GuardedSpan(std::size_t most) {
  page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages: with pages of 4096 bytes, 5000 becomes 8192.
  size_ = (most + page_ - 1) / page_ * page_;
  void* p =
      mmap(nullptr, size_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<unsigned char*>(p);
  mprotect(base_ + size_, page_, PROT_NONE);
}

GuardedSpan::~GuardedSpan() { munmap(base_, size_ + page_); }

}  // namespace i2v::support
