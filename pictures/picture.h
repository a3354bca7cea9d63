// A picture as read from a file, and the one call that opens a picture file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/raster.h"
#include "pictures/formats.h"
#include "pictures/picture_limits.h"

namespace i2v {

struct Picture {
  PictureKind kind = PictureKind::Bitmap;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The pixels for bitmaps, PNG pictures and icons (composited over black).
  // Empty for metafiles, which are not rendered: they convert as an empty raster.
  Raster raster;

  bool HasRaster() const { return kind != PictureKind::Metafile; }
};

// Reads the bytes of a file of the given kind. Throws PictureError (the
// reader's own error, which carries its fault, or PictureTooLargeError when
// a raster picture is above `limits`) or OutOfMemoryError.
Picture ReadPicture(std::string_view bytes, PictureKind kind, const PictureLimits& limits = {});

// Picks the format by the name's extension (before opening anything), reads
// the whole file and decodes it. Throws PictureError, FileError, OutOfMemoryError.
Picture LoadPictureFile(const std::string& path, const PictureLimits& limits = {});

}  // namespace i2v
