// The metafile player under the fuzzer: whatever the checker accepts is
// drawn, at most 256 x 256 pixels and for at most a quarter of a second of
// records, without anything the sanitizers catch. A record that by itself
// runs for seconds shows up as a libFuzzer timeout (the smoke run sets one).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/errors.h"
#include "engine/raster.h"
#include "metafile_player/metafile_player.h"
#include "pictures/errors.h"
#include "pictures/metafile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  i2v::MetafileSize own;
  try {
    own = i2v::ReadMetafile(bytes);
  } catch (const i2v::PictureError&) {
    return 0;
  }
  const i2v::MetafileSize drawn = i2v::DrawnMetafileSize(own);
  i2v::Raster raster(std::min(drawn.width, 256), std::min(drawn.height, 256));
  i2v::MetafileDrawOptions options;
  options.timeBudget = std::chrono::milliseconds(250);
  try {
    i2v::DrawMetafile(bytes, raster, options);
  } catch (const i2v::OutOfMemoryError&) {
  }
  return 0;
}
