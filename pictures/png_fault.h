// Why the PNG reader rejects a file. Several reasons share one user-visible
// message; they stay apart here so that tests and debugging can tell a
// truncated file from a bad one or an unsupported one.
#pragma once

#include <string>

#include "pictures/errors.h"

namespace i2v {

// clang-format off
enum class PngFault {
  kBadSignature,
  kIhdrNotFirst,
  kEndBeforeChunk,         // the file ends where a chunk's length should start
  kEndInsideChunkHeader,   // fewer than the 8 bytes of length and type remain
  kEndInsideChunk,         // the chunk's data or CRC runs past the end of the file
  kCrcMismatch,
  kUnknownCriticalChunk,
  kIhdrTooShort,
  kSizeTooLarge,
  kZeroSize,
  kBadColourType,
  kBadBitDepth,
  kBadCompressionMethod,
  kBadFilterMethod,
  kBadInterlaceMethod,
  kPaletteLengthNotTriple,
  kPaletteTooLong,
  kTransparencyTooLong,
  kPaletteMissing,          // a palette image whose image data comes before any PLTE
  kPaletteIndexOutOfRange,  // a pixel names an entry the PLTE does not have
  kImageDataInterrupted,    // IDAT chunks that are not consecutive
  kImageDataTooSmall,       // too few compressed bytes to inflate to the image's size
  kImageDataEndsEarly,      // the stream or the IDAT run ends before the last row
  kBadRowFilter,            // a row's filter type byte above 4
  kDecompressFailed,        // zlib rejected the stream; the message carries its code
  kNoImageData,
};
// clang-format on

// The message the user sees for a fault. kDecompressFailed takes zlib's
// error code; the other faults ignore it.
std::string PngFaultMessage(PngFault fault, int zlibCode = 0);

// What ReadPng throws for a rejected file: a PictureError with the exact
// message, which also remembers the precise reason.
class PngError : public PictureError {
 public:
  explicit PngError(PngFault fault, int zlibCode = 0)
      : PictureError(PngFaultMessage(fault, zlibCode)), fault_(fault) {}
  PngFault Fault() const { return fault_; }

 private:
  PngFault fault_;
};

}  // namespace i2v
