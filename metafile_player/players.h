// The record walkers of the two metafile kinds. Both take a file that
// ReadMetafile accepted.
#pragma once

#include <QImage>
#include <QRectF>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "metafile_player/gdi_device.h"

namespace i2v::metafile {

// Plays an enhanced metafile so that its frame fills `target`.
void PlayEnhanced(std::string_view file, QImage& target,
                  std::chrono::steady_clock::time_point deadline);

// Plays a placeable Windows metafile so that the extent its records draw
// fills `target` (the header's box when they draw nothing).
void PlayPlaceable(std::string_view file, QImage& target,
                   std::chrono::steady_clock::time_point deadline);

// A device-independent bitmap (BITMAPINFO followed by bits) as an image, or
// a null image when it cannot be read or is too large to be a picture part.
QImage DibImage(std::string_view info, std::string_view bits);

// The same for a packed bitmap: the bits follow the header and colour table.
QImage PackedDibImage(std::string_view dib);

// 8-bit text by the font's character set.
QString DecodeText(std::string_view bytes, int charset);

}  // namespace i2v::metafile
