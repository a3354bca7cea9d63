// The file tests' folder, with byte helpers and a way to catch a FileError's message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "pictures/errors.h"
#include "tests/pictures/temp_folder.h"

namespace i2v {

class FileIoFolder : public testing::TempFolder {
 protected:
  // Every byte value, in an order that never repeats at a power-of-two
  // distance, so a piece read from the wrong offset shows.
  static std::string AllByteValues(std::size_t length) {
    std::string bytes(length, '\0');
    std::uint32_t state = 0x12345678;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
  }

  // Where two byte strings first differ, or npos; keeps a failure's output
  // short when the strings run to megabytes.
  static std::size_t FirstDifference(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ia == a.end() && ib == b.end() ? std::string::npos
                                          : static_cast<std::size_t>(ia - a.begin());
  }

  template <typename Call>
  static std::string FileErrorOf(Call call) {
    try {
      call();
    } catch (const FileError& error) {
      return error.what();
    }
    return "(no FileError)";
  }
};

}  // namespace i2v
