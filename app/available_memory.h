// How much more memory this process may take before the system refuses it
// or ends it, for refusing a run up front instead of being killed half way.
#pragma once

#include <cstdint>

namespace i2v {

// The least of what the system says is left. On Linux
// (available_memory_linux.cpp): the memory it reports available
// (MemAvailable), what the process's control groups still allow (cgroup v2
// memory.max, v1 memory.limit_in_bytes, less what they use, up the
// hierarchy), and what its address-space limit (RLIMIT_AS) leaves. On
// Windows (available_memory_windows.cpp): the available physical memory,
// address space and commit (GlobalMemoryStatusEx), and what a job object's
// memory limits leave. UINT64_MAX when none of these can be read.
std::uint64_t AvailableMemory();

}  // namespace i2v
