/*
 * Runs a program through the system's Spawn and gathers what it wrote, by way of two files in its
 * working folder that are removed once read. The helpers for temporary folders and for paths as
 * the system writes them stand here too.
 */
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "tests/support/run_program.h"

namespace i2v::support {

namespace {

std::string ReadBack(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& command, const Input& input,
                     const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / ".stdout";
  const std::filesystem::path err = folder / ".stderr";
  RunResult result;
  result.status = Spawn(command, input, folder, out, err);
  // Not started: out and err stay empty, and the two files are left alone.
  if (result.status == -1) return result;
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

std::filesystem::path MakeTemporaryFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code error;
    // False when the name is already taken as well as on an error, so both lead to another random
    // name.
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

std::string SystemPath(const std::string& path) {
  // The char8_t string marks the bytes as UTF-8, whatever the narrow encoding of the system.
  std::filesystem::path native(std::u8string(path.begin(), path.end()));
  native.make_preferred();
  const std::u8string text = native.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace i2v::support
