#pragma once

#include <cstdint>
#include <string_view>

namespace i2v {

struct MetafileSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Checks an enhanced or placeable Windows metafile and gives its size in
// pixels. Throws MetafileError (a PictureError carrying its MetafileFault).
// Metafiles are not rendered, so no pixel limit applies to them.
MetafileSize ReadMetafile(std::string_view bytes);

}  // namespace i2v
