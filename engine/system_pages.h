// Memory straight from the operating system, in whole pages: the one place
// the engine asks the system for anything. One file per system implements it
// (system_pages_linux.cpp, system_pages_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace i2v::system_pages {

// The size that mappings are rounded up to: a huge page where the system
// gives them to ordinary processes.
constexpr std::size_t kMappingUnit = std::size_t{2} << 20;

// `bytes` (a multiple of kMappingUnit) of zeroed, writable pages, or nullptr
// when the system refuses.
std::byte* Map(std::size_t bytes);

// The mapping at `p` of `oldBytes` resized to `newBytes` (both multiples of
// kMappingUnit): the first min(oldBytes, newBytes) bytes keep their values,
// bytes past oldBytes are zero. Returns the new address (the old one may
// then no longer be used), or nullptr when the system refuses, leaving the
// old mapping as it was.
std::byte* Remap(std::byte* p, std::size_t oldBytes, std::size_t newBytes);

// Gives a mapping back.
void Unmap(std::byte* p, std::size_t bytes);

// The machine's physical memory in bytes, 0 when the system does not say.
std::uint64_t PhysicalMemory();

}  // namespace i2v::system_pages
