// Lets this process take only so much more memory, as the system counts it,
// for tests of running short. One file per system (memory_limit_linux.cpp:
// the address-space limit; memory_limit_windows.cpp: a job object's limit
// for the process).
#pragma once

#include <cstdint>

namespace i2v::support {

class MemoryLimit {
 public:
  // At most `room` more bytes than the process holds now.
  explicit MemoryLimit(std::uint64_t room);
  // The old limit back (Windows: the job's limit raised out of the way).
  ~MemoryLimit();
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;

  // Whether the limit is in force and the process can read it back, as
  // AvailableMemory does.
  bool Applied() const { return applied_; }

 private:
  bool applied_ = false;
  std::uint64_t previous_ = 0;
};

}  // namespace i2v::support
