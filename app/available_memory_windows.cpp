#include <windows.h>
#include <psapi.h>

#include <algorithm>

#include "app/available_memory.h"

namespace i2v {

namespace {

// What a job object the process runs in still allows: its per-process limit
// less what this process has committed, and its limit for the whole job
// less the most the job has used (Windows reports no current figure for the
// whole job, so its peak stands in, which can only err on the safe side).
std::uint64_t JobRoom() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                 nullptr)) {
    return UINT64_MAX;
  }
  std::uint64_t room = UINT64_MAX;
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    std::uint64_t used = 0;
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
      used = counters.PrivateUsage;
    }
    const std::uint64_t limit = limits.ProcessMemoryLimit;
    room = std::min(room, limit > used ? limit - used : 0);
  }
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
    const std::uint64_t limit = limits.JobMemoryLimit;
    const std::uint64_t used = limits.PeakJobMemoryUsed;
    room = std::min(room, limit > used ? limit - used : 0);
  }
  return room;
}

}  // namespace

std::uint64_t AvailableMemory() {
  std::uint64_t available = UINT64_MAX;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    // Physical memory the system can hand out now, and what the process's
    // address space and the system's commit limit still take.
    available = std::min({status.ullAvailPhys, status.ullAvailVirtual, status.ullAvailPageFile});
  }
  return std::min(available, JobRoom());
}

}  // namespace i2v
