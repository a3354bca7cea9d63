// JPEG reader over libjpeg (libjpeg-turbo). libjpeg reports a fatal error by
// calling error_exit, which must not return; here it longjmps back to the
// setjmp of the one function that was calling into libjpeg. Those functions
// hold no object with a destructor, so the jump skips nothing that must run,
// and no C++ exception ever travels through libjpeg's C frames. Everything
// libjpeg allocates belongs to its decompress object, which
// jpeg_destroy_decompress frees on every road out.
#include "pictures/jpeg_reader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/errors.h"
#include "engine/memory.h"
#include "pictures/byte_reader.h"
#include "pictures/jpeg_fault.h"
#include "pictures/messages.h"

namespace i2v {

std::string JpegFaultMessage(JpegFault fault) {
  // clang-format off
  switch (fault) {
    case JpegFault::kTruncated:
      return messages::kJpegTruncated;
    case JpegFault::kNoStartOfImage:
    case JpegFault::kBadData:
    case JpegFault::kTooManyScans:
      return messages::kJpegNotValid;
    case JpegFault::kTwelveBitSamples:
      return messages::kJpegTwelveBit;
    case JpegFault::kUnsupportedProcess:
    case JpegFault::kUnsupportedColours:
      return messages::kJpegUnsupported;
  }
  // clang-format on
  return messages::kJpegNotValid;
}

int ExifOrientation(std::string_view app1) {
  // "Exif\0\0", then a TIFF file: "II" (little-endian) or "MM" (big-endian),
  // the number 42, the offset of IFD0 from the TIFF header; IFD0 is a count
  // of 12-byte entries: tag, type, count, and a value that fits 4 bytes is
  // held in place of its offset.
  constexpr std::string_view kExifHeader("Exif\0\0", 6);
  if (app1.substr(0, kExifHeader.size()) != kExifHeader) return 1;
  const ByteReader tiff(app1.substr(kExifHeader.size()));
  const std::optional<std::string_view> order = tiff.Span(0, 2);
  if (!order || (*order != "II" && *order != "MM")) return 1;
  const bool big = *order == "MM";
  const auto u16 = [&](std::size_t at) { return big ? tiff.U16be(at) : tiff.U16le(at); };
  const auto u32 = [&](std::size_t at) { return big ? tiff.U32be(at) : tiff.U32le(at); };
  if (u16(2) != 42) return 1;
  const std::optional<std::uint32_t> ifd = u32(4);
  if (!ifd) return 1;
  const std::optional<std::uint16_t> entries = u16(*ifd);
  if (!entries) return 1;
  constexpr std::uint16_t kOrientationTag = 0x0112;
  constexpr std::uint16_t kShort = 3;
  for (std::size_t i = 0; i < *entries; ++i) {
    const std::size_t entry = std::size_t{*ifd} + 2 + 12 * i;
    const std::optional<std::uint16_t> tag = u16(entry);
    if (!tag) return 1;  // the IFD runs past the end of the block
    if (*tag != kOrientationTag) continue;
    if (u16(entry + 2) != kShort || u32(entry + 4) != 1u) return 1;
    const std::optional<std::uint16_t> value = u16(entry + 8);
    return value && *value >= 1 && *value <= 8 ? *value : 1;
  }
  return 1;
}

namespace {

// More scans than any encoder writes (a progressive colour picture takes
// about ten). Each scan walks every block of its components, so a small file
// of many empty scans would otherwise keep the decoder busy for minutes.
constexpr int kMostScans = 100;

struct Session {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  JpegFault fault = JpegFault::kBadData;
  bool outOfMemory = false;
  // libjpeg's memory source has run out and handed it an end marker.
  bool endOfFile = false;
  // Before the first scan's data every byte is needed, so the end of the
  // file there is a truncation at once.
  bool readingHeader = true;
};

Session& SessionOf(j_common_ptr info) { return *static_cast<Session*>(info->client_data); }

[[noreturn]] void Abandon(Session& s, JpegFault fault) {
  s.fault = fault;
  std::longjmp(s.jump, 1);
}

JpegFault FaultOf(int messageCode) {
  // clang-format off
  switch (messageCode) {
    case JERR_NO_SOI:
    case JERR_INPUT_EMPTY:
      return JpegFault::kNoStartOfImage;
    case JERR_BAD_PRECISION:
      return JpegFault::kTwelveBitSamples;
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
      return JpegFault::kUnsupportedProcess;
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
      return JpegFault::kUnsupportedColours;
    default:
      return JpegFault::kBadData;
  }
  // clang-format on
}

void ErrorExit(j_common_ptr info) {
  Session& s = SessionOf(info);
  const int code = info->err->msg_code;
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) {
    s.outOfMemory = true;
    std::longjmp(s.jump, 1);
  }
  // Past the end of the file libjpeg reads made-up end markers, and
  // whatever it then fails on follows from the missing bytes.
  Abandon(s, s.endOfFile ? JpegFault::kTruncated : FaultOf(code));
}

// Level -1 is a warning about corrupt data, after which libjpeg goes on
// (a picture with a bad Huffman code or a stray marker still decodes);
// levels 0 and up are trace messages. Nothing is printed.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  Session& s = SessionOf(info);
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF) {
    s.endOfFile = true;
    if (s.readingHeader) Abandon(s, JpegFault::kTruncated);
  } else if (code == JWRN_HIT_MARKER && s.endOfFile) {
    // The entropy decoder needed bits the file does not have. The end of
    // the file alone is no fault: the Huffman decoder reads ahead, so a
    // file without its end marker meets it while decoding its last rows.
    Abandon(s, JpegFault::kTruncated);
  }
  ++info->err->num_warnings;
}

void OutputNothing(j_common_ptr) {}

void CountScans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMostScans) {
    Abandon(SessionOf(info), JpegFault::kTooManyScans);
  }
}

// The header's facts that decoding needs.
struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool cmyk = false;      // CMYK or YCCK, decoded to CMYK
  bool inverted = false;  // CMYK stored as 255 - ink, as Adobe's programs write it
  int orientation = 1;
};

// Sets libjpeg up on the bytes and reads the markers up to the first scan.
// Returns false when libjpeg gave up; the reason is in the session.
bool ReadHeader(Session& s, std::string_view bytes) {
  if (setjmp(s.jump)) return false;
  jpeg_create_decompress(&s.info);
  // Creating the object zeroes it, all but the error handler and client data.
  s.info.progress = &s.progress;
  // libjpeg takes the size as an unsigned long, 32 bits on Windows: a file
  // past 4 GiB (data after the picture's end) is handed its first 4 GiB
  // rather than its size wrapped round.
  jpeg_mem_src(&s.info, reinterpret_cast<const unsigned char*>(bytes.data()),
               ClampedCount<unsigned long>(bytes.size()));
  jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&s.info, TRUE);
  return true;
}

Header TakeHeader(const jpeg_decompress_struct& info) {
  Header h;
  h.width = info.image_width;
  h.height = info.image_height;
  h.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  h.inverted = h.cmyk && info.saw_Adobe_marker;
  for (const jpeg_marker_struct* m = info.marker_list; m != nullptr; m = m->next) {
    const std::string_view data(reinterpret_cast<const char*>(m->data), m->data_length);
    if (data.substr(0, 6) != std::string_view("Exif\0\0", 6)) continue;
    h.orientation = ExifOrientation(data);
    break;  // only the first EXIF block counts
  }
  return h;
}

PackedColor Pack(unsigned r, unsigned g, unsigned b) {
  return static_cast<PackedColor>(r | g << 8 | b << 16);
}

// x * y / 255, rounded to nearest.
unsigned Scale(unsigned x, unsigned y) { return (x * y + 127) / 255; }

// Where stored pixel (x, y) of a width x height picture goes in the upright
// picture, for each EXIF orientation: 2 to 4 mirror or turn it half round,
// 5 to 8 swap its sides.
struct Place {
  std::int32_t x;
  std::int32_t y;
};
Place Upright(int orientation, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height) {
  switch (orientation) {
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    case 5: return {y, x};
    case 6: return {height - 1 - y, x};
    case 7: return {height - 1 - y, width - 1 - x};
    case 8: return {y, width - 1 - x};
    default: return {x, y};
  }
}

// One decoded row of 4-byte pixels (red, green, blue and a filler byte, or
// CMYK) to packed colours at their upright places. With orientation 1 the
// row was decoded into the raster's own row and is converted in place: each
// pixel's bytes are read before its colour is written over them.
void PutRow(const Header& h, const unsigned char* row, std::int32_t y, Raster& raster) {
  const auto width = static_cast<std::int32_t>(h.width);
  const auto height = static_cast<std::int32_t>(h.height);
  for (std::int32_t x = 0; x < width; ++x, row += 4) {
    PackedColor c;
    if (!h.cmyk) {
      c = Pack(row[0], row[1], row[2]);
    } else if (h.inverted) {
      c = Pack(Scale(row[0], row[3]), Scale(row[1], row[3]), Scale(row[2], row[3]));
    } else {
      const unsigned k = 255u - row[3];
      c = Pack(Scale(255u - row[0], k), Scale(255u - row[1], k), Scale(255u - row[2], k));
    }
    const Place p = Upright(h.orientation, x, y, width, height);
    raster.SetPixel(p.x, p.y, c);
  }
}

// Decodes the rows into the raster. Returns false when libjpeg gave up; the
// reason is in the session.
bool ReadRows(Session& s, const Header& h, Raster& raster) {
  if (setjmp(s.jump)) return false;
  s.info.out_color_space = h.cmyk ? JCS_CMYK : JCS_EXT_RGBX;
  // Every buffer libjpeg sizes by the picture (a progressive file keeps all
  // its coefficients) stays within the memory the raster may take.
  s.info.mem->max_memory_to_use = ClampedCount<long>(MemoryBudget());
  s.readingHeader = false;
  jpeg_start_decompress(&s.info);
  if (s.info.output_width != h.width || s.info.output_height != h.height ||
      s.info.output_components != 4) {
    Abandon(s, JpegFault::kBadData);
  }
  // Upright rows are the raster's rows only for orientation 1.
  JSAMPARRAY scratch = h.orientation == 1
                           ? nullptr
                           : (*s.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.info),
                                                         JPOOL_IMAGE, h.width * 4, 1);
  while (s.info.output_scanline < s.info.output_height) {
    const auto y = static_cast<std::int32_t>(s.info.output_scanline);
    JSAMPROW row = scratch != nullptr ? scratch[0] : reinterpret_cast<JSAMPROW>(raster.Row(y));
    if (jpeg_read_scanlines(&s.info, &row, 1) != 1) Abandon(s, JpegFault::kBadData);
    PutRow(h, row, y, raster);
  }
  jpeg_finish_decompress(&s.info);
  return true;
}

struct Destroy {
  jpeg_decompress_struct& info;
  ~Destroy() { jpeg_destroy_decompress(&info); }
};

}  // namespace

Raster ReadJpeg(std::string_view bytes, const PictureLimits& limits) {
  Session s;
  s.info.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = ErrorExit;
  s.errors.emit_message = EmitMessage;
  s.errors.output_message = OutputNothing;
  s.progress.progress_monitor = CountScans;
  s.info.client_data = &s;
  // jpeg_destroy_decompress is safe on an object whose creation failed part
  // way, and on one never created: the session starts zeroed.
  const Destroy destroy{s.info};

  const auto failed = [&s] {
    if (s.outOfMemory) throw OutOfMemoryError();
    throw JpegError(s.fault);
  };
  if (!ReadHeader(s, bytes)) failed();
  const Header h = TakeHeader(s.info);
  // The picture as it is shown: orientations 5 to 8 swap its sides.
  const bool sidesSwap = h.orientation >= 5;
  const std::uint32_t width = sidesSwap ? h.height : h.width;
  const std::uint32_t height = sidesSwap ? h.width : h.height;
  CheckPictureSize(width, height, limits);
  Raster raster(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  if (!ReadRows(s, h, raster)) failed();
  return raster;
}

}  // namespace i2v
