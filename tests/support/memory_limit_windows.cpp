#include <windows.h>
#include <psapi.h>

#include "tests/support/memory_limit.h"

namespace i2v::support {

namespace {

// The job this process is put in for its limits; a process cannot leave a
// job, so the one job is kept and its limit changed.
HANDLE TestJob() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made != nullptr && !AssignProcessToJobObject(made, GetCurrentProcess())) {
      CloseHandle(made);
      made = nullptr;
    }
    return made;
  }();
  return job;
}

bool SetProcessLimit(HANDLE job, std::uint64_t bytes) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = bytes == 0 ? 0 : JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(bytes);
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return false;
  // Read back as the process's own job, the way AvailableMemory asks.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION seen{};
  return QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &seen, sizeof seen,
                                   nullptr) &&
         seen.BasicLimitInformation.LimitFlags == limits.BasicLimitInformation.LimitFlags &&
         seen.ProcessMemoryLimit == limits.ProcessMemoryLimit;
}

}  // namespace

MemoryLimit::MemoryLimit(std::uint64_t room) {
  const HANDLE job = TestJob();
  if (job == nullptr) return;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return;
  }
  applied_ = SetProcessLimit(job, counters.PrivateUsage + room);
}

MemoryLimit::~MemoryLimit() {
  if (applied_) SetProcessLimit(TestJob(), 0);
}

}  // namespace i2v::support
