// PNG reader: the public reading functions over the three rooms of a
// decode. The chunk walk (png_chunks.h) checks the file's structure and
// collects the image data; the data and the picture's size are weighed
// before anything is allocated; then the inflate road (png_inflate_road.h)
// inflates the data a few rows at a time and the row decoder (png_rows.h)
// unfilters and converts each row straight into the target, so no buffer of
// the whole filtered image is ever held.
#include "pictures/png_reader.h"

#include <cstdint>
#include <utility>

#include "pictures/png_chunks.h"
#include "pictures/png_fault.h"
#include "pictures/png_inflate_road.h"
#include "pictures/png_reader_testing.h"
#include "pictures/png_rows.h"

namespace i2v {
namespace {

// Deflate codes 258 bytes in no fewer than 2 bits (a 1-bit length code and a
// 1-bit distance code), so one compressed byte inflates to at most 1032.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

// ReadPng's work: the target is made by makeTarget(header) once the header
// is checked and the picture's size accepted.
template <class MakeTarget>
png::RowTarget DecodePng(std::string_view bytes, const PictureLimits& limits, PngInflateRoad road,
                         Inflater* inflatedBy, const MakeTarget& makeTarget) {
  const png::FileLayout layout = png::WalkChunks(bytes);
  const png::Header& h = layout.header;
  const png::RowDecoder decoder(layout);
  if (layout.imageDataBytes * kMostInflatedPerByte < decoder.Geometry().filteredBytes) {
    throw PngError(PngFault::kImageDataTooSmall);
  }
  // The bound above lets deflate's best ratio justify a size, and at 1032 to
  // 1 a 440 KB file justifies 60000 x 60000 1-bit pixels: the pixel count is
  // limited as well, before the raster is allocated.
  CheckPictureSize(h.width, h.height, limits);

  png::RowTarget target = makeTarget(h);
  const Inflater by = png::InflateRoad(layout, decoder, road).Decode(target);
  if (inflatedBy != nullptr) *inflatedBy = by;
  return target;
}

png::RowTarget WholeRaster(const png::Header& h) {
  return png::RowTarget(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height));
}

}  // namespace

Raster ReadPng(std::string_view bytes, const PictureLimits& limits) {
  return ReadPng(bytes, limits, PngInflateRoad::kFastest);
}

void ReadPngRows(std::string_view bytes, const PictureLimits& limits, RowBands& bands) {
  ReadPngRows(bytes, limits, bands, PngInflateRoad::kFastest);
}

Raster ReadPng(std::string_view bytes, const PictureLimits& limits, PngInflateRoad road,
               Inflater* inflatedBy) {
  return std::move(DecodePng(bytes, limits, road, inflatedBy, WholeRaster).WholeRaster());
}

void ReadPngRows(std::string_view bytes, const PictureLimits& limits, RowBands& bands,
                 PngInflateRoad road, Inflater* inflatedBy) {
  png::RowTarget target =
      DecodePng(bytes, limits, road, inflatedBy, [&bands](const png::Header& h) {
        // Adam7 spreads every row over seven passes: only a whole raster can
        // gather them, and it is handed over in one band once decoded.
        if (h.interlaced) return WholeRaster(h);
        const auto width = static_cast<std::int32_t>(h.width);
        const auto height = static_cast<std::int32_t>(h.height);
        return png::RowTarget(bands, width, height, bands.Begin(width, height));
      });
  if (target.Whole()) {
    Raster& raster = target.WholeRaster();
    bands.Begin(raster.Width(), raster.Height());
    bands.Take(0, raster.Height(), raster);
  }
}

}  // namespace i2v
