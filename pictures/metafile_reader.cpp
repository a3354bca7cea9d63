#include "pictures/metafile_reader.h"

#include <cstdint>
#include <cstdlib>

#include "pictures/errors.h"
#include "pictures/messages.h"

namespace i2v {

namespace {

// Why a file is refused; every reason but a short enhanced metafile shares
// one message, but they stay apart here so the code says what it found.
enum class MetafileFault {
  NotRecognised,      // neither an enhanced nor a placeable Windows metafile
  BadChecksum,        // placeable header whose checksum word does not match
  BadHeader,          // recognised, but its header fields are impossible
  BadRecords,         // the records cannot be walked to their end record
  ShorterThanHeader,  // an enhanced metafile shorter than its header's nBytes
};

[[noreturn]] void Fail(MetafileFault fault) {
  if (fault == MetafileFault::ShorterThanHeader) throw PictureError(messages::kStreamReadError);
  throw PictureError(messages::kMetafileNotValid);
}

std::uint16_t ReadU16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::int16_t ReadS16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int16_t>(ReadU16(bytes, offset));
}

std::uint32_t ReadU32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(ReadU16(bytes, offset)) |
         static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16;
}

std::int32_t ReadS32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int32_t>(ReadU32(bytes, offset));
}

// value * numerator / denominator rounded half away from zero, the rounding
// of the system's MulDiv, as a pixel count (GDI normalises a rectangle, so
// a frame given right to left still has its width).
std::int32_t ScaledExtent(std::int64_t extent, std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t product = std::llabs(extent) * numerator;
  return static_cast<std::int32_t>((product + denominator / 2) / denominator);
}

constexpr std::int64_t kScreenDpi = 96;

// ENHMETAHEADER: iType 1 (EMR_HEADER) at 0, nSize at 4, rclBounds at 8,
// rclFrame (0.01 mm units, inclusive) at 24, dSignature " EMF" at 40,
// nVersion at 44, nBytes (the whole file) at 48; 88 bytes without extensions.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEnhancedSignature = 0x464D4520;
constexpr std::size_t kEnhancedHeaderMinimum = 88;
constexpr std::int64_t kHundredthsOfMmPerInch = 2540;

bool LooksEnhanced(std::string_view bytes) {
  return bytes.size() >= 44 && ReadU32(bytes, 0) == kEmrHeader &&
         ReadU32(bytes, 40) == kEnhancedSignature;
}

MetafileSize ReadEnhanced(std::string_view bytes) {
  if (bytes.size() < 52) Fail(MetafileFault::ShorterThanHeader);
  const std::uint32_t totalBytes = ReadU32(bytes, 48);
  if (totalBytes > bytes.size()) Fail(MetafileFault::ShorterThanHeader);
  const std::uint32_t headerSize = ReadU32(bytes, 4);
  if (headerSize < kEnhancedHeaderMinimum || headerSize > totalBytes) Fail(MetafileFault::BadHeader);

  // Records follow one another from the header on; each nSize is a multiple
  // of 4 and at least its own 8-byte type-and-size prefix. EMR_EOF ends them.
  std::size_t offset = 0;
  for (;;) {
    if (totalBytes - offset < 8) Fail(MetafileFault::BadRecords);
    const std::uint32_t type = ReadU32(bytes, offset);
    const std::uint32_t size = ReadU32(bytes, offset + 4);
    if (size < 8 || size % 4 != 0 || size > totalBytes - offset) Fail(MetafileFault::BadRecords);
    if (type == kEmrEof) break;
    offset += size;
  }

  // The picture's size is its frame, converted from 0.01 mm to pixels of a
  // 96-dpi screen; rclBounds would give device pixels of the recording
  // device instead, which need not be this screen's.
  const std::int64_t frameWidth = static_cast<std::int64_t>(ReadS32(bytes, 32)) - ReadS32(bytes, 24);
  const std::int64_t frameHeight = static_cast<std::int64_t>(ReadS32(bytes, 36)) - ReadS32(bytes, 28);
  return {ScaledExtent(frameWidth, kScreenDpi, kHundredthsOfMmPerInch),
          ScaledExtent(frameHeight, kScreenDpi, kHundredthsOfMmPerInch)};
}

// Placeable header (22 bytes): key 0x9AC6CDD7, hmf, bounding box left, top,
// right, bottom (signed 16-bit), units per inch, 4 reserved bytes, then the
// checksum: the XOR of the ten 16-bit words before it.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderSize = 22;
// METAHEADER: mtType 1 (memory) or 2 (disk), mtHeaderSize in 16-bit words (9).
constexpr std::size_t kMetaHeaderWords = 9;

bool LooksPlaceable(std::string_view bytes) {
  return bytes.size() >= 4 && ReadU32(bytes, 0) == kPlaceableKey;
}

MetafileSize ReadPlaceable(std::string_view bytes) {
  if (bytes.size() < kPlaceableHeaderSize) Fail(MetafileFault::BadHeader);
  std::uint16_t checksum = 0;
  for (std::size_t word = 0; word < 10; ++word) checksum ^= ReadU16(bytes, word * 2);
  if (checksum != ReadU16(bytes, 20)) Fail(MetafileFault::BadChecksum);
  const std::uint16_t unitsPerInch = ReadU16(bytes, 14);
  if (unitsPerInch == 0) Fail(MetafileFault::BadHeader);

  const std::size_t metaHeader = kPlaceableHeaderSize;
  if (bytes.size() - metaHeader < kMetaHeaderWords * 2) Fail(MetafileFault::BadHeader);
  const std::uint16_t type = ReadU16(bytes, metaHeader);
  const std::uint16_t headerWords = ReadU16(bytes, metaHeader + 2);
  if ((type != 1 && type != 2) || headerWords < kMetaHeaderWords) Fail(MetafileFault::BadHeader);

  // Each record: rdSize (32-bit, in 16-bit words, at least its own 3-word
  // prefix), rdFunction (16-bit). The record with function 0 ends them.
  std::size_t offset = metaHeader + static_cast<std::size_t>(headerWords) * 2;
  for (;;) {
    if (offset > bytes.size() || bytes.size() - offset < 6) Fail(MetafileFault::BadRecords);
    const std::uint64_t size = static_cast<std::uint64_t>(ReadU32(bytes, offset)) * 2;
    const std::uint16_t function = ReadU16(bytes, offset + 4);
    if (size < 6 || size > bytes.size() - offset) Fail(MetafileFault::BadRecords);
    if (function == 0) break;
    offset += static_cast<std::size_t>(size);
  }

  const std::int64_t boxWidth = static_cast<std::int64_t>(ReadS16(bytes, 10)) - ReadS16(bytes, 6);
  const std::int64_t boxHeight = static_cast<std::int64_t>(ReadS16(bytes, 12)) - ReadS16(bytes, 8);
  return {ScaledExtent(boxWidth, kScreenDpi, unitsPerInch),
          ScaledExtent(boxHeight, kScreenDpi, unitsPerInch)};
}

}  // namespace

MetafileSize ReadMetafile(std::string_view bytes) {
  // Both extensions come here; the content alone tells the two kinds apart.
  if (LooksEnhanced(bytes)) return ReadEnhanced(bytes);
  if (LooksPlaceable(bytes)) return ReadPlaceable(bytes);
  Fail(MetafileFault::NotRecognised);
}

}  // namespace i2v
