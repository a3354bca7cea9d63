#include "engine/system_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace i2v::system_pages {

std::byte* Map(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Transparent huge pages: one fault per 2 MiB instead of one per 4 KiB.
  madvise(p, bytes, MADV_HUGEPAGE);
  return static_cast<std::byte*>(p);
}

std::byte* Remap(std::byte* p, std::size_t oldBytes, std::size_t newBytes) {
  // mremap moves the pages themselves, so a growing buffer is never copied.
  void* moved = mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  madvise(moved, newBytes, MADV_HUGEPAGE);
  return static_cast<std::byte*>(moved);
}

void Unmap(std::byte* p, std::size_t bytes) { munmap(p, bytes); }

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

}  // namespace i2v::system_pages
