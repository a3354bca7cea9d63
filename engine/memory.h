// Large pixel and text buffers, and the checks made before allocating them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace i2v {

// a * b, or nothing when the product does not fit a size_t.
std::optional<std::size_t> CheckedMultiply(std::size_t a, std::size_t b);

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

  // Grows or shrinks the buffer; new bytes are zero. Moves the pages where
  // the system can (Linux), so a growing buffer is not copied there.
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
