// The preview as a Windows BMP file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/preview.h"

namespace i2v {

// BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, BI_RGB, 24 bits per pixel (no
// colour table), rows bottom-up padded to 4 bytes. A preview without pixels
// (0 x 0, or either side 0) gives no bytes at all. Throws
// FileError("Stream write error") when the file would exceed the 4 GiB that
// the header's 32-bit size fields can state.
std::string EncodeBmp(const Preview& preview);

// The bytes EncodeBmp gives, handed to `write` in pieces (the headers, then
// row by row), never holding more than one row.
void WriteBmp(const Preview& preview, const std::function<void(std::string_view)>& write);

// The number of bytes EncodeBmp gives for that preview.
std::uint64_t BmpFileSize(const Preview& preview);

// Writes EncodeBmp's bytes to `path` (see WriteFile for the errors). The
// size check comes first, so a preview too large for a BMP creates no file.
void SavePreviewFile(const std::string& path, const Preview& preview);

}  // namespace i2v
