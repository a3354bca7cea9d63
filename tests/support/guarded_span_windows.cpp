/*
 * Commits the whole pages asked for plus one more in a single block, then makes the last page
 * inaccessible.
 */
#include <windows.h>

#include <new>

#include "tests/support/guarded_span.h"

namespace i2v::support {

GuardedSpan::GuardedSpan(std::size_t most) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  page_ = system.dwPageSize;
  size_ = (most + page_ - 1) / page_ * page_;
  void* p = VirtualAlloc(nullptr, size_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  base_ = static_cast<unsigned char*>(p);
  DWORD previous = 0;
  // The old protection must have somewhere to go, or the call fails.
  VirtualProtect(base_ + size_, page_, PAGE_NOACCESS, &previous);
}

// MEM_RELEASE demands a size of 0 and frees the whole block.
GuardedSpan::~GuardedSpan() { VirtualFree(base_, 0, MEM_RELEASE); }

}  // namespace i2v::support
