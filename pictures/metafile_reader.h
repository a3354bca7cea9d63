// The metafile checker: an EMF or placeable WMF file's header and records
// checked, and the size it is drawn at (the drawing is the player's).
#pragma once

#include <cstdint>
#include <string_view>

namespace i2v {

struct MetafileSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Checks an enhanced or placeable Windows metafile and gives its own size
// in pixels. Throws MetafileError (a PictureError carrying its MetafileFault).
MetafileSize ReadMetafile(std::string_view bytes);

// A metafile is drawn at its own size unless its longer side exceeds this
// (one recorded against a printer: an A4 page at 1200 dpi is 9921 x 14031);
// then it is drawn scaled down to fit, keeping its aspect.
constexpr std::int32_t kMostMetafileSide = 4096;

// The size a metafile of `own` size is drawn at.
MetafileSize DrawnMetafileSize(MetafileSize own);

}  // namespace i2v
