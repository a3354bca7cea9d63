// Large pixel and text buffers, and the checks made before allocating them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace i2v {

// a * b, or nothing when the product does not fit a size_t.
std::optional<std::size_t> CheckedMultiply(std::size_t a, std::size_t b);

// `count` (a size or a number of bytes) for a library or system call that
// takes it in a narrower type, clamped to the most that type holds rather
// than cut: `long` and `DWORD` are 32 bits on Windows, where a cast would
// wrap 8 GiB round to nothing.
template <typename Narrow>
Narrow ClampedCount(std::uint64_t count) {
  static_assert(std::is_integral_v<Narrow>);
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<Narrow>::max());
  return static_cast<Narrow>(std::min(count, most));
}

// The most bytes one buffer may take: half of the machine's physical memory.
// Asking for more raises OutOfMemoryError instead of letting the kernel kill
// the process when the pages are first touched.
std::size_t MemoryBudget();

// Throws OutOfMemoryError when `bytes` exceeds MemoryBudget().
void CheckAllocation(std::size_t bytes);

// A zero-filled byte buffer. Large ones come straight from the system's pages
// (system_pages.h), in huge pages where the system has them, so a first touch
// costs fewer page faults.
// Move-only; Resize keeps the first min(old, new) bytes.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t bytes);
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer();

  std::byte* data() { return data_; }
  const std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Grows or shrinks the buffer; new bytes are zero. A mapped buffer grows
  // without being copied: Linux moves its pages, Windows commits pages of
  // the address space reserved beside it. So growing never holds the old
  // and the new buffer at once.
  void Resize(std::size_t bytes);

  // The memory a buffer of `bytes` really takes: large buffers are mapped in
  // whole huge pages. A caller that sizes a buffer by this wastes nothing.
  static std::size_t Footprint(std::size_t bytes);

 private:
  void Release();

  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped (>= size_), 0 for heap blocks
};

}  // namespace i2v
