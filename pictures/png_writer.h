// The preview as a PNG file, for a name that asks for one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/preview.h"

namespace i2v {

// Whether a file name asks for a PNG file: it ends in ".png", in any letter case.
bool NamesPngFile(std::string_view path);

// The preview as PNG bytes handed to `write` in pieces, never holding more
// than a row and a piece of compressed data: signature, IHDR (8-bit RGB, no
// interlacing), the zlib stream of the filtered rows in IDAT chunks, IEND;
// no ancillary chunks. A preview without pixels gives no bytes at all, as
// its BMP file does. Throws OutOfMemoryError when zlib cannot start.
void WritePng(const Preview& preview, const std::function<void(std::string_view)>& write);

// WritePng's bytes written to `path` (see WriteFile for the errors).
void SavePreviewPngFile(const std::string& path, const Preview& preview);

}  // namespace i2v
