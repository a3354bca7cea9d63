// The metafile checks under the fuzzer: a size or a picture error, never
// anything else; a size is never negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/errors.h"
#include "pictures/errors.h"
#include "pictures/metafile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const i2v::MetafileSize picture =
        i2v::ReadMetafile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (picture.width < 0 || picture.height < 0) std::abort();
  } catch (const i2v::PictureError&) {
  } catch (const i2v::FileError&) {
  } catch (const i2v::OutOfMemoryError&) {
  }
  return 0;
}
