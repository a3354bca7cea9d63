// The picture file formats the program knows, and how a file name picks one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace i2v {

enum class PictureKind { Metafile, Icon, Bitmap, Png, Jpeg, Gif, WebP };

struct PictureFormat {
  const char* extension;  // lower case, no dot
  const char* description;
  PictureKind kind;
};

// In registration order: wmf, emf, ico, bmp, png, jpg, jpeg, jpe, gif, webp.
extern const std::array<PictureFormat, 10> PictureFormats;

// The open and save dialogs' filter: "All (...)|...|" then one entry per
// format from the last registered to the first.
std::string PictureFilter();

// The characters after the last "." that follows the last "/", "\" or ":";
// empty when there is none.
std::string ExtensionOf(std::string_view path);

// The format with that extension, compared without regard to ASCII case, or nullptr.
const PictureFormat* FindFormat(std::string_view extension);

// The format a file's first bytes show, whatever its name: PNG, BMP, ICO,
// JPEG, GIF and WebP by their signatures, EMF by its header record's type
// and " EMF" signature, WMF by the placeable header's key; nullptr when none
// fits. A format of several extensions is named by its first registered one.
const PictureFormat* FormatBySignature(std::string_view firstBytes);

}  // namespace i2v
