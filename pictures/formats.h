// The picture file formats the program knows, and how a file name picks one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace i2v {

enum class PictureKind { Metafile, Icon, Bitmap, Png };

struct PictureFormat {
  const char* extension;    // lower case, no dot
  const char* description;
  PictureKind kind;
};

// In registration order: wmf, emf, ico, bmp, png.
extern const std::array<PictureFormat, 5> PictureFormats;

// The open and save dialogs' filter: "All (...)|...|" then one entry per
// format from the last registered to the first.
std::string PictureFilter();

// The characters after the last "." that follows the last "/", "\" or ":";
// empty when there is none.
std::string ExtensionOf(std::string_view path);

// The format with that extension, compared without regard to ASCII case, or nullptr.
const PictureFormat* FindFormat(std::string_view extension);

}  // namespace i2v
