// Every text a user can see from the picture readers and the engine, typed
// out here byte for byte and compared with the constants the code uses: a
// slip in a messages header fails this table, whichever test happens to
// share the constant.
#include <gtest/gtest.h>

#include <string>

#include "engine/messages.h"
#include "pictures/messages.h"

namespace i2v {
namespace {

struct MessageCase {
  const char* name;
  std::string constant;  // as the code has it
  std::string literal;   // as the user must see it
};

TEST(Messages, EveryConstantHoldsItsExactText) {
  const MessageCase cases[] = {
      // pictures/messages.h
      {"unknown extension", messages::kUnknownExtension, "Unknown picture file extension (.%s)"},
      {"cannot open", messages::kCannotOpenFile, "Cannot open file \"%s\". %s"},
      {"cannot create", messages::kCannotCreateFile, "Cannot create file \"%s\". %s"},
      {"stream read", messages::kStreamReadError, "Stream read error"},
      {"stream write", messages::kStreamWriteError, "Stream write error"},
      {"bitmap not valid", messages::kBitmapNotValid, "Bitmap image is not valid"},
      {"icon not valid", messages::kIconNotValid, "Icon image is not valid"},
      {"metafile not valid", messages::kMetafileNotValid, "Metafile is not valid"},
      {"picture too large", messages::kPictureTooLarge,
       "Picture is too large: %llu x %llu pixels (limit %llu)"},
      {"png invalid header", messages::kPngInvalidHeader,
       "The file being readed is not a valid \"Portable Network Graphics\" image because it "
       "contains an invalid header. This file may be corruped, try obtaining it again."},
      {"png IHDR not first", messages::kPngIhdrNotFirst,
       "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
       "(IHDR chunk is not the first)"},
      {"png unexpected end", messages::kPngUnexpectedEnd,
       "This \"Portable Network Graphics\" image is invalid because the decoder found an "
       "unexpected end of the file."},
      {"png crc", messages::kPngCrcError,
       "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces "
       "of data (crc error)"},
      {"png unknown critical chunk", messages::kPngUnknownCriticalChunk,
       "This \"Portable Network Graphics\" image contains an unknown critical part which could "
       "not be decoded."},
      {"png IHDR corrupted", messages::kPngIhdrCorrupted,
       "The \"Portable Network Graphics\" image could not be loaded because one of its main "
       "piece of data (ihdr) might be corrupted"},
      {"png size exceeded", messages::kPngSizeExceeded,
       "This \"Portable Network Graphics\" image is not supported because either it's width or "
       "height exceeds the maximum size, which is 65535 pixels length."},
      {"png unknown compression", messages::kPngUnknownCompression,
       "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
       "which could not be decoded."},
      {"png unknown interlace", messages::kPngUnknownInterlace,
       "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could "
       "not be decoded."},
      {"png invalid palette", messages::kPngInvalidPalette,
       "The \"Portable Network Graphics\" image contains an invalid palette."},
      {"png missing parts", messages::kPngMissingParts,
       "This \"Portable Network Graphics\" image is invalid because it has missing image parts."},
      {"png decompress prefix", messages::kPngDecompressPrefix,
       "Could not decompress the image because it contains invalid compressed data.\r\n"
       " Description: "},
      {"png no data", messages::kPngNoData,
       "This \"Portable Network Graphics\" image contains no data."},
      {"jpeg not valid", messages::kJpegNotValid, "JPEG image is not valid"},
      {"jpeg truncated", messages::kJpegTruncated, "JPEG image is truncated"},
      {"jpeg 12-bit", messages::kJpegTwelveBit,
       "This JPEG image uses 12-bit samples, which are not supported"},
      {"jpeg unsupported", messages::kJpegUnsupported,
       "This JPEG image uses a feature that is not supported"},
      {"gif not valid", messages::kGifNotValid, "GIF image is not valid"},
      {"gif truncated", messages::kGifTruncated, "GIF image is truncated"},
      {"webp not valid", messages::kWebPNotValid, "WebP image is not valid"},
      {"webp truncated", messages::kWebPTruncated, "WebP image is truncated"},
      // engine/messages.h
      {"division by zero", messages::kDivisionByZero, "Division by zero"},
      {"out of memory", messages::kOutOfMemory, "Out of memory"},
      {"no argument", messages::kNoArgument, "No argument for format '%s'"},
      {"invalid directive", messages::kInvalidDirective,
       "Format '%s' invalid or incompatible with argument"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.constant, c.literal);
  }
}

}  // namespace
}  // namespace i2v
