#include "engine/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/errors.h"
#include "engine/system_pages.h"

namespace i2v {
namespace {

// Below this a buffer lives on the heap; above it a private mapping pays off.
// Fresh 4 KiB pages cost a fault each (about 15 us apiece on a virtual
// machine), while one 2 MiB huge page costs about 0.1 ms: from 64 KiB on a
// buffer is cheaper as a huge-page mapping, even though it reserves 2 MiB.
constexpr std::size_t kMapThreshold = std::size_t{64} << 10;
constexpr std::size_t kHugePage = system_pages::kMappingUnit;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

std::byte* MapZeroed(std::size_t bytes) {
  std::byte* p = system_pages::Map(bytes);
  if (p == nullptr) throw OutOfMemoryError();
  return p;
}

}  // namespace

std::optional<std::size_t> CheckedMultiply(std::size_t a, std::size_t b) {
  std::size_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::size_t MemoryBudget() {
  static const std::size_t budget = [] {
    const std::uint64_t physical = system_pages::PhysicalMemory();
    if (physical == 0) return std::size_t{1} << 32;
    return static_cast<std::size_t>(physical / 2);
  }();
  return budget;
}

void CheckAllocation(std::size_t bytes) {
  if (bytes > MemoryBudget()) throw OutOfMemoryError();
}

LargeBuffer::LargeBuffer(std::size_t bytes) { Resize(bytes); }

std::size_t LargeBuffer::Footprint(std::size_t bytes) {
  if (bytes < kMapThreshold) return bytes;
  const std::size_t rounded = RoundUp(bytes, kHugePage);
  return rounded < bytes ? bytes : rounded;  // no rounding past SIZE_MAX
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() { Release(); }

void LargeBuffer::Release() {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    system_pages::Unmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void LargeBuffer::Resize(std::size_t bytes) {
  if (bytes == size_) return;
  CheckAllocation(bytes);
  if (bytes == 0) {
    Release();
    return;
  }
  if (bytes < kMapThreshold && mapped_ == 0) {
    void* p = std::realloc(data_, bytes);
    if (p == nullptr) throw OutOfMemoryError();
    data_ = static_cast<std::byte*>(p);
    if (bytes > size_) std::memset(data_ + size_, 0, bytes - size_);
    size_ = bytes;
    return;
  }
  const std::size_t want = RoundUp(bytes, kHugePage);
  if (mapped_ != 0) {
    const std::size_t oldMapped = mapped_;
    if (want != mapped_) {
      std::byte* p = system_pages::Remap(data_, mapped_, want);
      if (p == nullptr) throw OutOfMemoryError();
      data_ = p;
      mapped_ = want;
    }
    // Bytes of the old mapping past the old size may hold data from before a
    // shrink; pages a remap adds are zero already.
    const std::size_t staleEnd = std::min(bytes, oldMapped);
    if (staleEnd > size_) std::memset(data_ + size_, 0, staleEnd - size_);
    size_ = bytes;
    return;
  }
  std::byte* p = MapZeroed(want);
  if (size_ != 0) std::memcpy(p, data_, std::min(size_, bytes));
  Release();
  data_ = p;
  mapped_ = want;
  size_ = bytes;
}

}  // namespace i2v
