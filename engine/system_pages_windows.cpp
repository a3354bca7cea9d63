#include "engine/system_pages.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace i2v::system_pages {

namespace {

// Address space is plentiful on 64-bit Windows (128 TiB) and costs nothing
// until committed, so every mapping reserves room to grow to the most one
// buffer may take (half the physical memory) and commits only what it
// holds. Growing then commits the next pages in place: Windows cannot move
// committed pages to a new address, and a copy would hold the old and the
// new buffer at once.
std::size_t GrowthRoom() {
  static const std::size_t room = [] {
    const std::uint64_t half = PhysicalMemory() / 2;
    const std::uint64_t wanted = half == 0 ? std::uint64_t{4} << 30 : half;
    const std::uint64_t rounded = (wanted + kMappingUnit - 1) / kMappingUnit * kMappingUnit;
    return static_cast<std::size_t>(std::min<std::uint64_t>(rounded, SIZE_MAX / 2));
  }();
  return room;
}

bool Commit(std::byte* p, std::size_t bytes) {
  return VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// How many bytes from `p`, the start of a mapping, its reservation spans.
std::size_t ReservedFrom(std::byte* p) {
  std::size_t spanned = 0;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQuery(p + spanned, &region, sizeof region) == sizeof region &&
         region.AllocationBase == p && region.State != MEM_FREE) {
    spanned += region.RegionSize;
  }
  return spanned;
}

}  // namespace

std::byte* Map(std::size_t bytes) {
  // Committed pages read as zero until first written. Large pages need a
  // privilege ordinary users lack, so these are plain pages.
  void* base = VirtualAlloc(nullptr, std::max(bytes, GrowthRoom()), MEM_RESERVE, PAGE_READWRITE);
  if (base == nullptr) base = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE);
  if (base == nullptr) return nullptr;
  auto* p = static_cast<std::byte*>(base);
  if (!Commit(p, bytes)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return p;
}

std::byte* Remap(std::byte* p, std::size_t oldBytes, std::size_t newBytes) {
  if (newBytes <= oldBytes) {
    // Decommitted pages come back zeroed when committed again.
    if (newBytes < oldBytes) VirtualFree(p + newBytes, oldBytes - newBytes, MEM_DECOMMIT);
    return p;
  }
  if (newBytes <= ReservedFrom(p) && Commit(p + oldBytes, newBytes - oldBytes)) return p;
  // Past the reserved room (or refused there): copied into a new mapping.
  std::byte* moved = Map(newBytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, oldBytes);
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
