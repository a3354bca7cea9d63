// A fresh folder per test, removed afterwards, with small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pictures/file_io.h"
#include "tests/support/run_program.h"

namespace i2v::testing {

// Gives each test a folder of its own: SetUp makes it before the test body, and TearDown deletes
// it with all it holds. Names go through PathOf to become full UTF-8 paths, which Put and Get
// take. Both work in binary mode, so line ends stay as given.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = support::MakeTemporaryFolder("i2v-test-"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string PathOf(const std::string& name) const {
    return Utf8FromPath(folder_ / PathFromUtf8(name));
  }

  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
};

}  // namespace i2v::testing
