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
  // The pixels for bitmaps, PNG pictures and icons (composited over black),
  // and for metafiles when a drawer was there to draw them.
  Raster raster;
  // A metafile whose records were drawn into `raster`.
  bool drawn = false;

  bool HasRaster() const { return kind != PictureKind::Metafile || drawn; }
};

// Draws a checked metafile into a raster of its drawn size (DrawnMetafileSize),
// over black. Drawing needs Qt, which this library does without: a program
// that can draw hands its drawer to the reads that may meet a metafile.
using MetafileDrawer = void (*)(std::string_view bytes, Raster& into);

// How a picture is read: the largest picture decoded, and what draws a
// metafile (none: a metafile keeps its size and no pixels). Limits alone
// stand for options without a drawer.
struct ReadOptions {
  // Not explicit: limits alone stand for options without a drawer.
  // NOLINTNEXTLINE(google-explicit-constructor)
  ReadOptions(PictureLimits limits = {}, MetafileDrawer drawMetafile = nullptr)
      : limits(limits), drawMetafile(drawMetafile) {}

  PictureLimits limits;
  MetafileDrawer drawMetafile;
};

// Reads the bytes of a file of the given kind. Throws PictureError (the
// reader's own error, which carries its fault, or PictureTooLargeError when
// a raster picture is above the limits) or OutOfMemoryError.
Picture ReadPicture(std::string_view bytes, PictureKind kind, const ReadOptions& options = {});

// Picks the format by the name's extension (before opening anything), reads
// the whole file and decodes it. Throws PictureError, FileError, OutOfMemoryError.
Picture LoadPictureFile(const std::string& path, const ReadOptions& options = {});

}  // namespace i2v
