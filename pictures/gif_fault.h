// Why the GIF reader rejects a file. Several reasons share one user-visible
// message; they stay apart here so that tests and debugging can tell a
// truncated file from a bad one.
#pragma once

#include <string>

#include "pictures/errors.h"

namespace i2v {

// clang-format off
enum class GifFault {
  // Truncated.
  kTruncated,            // the file ends before the first frame's data does
  // Bad.
  kNoSignature,          // no "GIF87a" or "GIF89a" at the start
  kBadRecord,            // a block that is no extension, image or trailer
  kNoImage,              // the trailer comes before any image
  kNoColourTable,        // the first frame has neither a local nor a global colour table
  kNoPixels,             // a logical screen, and a first frame, of no pixels
  kImageDataEndsEarly,   // the LZW end code comes before the frame's last pixel
  kBadImageData,         // an LZW code size above 8, or codes that name no table entry
};
// clang-format on

// The message the user sees for a fault.
std::string GifFaultMessage(GifFault fault);

// What ReadGif throws for a rejected file: a PictureError with the exact
// message, which also remembers the precise reason.
class GifError : public PictureError {
 public:
  explicit GifError(GifFault fault) : PictureError(GifFaultMessage(fault)), fault_(fault) {}
  GifFault Fault() const { return fault_; }

 private:
  GifFault fault_;
};

}  // namespace i2v
