// The preview as a Windows BMP file.
#pragma once

#include <string>

#include "engine/preview.h"

namespace i2v {

// BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, BI_RGB, rows bottom-up padded
// to 4 bytes. A 0 x 0 preview gives no bytes at all.
std::string EncodeBmp(const Preview& preview);

// Writes EncodeBmp's bytes to `path` (see WriteFile for the errors).
void SavePreviewFile(const std::string& path, const Preview& preview);

}  // namespace i2v
