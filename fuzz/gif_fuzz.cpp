// ReadGif under the fuzzer: decode or reject, never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_reader.h"
#include "pictures/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A few bytes of GIF can describe a valid picture at the default limit
  // (a gigabyte of raster, and the decoder's own buffers beside it), which is
  // more than the fuzzer's memory cap; a 4096 x 4096 limit keeps every
  // decoding road reachable.
  const i2v::PictureLimits limits{std::uint64_t{1} << 24};
  return i2v::FuzzReader([&](std::string_view bytes) { return i2v::ReadGif(bytes, limits); }, data,
                         size);
}
