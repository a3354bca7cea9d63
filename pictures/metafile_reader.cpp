#include "pictures/metafile_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "pictures/byte_reader.h"
#include "pictures/messages.h"
#include "pictures/metafile_fault.h"

namespace i2v {

std::string MetafileFaultMessage(MetafileFault fault) {
  // clang-format off
  switch (fault) {
    case MetafileFault::kShorterThanHeader:
      return messages::kStreamReadError;
    case MetafileFault::kPlaceableHeaderCut:
    case MetafileFault::kRecordsCut:
    case MetafileFault::kNotRecognised:
    case MetafileFault::kBadChecksum:
    case MetafileFault::kBadHeader:
    case MetafileFault::kBadRecords:
      return messages::kMetafileNotValid;
  }
  // clang-format on
  return messages::kMetafileNotValid;
}

namespace {

[[noreturn]] void Fail(MetafileFault fault) { throw MetafileError(fault); }

// A pixel count that fits the picture's 32-bit size.
std::int32_t ClampedExtent(std::int64_t pixels) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(pixels, INT32_MAX));
}

// value * numerator / denominator rounded half away from zero, the rounding
// of the system's MulDiv, as a pixel count (GDI normalises a rectangle, so
// a frame given right to left still has its width). The extent is below
// 2^32 and the numerator below 2^31: the sum is taken in 128 bits.
std::int32_t ScaledExtent(std::int64_t extent, std::int64_t numerator, std::int64_t denominator) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(std::llabs(extent)) * static_cast<std::uint64_t>(numerator);
  const unsigned __int128 d = static_cast<std::uint64_t>(denominator);
  const unsigned __int128 pixels = (product + d / 2) / d;
  return ClampedExtent(pixels > INT32_MAX ? INT32_MAX : static_cast<std::int64_t>(pixels));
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

bool LooksEnhanced(const ByteReader& bytes) {
  return bytes.U32le(0) == kEmrHeader && bytes.U32le(40) == kEnhancedSignature;
}

MetafileSize ReadEnhanced(std::string_view file) {
  // A header field the file does not reach: the file is shorter than its header.
  const StrictByteReader<MetafileError, MetafileFault> bytes(file,
                                                             MetafileFault::kShorterThanHeader);
  const std::uint32_t totalBytes = bytes.U32le(48);
  if (totalBytes > bytes.Size()) Fail(MetafileFault::kShorterThanHeader);
  const std::uint32_t headerSize = bytes.U32le(4);
  if (headerSize < kEnhancedHeaderMinimum || headerSize > totalBytes)
    Fail(MetafileFault::kBadHeader);

  // Records follow one another from the header on, inside the nBytes the
  // header gives (the file holds them all: checked above); each nSize is a
  // multiple of 4 and at least its own 8-byte type-and-size prefix. EMR_EOF
  // ends them.
  const ByteReader records(file.substr(0, totalBytes));
  std::size_t offset = 0;
  for (;;) {
    const std::optional<std::uint32_t> type = records.U32le(offset);
    const std::optional<std::uint32_t> size = records.U32le(offset + 4);
    if (!type || !size) Fail(MetafileFault::kBadRecords);
    if (*size < 8 || *size % 4 != 0 || !records.Has(offset, *size))
      Fail(MetafileFault::kBadRecords);
    if (*type == kEmrEof) break;
    offset += *size;
  }

  // The picture's size is its frame (0.01 mm) in pixels of the recording
  // device, whose szlDevice pixels span szlMillimeters; a header without a
  // usable device gives the frame at 96 dpi, and an empty frame gives way
  // to the bounds (device pixels, inclusive).
  const std::int64_t frameWidth = static_cast<std::int64_t>(bytes.I32le(32)) - bytes.I32le(24);
  const std::int64_t frameHeight = static_cast<std::int64_t>(bytes.I32le(36)) - bytes.I32le(28);
  if (frameWidth == 0 || frameHeight == 0) {
    const std::int64_t boundsWidth = static_cast<std::int64_t>(bytes.I32le(16)) - bytes.I32le(8);
    const std::int64_t boundsHeight = static_cast<std::int64_t>(bytes.I32le(20)) - bytes.I32le(12);
    return {ClampedExtent(std::llabs(boundsWidth) + 1),
            ClampedExtent(std::llabs(boundsHeight) + 1)};
  }
  const ByteReader optional = bytes.Optional();
  const std::int32_t deviceX = optional.I32le(72).value_or(0);
  const std::int32_t deviceY = optional.I32le(76).value_or(0);
  const std::int32_t millimetresX = optional.I32le(80).value_or(0);
  const std::int32_t millimetresY = optional.I32le(84).value_or(0);
  if (deviceX > 0 && deviceY > 0 && millimetresX > 0 && millimetresY > 0) {
    return {ScaledExtent(frameWidth, deviceX, std::int64_t{millimetresX} * 100),
            ScaledExtent(frameHeight, deviceY, std::int64_t{millimetresY} * 100)};
  }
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

bool LooksPlaceable(const ByteReader& bytes) { return bytes.U32le(0) == kPlaceableKey; }

MetafileSize ReadPlaceable(std::string_view file) {
  // The placeable header and the METAHEADER after it must both be there.
  const StrictByteReader<MetafileError, MetafileFault> bytes(file,
                                                             MetafileFault::kPlaceableHeaderCut);
  bytes.Require(0, kPlaceableHeaderSize);
  std::uint16_t checksum = 0;
  for (std::size_t word = 0; word < 10; ++word) checksum ^= bytes.U16le(word * 2);
  if (checksum != bytes.U16le(20)) Fail(MetafileFault::kBadChecksum);
  const std::uint16_t unitsPerInch = bytes.U16le(14);
  if (unitsPerInch == 0) Fail(MetafileFault::kBadHeader);

  const std::size_t metaHeader = kPlaceableHeaderSize;
  bytes.Require(metaHeader, kMetaHeaderWords * 2);
  const std::uint16_t type = bytes.U16le(metaHeader);
  const std::uint16_t headerWords = bytes.U16le(metaHeader + 2);
  if ((type != 1 && type != 2) || headerWords < kMetaHeaderWords) Fail(MetafileFault::kBadHeader);

  // Each record: rdSize (32-bit, in 16-bit words, at least its own 3-word
  // prefix), rdFunction (16-bit). The record with function 0 ends them; a
  // placeable metafile gives no total size, so the file's end bounds them.
  const ByteReader& records = bytes.Optional();
  std::size_t offset = metaHeader + static_cast<std::size_t>(headerWords) * 2;
  for (;;) {
    const std::optional<std::uint32_t> words = records.U32le(offset);
    const std::optional<std::uint16_t> function = records.U16le(offset + 4);
    if (!words || !function) Fail(MetafileFault::kRecordsCut);
    const std::uint64_t size = std::uint64_t{*words} * 2;
    if (size < 6) Fail(MetafileFault::kBadRecords);
    if (!records.Has(offset, size)) Fail(MetafileFault::kRecordsCut);
    if (*function == 0) break;
    offset += static_cast<std::size_t>(size);
  }

  const std::int64_t boxWidth = static_cast<std::int64_t>(bytes.I16le(10)) - bytes.I16le(6);
  const std::int64_t boxHeight = static_cast<std::int64_t>(bytes.I16le(12)) - bytes.I16le(8);
  return {ScaledExtent(boxWidth, kScreenDpi, unitsPerInch),
          ScaledExtent(boxHeight, kScreenDpi, unitsPerInch)};
}

}  // namespace

MetafileSize DrawnMetafileSize(MetafileSize own) {
  const std::int32_t longer = std::max(own.width, own.height);
  if (longer <= kMostMetafileSide) return own;
  // The shorter side scaled like the longer, rounded, and never below one
  // pixel when the own size had one.
  const auto scaled = [longer](std::int32_t side) {
    if (side <= 0) return std::int32_t{0};
    const std::int64_t s = (std::int64_t{side} * kMostMetafileSide + longer / 2) / longer;
    return static_cast<std::int32_t>(std::max<std::int64_t>(s, 1));
  };
  return {scaled(own.width), scaled(own.height)};
}

MetafileSize ReadMetafile(std::string_view bytes) {
  // Both extensions come here; the content alone tells the two kinds apart.
  const ByteReader reader(bytes);
  if (LooksEnhanced(reader)) return ReadEnhanced(bytes);
  if (LooksPlaceable(reader)) return ReadPlaceable(bytes);
  Fail(MetafileFault::kNotRecognised);
}

}  // namespace i2v
