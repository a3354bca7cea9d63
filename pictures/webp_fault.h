// Why the WebP reader rejects a file. Several reasons share one user-visible
// message; they stay apart here so that tests and debugging can tell a
// truncated file from a bad one.
#pragma once

#include <string>

#include "pictures/errors.h"

namespace i2v {

// clang-format off
enum class WebPFault {
  // Truncated.
  kTruncated,            // the file ends before its RIFF size or its first frame does
  // Bad.
  kBadContainer,         // no RIFF "WEBP" file, or chunks libwebp's demuxer refuses
  kNoFrame,              // a container without any frame
  kFrameOutsideCanvas,   // a frame whose bitstream size or place does not fit the canvas
  kBadBitstream,         // VP8 or VP8L data (or ALPH data) the decoder cannot decode
};
// clang-format on

// The message the user sees for a fault.
std::string WebPFaultMessage(WebPFault fault);

// What ReadWebP throws for a rejected file: a PictureError with the exact
// message, which also remembers the precise reason.
class WebPError : public PictureError {
 public:
  explicit WebPError(WebPFault fault) : PictureError(WebPFaultMessage(fault)), fault_(fault) {}
  WebPFault Fault() const { return fault_; }

 private:
  WebPFault fault_;
};

}  // namespace i2v
