// Why the JPEG reader rejects a file. Several reasons share one user-visible
// message; they stay apart here so that tests and debugging can tell a
// truncated file from a bad one or an unsupported one.
#pragma once

#include <string>

#include "pictures/errors.h"

namespace i2v {

// clang-format off
enum class JpegFault {
  // Truncated.
  kTruncated,           // the file ends before the image data does
  // Bad.
  kNoStartOfImage,      // no FF D8 at the start: not a JPEG file
  kBadData,             // markers or entropy-coded data libjpeg cannot make sense of
  kTooManyScans,        // more scans than any encoder writes: a denial of service
  // Unsupported: valid JPEG files this reader does not decode.
  kTwelveBitSamples,    // data precision 12 (or any other than 8)
  kUnsupportedProcess,  // lossless or hierarchical coding
  kUnsupportedColours,  // a component count or colour space with no conversion to RGB
};
// clang-format on

// The message the user sees for a fault.
std::string JpegFaultMessage(JpegFault fault);

// What ReadJpeg throws for a rejected file: a PictureError with the exact
// message, which also remembers the precise reason.
class JpegError : public PictureError {
 public:
  explicit JpegError(JpegFault fault) : PictureError(JpegFaultMessage(fault)), fault_(fault) {}
  JpegFault Fault() const { return fault_; }

 private:
  JpegFault fault_;
};

}  // namespace i2v
