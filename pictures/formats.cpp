#include "pictures/formats.h"

namespace i2v {

// Registration order: the four formats the class library brings, then PNG,
// which its PNG unit pack adds at start-up.
const std::array<PictureFormat, 5> PictureFormats = {{
    {"wmf", "Metafiles", PictureKind::Metafile},
    {"emf", "Enhanced Metafiles", PictureKind::Metafile},
    {"ico", "Icons", PictureKind::Icon},
    {"bmp", "Bitmaps", PictureKind::Bitmap},
    {"png", "Portable Network Graphics", PictureKind::Png},
}};

std::string PictureFilter() {
  // The entries run from the last registered format to the first, after one
  // "All" entry that lists every pattern in that same order.
  std::string allPatterns;
  std::string entries;
  for (auto it = PictureFormats.rbegin(); it != PictureFormats.rend(); ++it) {
    const std::string pattern = std::string("*.") + it->extension;
    if (!allPatterns.empty()) allPatterns += ';';
    allPatterns += pattern;
    entries += '|';
    entries += it->description;
    entries += " (" + pattern + ")|" + pattern;
  }
  return "All (" + allPatterns + ")|" + allPatterns + entries;
}

std::string ExtensionOf(std::string_view path) {
  // "\" and ":" separate a Windows path; on this platform "/" does as well.
  const std::size_t separator = path.find_last_of("/\\:");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) return {};
  return std::string(path.substr(dot + 1));
}

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

const PictureFormat* FindFormat(std::string_view extension) {
  for (const PictureFormat& format : PictureFormats) {
    if (EqualIgnoringAsciiCase(extension, format.extension)) return &format;
  }
  return nullptr;
}

}  // namespace i2v
