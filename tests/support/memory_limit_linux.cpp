/*
 * Lowers the soft address-space limit to the present size plus the room given, and puts the old
 * one back on destruction.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/memory_limit.h"

namespace i2v::support {

MemoryLimit::MemoryLimit(std::uint64_t room) {
  rlimit before{};
  if (getrlimit(RLIMIT_AS, &before) != 0) return;
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  // The first number in statm is the total mapped size, counted in pages.
  if (!(statm >> pages)) return;
  previous_ = before.rlim_cur;
  rlimit lowered = before;
  lowered.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + room;
  applied_ = setrlimit(RLIMIT_AS, &lowered) == 0;
}

MemoryLimit::~MemoryLimit() {
  if (!applied_) return;
  rlimit restored{};
  getrlimit(RLIMIT_AS, &restored);
  // Only the soft limit changes; the hard one stays as read.
  restored.rlim_cur = previous_;
  setrlimit(RLIMIT_AS, &restored);
}

}  // namespace i2v::support
