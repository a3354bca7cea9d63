// GIF reader over giflib, reading from memory through DGifOpen's read
// callback. Only the records up to the first image are read.
#include "pictures/gif_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "engine/errors.h"
#include "pictures/gif_fault.h"
#include "pictures/messages.h"

namespace i2v {

std::string GifFaultMessage(GifFault fault) {
  // clang-format off
  switch (fault) {
    case GifFault::kTruncated:
      return messages::kGifTruncated;
    case GifFault::kNoSignature:
    case GifFault::kBadRecord:
    case GifFault::kNoImage:
    case GifFault::kNoColourTable:
    case GifFault::kNoPixels:
    case GifFault::kImageDataEndsEarly:
    case GifFault::kBadImageData:
      return messages::kGifNotValid;
  }
  // clang-format on
  return messages::kGifNotValid;
}

namespace {

struct Input {
  std::string_view bytes;
  std::size_t at = 0;
  bool ranOut = false;  // giflib asked for bytes past the end
};

// giflib's read callback: up to `count` bytes; fewer tell giflib the file
// has ended.
int ReadInput(GifFileType* gif, GifByteType* into, int count) {
  auto& input = *static_cast<Input*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min(static_cast<std::size_t>(count), input.bytes.size() - input.at);
  std::memcpy(into, input.bytes.data() + input.at, n);
  input.at += n;
  if (n < static_cast<std::size_t>(count)) input.ranOut = true;
  return static_cast<int>(n);
}

// giflib's error codes, as the faults they stand for. Whether the file was
// cut short is known here, not from the code: giflib also gives its read
// error for an LZW code size above 8.
[[noreturn]] void Fail(int giflibError, const Input& input) {
  if (input.ranOut) throw GifError(GifFault::kTruncated);
  // clang-format off
  switch (giflibError) {
    case D_GIF_ERR_READ_FAILED:
      throw GifError(GifFault::kBadImageData);
    case D_GIF_ERR_NOT_GIF_FILE:
      throw GifError(GifFault::kNoSignature);
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      throw OutOfMemoryError();
    case D_GIF_ERR_EOF_TOO_SOON:
      throw GifError(GifFault::kImageDataEndsEarly);
    case D_GIF_ERR_IMAGE_DEFECT:
    case D_GIF_ERR_DATA_TOO_BIG:
      throw GifError(GifFault::kBadImageData);
    default:
      throw GifError(GifFault::kBadRecord);
  }
  // clang-format on
}

struct Close {
  GifFileType* gif;
  ~Close() {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

// The graphics control extension that precedes an image names its
// transparent colour index, if any; the last one before the image counts.
int TransparentIndex(GifFileType* gif, const Input& input) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) Fail(gif->Error, input);
    if (type == IMAGE_DESC_RECORD_TYPE) return transparent;
    if (type == TERMINATE_RECORD_TYPE) throw GifError(GifFault::kNoImage);
    if (type != EXTENSION_RECORD_TYPE) throw GifError(GifFault::kBadRecord);
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) Fail(gif->Error, input);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      // block[0] is the sub-block's length: 4 in a well-formed extension;
      // giflib refuses any other.
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
      }
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) Fail(gif->Error, input);
    }
  }
}

// The frame rows in the order the file holds them: interlaced frames give
// every 8th row from row 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
std::vector<std::int32_t> RowOrder(std::int32_t height, bool interlaced) {
  std::vector<std::int32_t> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (std::int32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr std::int32_t kStart[] = {0, 4, 2, 1};
  constexpr std::int32_t kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (std::int32_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

PackedColor Pack(const GifColorType& c) {
  return static_cast<PackedColor>(unsigned{c.Red} | unsigned{c.Green} << 8 |
                                  unsigned{c.Blue} << 16);
}

}  // namespace

Raster ReadGif(std::string_view bytes, const PictureLimits& limits) {
  // giflib looks at "GIF" alone; the version that follows is not checked.
  if (bytes.substr(0, 3) != "GIF") throw GifError(GifFault::kNoSignature);
  Input input{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadInput, &error);
  if (gif == nullptr) Fail(error, input);
  const Close close{gif};

  const int transparent = TransparentIndex(gif, input);
  if (DGifGetImageDesc(gif) == GIF_ERROR) Fail(gif->Error, input);
  const GifImageDesc& frame = gif->Image;
  // The descriptor's fields are 16-bit words, so none of these sums overflows.
  std::int32_t width = gif->SWidth;
  std::int32_t height = gif->SHeight;
  if (width == 0 || height == 0) {
    width = frame.Left + frame.Width;
    height = frame.Top + frame.Height;
  }
  if (width == 0 || height == 0) throw GifError(GifFault::kNoPixels);
  CheckPictureSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits);
  // Every row of the frame is decoded, also those that fall off the screen,
  // so the frame's own size is held to the limit as well.
  CheckPictureSize(static_cast<std::uint64_t>(frame.Width),
                   static_cast<std::uint64_t>(frame.Height), limits);
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) throw GifError(GifFault::kNoColourTable);

  // Indices past the colour table's end, and the transparent one, are black.
  std::vector<PackedColor> table(256, 0);
  for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) table[i] = Pack(colours->Colors[i]);
  if (transparent >= 0 && transparent < 256) table[transparent] = 0;

  Raster raster(width, height);
  if (frame.Width == 0 || frame.Height == 0) return raster;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // The part of each frame row that lies on the screen.
  const std::int32_t shown = std::max(0, std::min(frame.Width, width - frame.Left));
  for (const std::int32_t row : RowOrder(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) Fail(gif->Error, input);
    const std::int32_t y = frame.Top + row;
    if (y >= height || shown == 0) continue;
    PackedColor* out = raster.Row(y) + frame.Left;
    for (std::int32_t x = 0; x < shown; ++x) out[x] = table[line[x]];
  }
  return raster;
}

}  // namespace i2v
