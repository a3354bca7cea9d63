// Every text of the picture files side that a user sees, in one place.
#pragma once

namespace i2v::messages {

// "%s": the extension as spelled in the name.
inline constexpr char kUnknownExtension[] = "Unknown picture file extension (.%s)";
// "%s" twice: the file's full path, then the system's description of the error.
inline constexpr char kCannotOpenFile[] = "Cannot open file \"%s\". %s";
inline constexpr char kCannotCreateFile[] = "Cannot create file \"%s\". %s";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kStreamWriteError[] = "Stream write error";
inline constexpr char kBitmapNotValid[] = "Bitmap image is not valid";
inline constexpr char kIconNotValid[] = "Icon image is not valid";
inline constexpr char kMetafileNotValid[] = "Metafile is not valid";
// The picture's width and height, then the largest pixel count allowed, all
// in decimal.
inline constexpr char kPictureTooLarge[] = "Picture is too large: %llu x %llu pixels (limit %llu)";

inline constexpr char kPngInvalidHeader[] =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corruped, try obtaining it again.";
inline constexpr char kPngIhdrNotFirst[] =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
    "(IHDR chunk is not the first)";
inline constexpr char kPngUnexpectedEnd[] =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an "
    "unexpected end of the file.";
inline constexpr char kPngCrcError[] =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces "
    "of data (crc error)";
inline constexpr char kPngUnknownCriticalChunk[] =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could "
    "not be decoded.";
inline constexpr char kPngIhdrCorrupted[] =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece "
    "of data (ihdr) might be corrupted";
inline constexpr char kPngSizeExceeded[] =
    "This \"Portable Network Graphics\" image is not supported because either it's width or "
    "height exceeds the maximum size, which is 65535 pixels length.";
inline constexpr char kPngUnknownCompression[] =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
    "which could not be decoded.";
inline constexpr char kPngUnknownInterlace[] =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not "
    "be decoded.";
inline constexpr char kPngInvalidPalette[] =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
inline constexpr char kPngMissingParts[] =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// Followed by the decompressor's error text, e.g. "data error (-3)".
inline constexpr char kPngDecompressPrefix[] =
    "Could not decompress the image because it contains invalid compressed data.\r\n"
    " Description: ";
inline constexpr char kPngNoData[] = "This \"Portable Network Graphics\" image contains no data.";

inline constexpr char kJpegNotValid[] = "JPEG image is not valid";
inline constexpr char kJpegTruncated[] = "JPEG image is truncated";
inline constexpr char kJpegTwelveBit[] =
    "This JPEG image uses 12-bit samples, which are not supported";
inline constexpr char kJpegUnsupported[] = "This JPEG image uses a feature that is not supported";

inline constexpr char kGifNotValid[] = "GIF image is not valid";
inline constexpr char kGifTruncated[] = "GIF image is truncated";

inline constexpr char kWebPNotValid[] = "WebP image is not valid";
inline constexpr char kWebPTruncated[] = "WebP image is truncated";

}  // namespace i2v::messages
