// WebP reader over libwebp. The demuxer splits the RIFF container and finds
// the first frame, still or animated alike; the decoder turns that frame's
// bitstream (with its ALPH chunk, if any) into straight RGBA, which is then
// composited over black onto the canvas.
#include "pictures/webp_reader.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>

#include "engine/errors.h"
#include "engine/memory.h"
#include "pictures/messages.h"
#include "pictures/over_black.h"
#include "pictures/webp_fault.h"

namespace i2v {

std::string WebPFaultMessage(WebPFault fault) {
  // clang-format off
  switch (fault) {
    case WebPFault::kTruncated:
      return messages::kWebPTruncated;
    case WebPFault::kBadContainer:
    case WebPFault::kNoFrame:
    case WebPFault::kFrameOutsideCanvas:
    case WebPFault::kBadBitstream:
      return messages::kWebPNotValid;
  }
  // clang-format on
  return messages::kWebPNotValid;
}

namespace {

[[noreturn]] void Fail(WebPFault fault) { throw WebPError(fault); }

// libwebp's statuses as faults. VP8_STATUS_UNSUPPORTED_FEATURE comes only
// for an animation handed whole to the still decoder, or a VP8 interframe,
// which the feature probe refuses first: here it is a bad bitstream.
[[noreturn]] void FailDecoding(VP8StatusCode status) {
  // clang-format off
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      Fail(WebPFault::kTruncated);
    case VP8_STATUS_OUT_OF_MEMORY:
      throw OutOfMemoryError();
    default:
      Fail(WebPFault::kBadBitstream);
  }
  // clang-format on
}

struct DeleteDemuxer {
  WebPDemuxer* demuxer;
  ~DeleteDemuxer() { WebPDemuxDelete(demuxer); }
};

struct ReleaseIterator {
  WebPIterator& iterator;
  ~ReleaseIterator() { WebPDemuxReleaseIterator(&iterator); }
};

}  // namespace

Raster ReadWebP(std::string_view bytes, const PictureLimits& limits) {
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  // The partial demuxer tells a file that ends early (it stops in its
  // header or before its RIFF size) from one that is bad.
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  WebPDemuxer* demuxer = WebPDemuxPartial(&data, &state);
  const DeleteDemuxer deleteDemuxer{demuxer};
  if (state == WEBP_DEMUX_PARSE_ERROR || (demuxer == nullptr && state == WEBP_DEMUX_DONE)) {
    Fail(WebPFault::kBadContainer);
  }
  if (demuxer == nullptr || state != WEBP_DEMUX_DONE) Fail(WebPFault::kTruncated);

  const std::uint32_t canvasWidth = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t canvasHeight = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
  CheckPictureSize(canvasWidth, canvasHeight, limits);

  WebPIterator frame{};
  if (!WebPDemuxGetFrame(demuxer, 1, &frame)) Fail(WebPFault::kNoFrame);
  const ReleaseIterator release{frame};
  if (!frame.complete) Fail(WebPFault::kTruncated);

  WebPDecoderConfig config;
  // Fails only when the header's decoder interface is not the library's.
  if (!WebPInitDecoderConfig(&config)) throw std::logic_error("libwebp's decoder ABI differs");
  const VP8StatusCode features =
      WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input);
  if (features != VP8_STATUS_OK) FailDecoding(features);
  // The bitstream's own size is the one the decoder writes; it must be the
  // frame's, and the frame must lie on the canvas.
  const std::int64_t width = config.input.width;
  const std::int64_t height = config.input.height;
  if (width != frame.width || height != frame.height || width <= 0 || height <= 0 ||
      frame.x_offset < 0 || frame.y_offset < 0 || frame.x_offset + width > canvasWidth ||
      frame.y_offset + height > canvasHeight) {
    Fail(WebPFault::kFrameOutsideCanvas);
  }

  Raster raster(static_cast<std::int32_t>(canvasWidth), static_cast<std::int32_t>(canvasHeight));
  // A frame that covers the canvas is decoded straight into the raster, whose
  // 4-byte pixels hold RGBA, and converted in place; a smaller one goes
  // through a buffer of its own.
  const bool covers = width == canvasWidth && height == canvasHeight;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t size = stride * static_cast<std::size_t>(height);
  LargeBuffer ownBuffer(covers ? 0 : size);
  auto* rgba = covers ? reinterpret_cast<std::uint8_t*>(raster.Pixels())
                      : reinterpret_cast<std::uint8_t*>(ownBuffer.data());
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = size;
  const VP8StatusCode decoded = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of external memory, but is the pair
  if (decoded != VP8_STATUS_OK) FailDecoding(decoded);

  // Each pixel's four bytes are read before its colour is written over them.
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * stride;
    PackedColor* out = raster.Row(static_cast<std::int32_t>(frame.y_offset + y)) + frame.x_offset;
    for (std::int64_t x = 0; x < width; ++x, in += 4) {
      out[x] = static_cast<PackedColor>(OverBlack(in[0], in[3]) | OverBlack(in[1], in[3]) << 8 |
                                        OverBlack(in[2], in[3]) << 16);
    }
  }
  return raster;
}

}  // namespace i2v
