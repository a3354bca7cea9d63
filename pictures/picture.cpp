#include "pictures/picture.h"

#include <stdexcept>

#include "pictures/bmp_reader.h"
#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "pictures/gif_reader.h"
#include "pictures/ico_reader.h"
#include "pictures/jpeg_reader.h"
#include "pictures/message_text.h"
#include "pictures/messages.h"
#include "pictures/metafile_reader.h"
#include "pictures/png_reader.h"
#include "pictures/webp_reader.h"

namespace i2v {

namespace {

Picture FromRaster(PictureKind kind, Raster raster) {
  Picture picture;
  picture.kind = kind;
  picture.width = raster.Width();
  picture.height = raster.Height();
  picture.raster = std::move(raster);
  return picture;
}

std::string UnknownExtensionMessage(const std::string& extension) {
  return MessageText(messages::kUnknownExtension, extension.c_str());
}

}  // namespace

Picture ReadPicture(std::string_view bytes, PictureKind kind, const ReadOptions& options) {
  const PictureLimits& limits = options.limits;
  // clang-format off
  switch (kind) {
    case PictureKind::Bitmap:
      return FromRaster(kind, ReadBmp(bytes, limits));
    case PictureKind::Png:
      return FromRaster(kind, ReadPng(bytes, limits));
    case PictureKind::Icon:
      return FromRaster(kind, ReadIco(bytes, limits));
    case PictureKind::Jpeg:
      return FromRaster(kind, ReadJpeg(bytes, limits));
    case PictureKind::Gif:
      return FromRaster(kind, ReadGif(bytes, limits));
    case PictureKind::WebP:
      return FromRaster(kind, ReadWebP(bytes, limits));
    case PictureKind::Metafile: {
      const MetafileSize own = ReadMetafile(bytes);
      Picture picture;
      picture.kind = kind;
      picture.width = own.width;
      picture.height = own.height;
      const MetafileDrawer draw = options.drawMetafile;
      if (draw == nullptr) return picture;
      const MetafileSize drawn = DrawnMetafileSize(own);
      CheckPictureSize(static_cast<std::uint64_t>(drawn.width),
                       static_cast<std::uint64_t>(drawn.height), limits);
      picture.raster = Raster(drawn.width, drawn.height);
      draw(bytes, picture.raster);
      picture.width = drawn.width;
      picture.height = drawn.height;
      picture.drawn = true;
      return picture;
    }
  }
  // clang-format on
  throw std::invalid_argument("unknown picture kind");
}

Picture LoadPictureFile(const std::string& path, const ReadOptions& options) {
  // The extension alone picks the reader, and it is checked before the file
  // is opened: a missing file with an unknown extension is reported by it.
  const std::string extension = ExtensionOf(path);
  const PictureFormat* format = FindFormat(extension);
  if (format == nullptr) throw PictureError(UnknownExtensionMessage(extension));
  const FileBytes bytes = ReadFileBytes(path);
  return ReadPicture(bytes.View(), format->kind, options);
}

}  // namespace i2v
