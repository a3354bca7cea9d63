// Why the BMP or the icon reader rejects a file. The two share the
// device-independent bitmap decoder, so they share its faults; each maps them
// to its own message. Several faults share one message, but they stay apart
// here, truncated, bad and unsupported each named, so that tests and
// debugging can tell them apart.
#pragma once

#include <string>

#include "pictures/errors.h"

namespace i2v {

// clang-format off
enum class BitmapFault {
  // Truncated.
  kTruncated,               // the bytes end before a part the reader needs
  // Bad: no bitmap or icon could have these fields.
  kNoBitmapSignature,       // a BMP file that does not start with "BM"
  kBadHeaderSize,           // an info header size no bitmap version uses
  kBadPlanes,               // planes other than 1
  kBadBitCount,             // bits per pixel no bitmap uses (0, 3, 65535, ...)
  kCompressionMismatch,     // RLE8 without 8 bits, RLE4 without 4, bit fields below 16
  kBadMasks,                // colour masks that overlap, have gaps or exceed the pixel
  kBadSize,                 // width below 1, height 0 or INT_MIN
  kTopDownRle,              // RLE rows can only run bottom-up
  kBadPixelOffset,          // pixel rows said to start inside the headers
  kNotAnIcon,               // icon directory of another resource type (cursor: 2)
  kIconReservedNotZero,     // icon directory's reserved word is not 0
  kNoIconImages,            // icon directory with no entries
  kBadIconImage,            // icon bitmap that is compressed or runs top-down
  // Unsupported: valid bitmaps this reader does not decode.
  kUnsupportedBitCount,     // 64 bits per pixel
  kUnsupportedCompression,  // JPEG, PNG, OS/2 Huffman or RLE24, or an unknown code
};
// clang-format on

// The message the user sees for a fault in a BMP file, and in an icon file.
// Bitmaps and icons share their faults and differ in one message: a file
// that is bad or unsupported is "not valid" in the words of its format.
std::string BitmapFaultMessage(BitmapFault fault, const char* notValid);
std::string BmpFaultMessage(BitmapFault fault);
std::string IcoFaultMessage(BitmapFault fault);

// What ReadBmp throws for a rejected file: a PictureError with the exact
// message, which also remembers the precise reason.
class BmpError : public PictureError {
 public:
  explicit BmpError(BitmapFault fault) : PictureError(BmpFaultMessage(fault)), fault_(fault) {}
  BitmapFault Fault() const { return fault_; }

 private:
  BitmapFault fault_;
};

// What ReadIco throws for a rejected icon directory or bitmap entry. A
// PNG-coded entry that is chosen is read by the PNG reader, which throws
// its own PngError.
class IcoError : public PictureError {
 public:
  explicit IcoError(BitmapFault fault) : PictureError(IcoFaultMessage(fault)), fault_(fault) {}
  BitmapFault Fault() const { return fault_; }

 private:
  BitmapFault fault_;
};

}  // namespace i2v
