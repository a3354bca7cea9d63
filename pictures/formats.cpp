#include "pictures/formats.h"

#include "pictures/byte_reader.h"

namespace i2v {

// Registration order: the four formats the class library brings, then PNG,
// which its PNG unit pack adds at start-up, then the photo formats.
const std::array<PictureFormat, 10> PictureFormats = {{
    {"wmf", "Metafiles", PictureKind::Metafile},
    {"emf", "Enhanced Metafiles", PictureKind::Metafile},
    {"ico", "Icons", PictureKind::Icon},
    {"bmp", "Bitmaps", PictureKind::Bitmap},
    {"png", "Portable Network Graphics", PictureKind::Png},
    {"jpg", "JPEG Image File", PictureKind::Jpeg},
    {"jpeg", "JPEG Image File", PictureKind::Jpeg},
    {"jpe", "JPEG Image File", PictureKind::Jpeg},
    {"gif", "GIF Image", PictureKind::Gif},
    {"webp", "WebP Image", PictureKind::WebP},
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
    entries += " (";
    entries += pattern;
    entries += ")|";
    entries += pattern;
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

namespace {

const PictureFormat* FirstOfKind(PictureKind kind, std::string_view extension = {}) {
  for (const PictureFormat& format : PictureFormats) {
    if (format.kind == kind && (extension.empty() || extension == format.extension)) {
      return &format;
    }
  }
  return nullptr;
}

}  // namespace

const PictureFormat* FormatBySignature(std::string_view firstBytes) {
  const ByteReader bytes(firstBytes);
  const auto startsWith = [&](std::string_view signature) {
    return firstBytes.substr(0, signature.size()) == signature;
  };
  if (startsWith("\x89PNG\r\n\x1A\n")) return FirstOfKind(PictureKind::Png);
  if (startsWith("\xFF\xD8\xFF")) return FirstOfKind(PictureKind::Jpeg);
  if (startsWith("GIF87a") || startsWith("GIF89a")) return FirstOfKind(PictureKind::Gif);
  // RIFF, the chunk's size, then the form type.
  if (startsWith("RIFF") && bytes.Span(8, 4) == "WEBP") return FirstOfKind(PictureKind::WebP);
  // ICONDIR: reserved 0, type 1 (2 would be a cursor).
  if (startsWith(std::string_view("\0\0\1\0", 4))) return FirstOfKind(PictureKind::Icon);
  // The placeable metafile header's key, 0x9AC6CDD7 little-endian.
  if (bytes.U32le(0) == 0x9AC6CDD7u) return FirstOfKind(PictureKind::Metafile, "wmf");
  // EMR_HEADER (record type 1) first, with " EMF" as dSignature at 40.
  if (bytes.U32le(0) == 1u && bytes.U32le(40) == 0x464D4520u) {
    return FirstOfKind(PictureKind::Metafile, "emf");
  }
  if (startsWith("BM")) return FirstOfKind(PictureKind::Bitmap);
  return nullptr;
}

}  // namespace i2v
