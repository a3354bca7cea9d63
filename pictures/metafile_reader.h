#pragma once

#include <cstdint>
#include <string_view>

namespace i2v {

struct MetafileSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Checks an enhanced or placeable Windows metafile and gives its size in
// pixels. Throws PictureError.
MetafileSize ReadMetafile(std::string_view bytes);

}  // namespace i2v
