#include "engine/system_pages.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace i2v::system_pages {

std::byte* Map(std::size_t bytes) {
  // Committed pages read as zero until first written. Large pages need a
  // privilege ordinary users lack, so these are plain pages.
  return static_cast<std::byte*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

std::byte* Remap(std::byte* p, std::size_t oldBytes, std::size_t newBytes) {
  // Windows cannot move committed pages to a new address, so the mapping is
  // copied into a new one.
  std::byte* moved = Map(newBytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, std::min(oldBytes, newBytes));
  Unmap(p, oldBytes);
  return moved;
}

void Unmap(std::byte* p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }

std::uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace i2v::system_pages
