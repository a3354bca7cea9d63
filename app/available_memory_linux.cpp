#include "app/available_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace i2v {

namespace {

// The first number in a file, or nothing (a missing file, "max").
std::optional<std::uint64_t> NumberIn(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// What a control group folder still allows: its limit less its use.
std::optional<std::uint64_t> GroupRoom(const std::string& folder, const char* limitFile,
                                       const char* useFile) {
  const std::optional<std::uint64_t> limit = NumberIn(folder + "/" + limitFile);
  if (!limit) return std::nullopt;
  const std::uint64_t used = NumberIn(folder + "/" + useFile).value_or(0);
  return *limit > used ? *limit - used : 0;
}

// The tightest room of the group at `path` under `root` and its ancestors.
// Inside a container the group's own path may not show under the root; the
// root itself is then the group.
std::optional<std::uint64_t> HierarchyRoom(const std::string& root, std::string path,
                                           const char* limitFile, const char* useFile) {
  std::optional<std::uint64_t> room;
  for (;;) {
    if (const auto here = GroupRoom(root + path, limitFile, useFile)) {
      room = room ? std::min(*room, *here) : *here;
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  return room;
}

std::optional<std::uint64_t> ControlGroupRoom() {
  std::ifstream groups("/proc/self/cgroup");
  std::optional<std::uint64_t> room;
  const auto take = [&](std::optional<std::uint64_t> found) {
    if (found) room = room ? std::min(*room, *found) : *found;
  };
  for (std::string line; std::getline(groups, line);) {
    // "0::/path" (v2) or "4:memory:/path" (v1).
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      take(HierarchyRoom("/sys/fs/cgroup", path, "memory.max", "memory.current"));
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      take(HierarchyRoom("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                         "memory.usage_in_bytes"));
    }
  }
  return room;
}

std::optional<std::uint64_t> SystemAvailable() {
  std::ifstream info("/proc/meminfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    std::uint64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> AddressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(statm >> pages)) return std::nullopt;
  const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::uint64_t AvailableMemory() {
  std::uint64_t available = UINT64_MAX;
  for (const std::optional<std::uint64_t>& room :
       {SystemAvailable(), ControlGroupRoom(), AddressSpaceRoom()}) {
    if (room) available = std::min(available, *room);
  }
  return available;
}

}  // namespace i2v
