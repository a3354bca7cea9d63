#include "pictures/png_fault.h"

#include <zlib.h>

#include <string>

#include "pictures/messages.h"

namespace i2v {

std::string PngFaultMessage(PngFault fault, int zlibCode) {
  // clang-format off
  switch (fault) {
    case PngFault::kBadSignature:
      return messages::kPngInvalidHeader;
    case PngFault::kIhdrNotFirst:
      return messages::kPngIhdrNotFirst;
    case PngFault::kEndBeforeChunk:
    case PngFault::kEndInsideChunkHeader:
    case PngFault::kEndInsideChunk:
      return messages::kPngUnexpectedEnd;
    case PngFault::kCrcMismatch:
      return messages::kPngCrcError;
    case PngFault::kUnknownCriticalChunk:
      return messages::kPngUnknownCriticalChunk;
    case PngFault::kIhdrTooShort:
    case PngFault::kZeroSize:
    case PngFault::kBadColourType:
    case PngFault::kBadBitDepth:
      return messages::kPngIhdrCorrupted;
    case PngFault::kSizeTooLarge:
      return messages::kPngSizeExceeded;
    case PngFault::kBadCompressionMethod:
    case PngFault::kBadFilterMethod:
    case PngFault::kBadRowFilter:
      return messages::kPngUnknownCompression;
    case PngFault::kBadInterlaceMethod:
      return messages::kPngUnknownInterlace;
    case PngFault::kPaletteLengthNotTriple:
    case PngFault::kPaletteTooLong:
    case PngFault::kTransparencyTooLong:
    case PngFault::kPaletteMissing:
    case PngFault::kPaletteIndexOutOfRange:
      return messages::kPngInvalidPalette;
    case PngFault::kImageDataInterrupted:
    case PngFault::kImageDataTooSmall:
    case PngFault::kImageDataEndsEarly:
      return messages::kPngMissingParts;
    case PngFault::kDecompressFailed: {
      const char* text = zError(zlibCode);
      return std::string(messages::kPngDecompressPrefix) + (text ? text : "") + " (" +
             std::to_string(zlibCode) + ")";
    }
    case PngFault::kNoImageData:
      return messages::kPngNoData;
  }
  // clang-format on
  return messages::kPngInvalidHeader;
}

}  // namespace i2v
