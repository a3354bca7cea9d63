/*
 * Makes uniquely named folders for tests and turns UTF-8 paths into the system's spelling.
 */
#include <random>
#include <stdexcept>
#include <system_error>

#include "tests/support/run_program.h"

namespace i2v::support {

std::filesystem::path MakeTemporaryFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code error;
    // Only a folder newly made by this call is returned; an existing one gives false and another
    // name is tried, up to 100 times.
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

std::string SystemPath(const std::string& path) {
  std::filesystem::path native(std::u8string(path.begin(), path.end()));
  // On Windows a/b becomes a\b; on Linux nothing changes.
  native.make_preferred();
  const std::u8string text = native.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace i2v::support
