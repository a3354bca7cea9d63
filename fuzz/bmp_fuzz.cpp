// ReadBmp under the fuzzer: decode or reject, never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_reader.h"
#include "pictures/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return i2v::FuzzReader([](std::string_view bytes) { return i2v::ReadBmp(bytes); }, data, size);
}
