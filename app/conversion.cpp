#include "app/conversion.h"

#include <cstring>
#include <utility>

namespace i2v {

Picture OpenPicture(const std::string& path, const PictureLimits& limits) {
  return LoadPictureFile(path, limits);
}

const Raster& TakeAsRaster(Picture& picture) {
  if (!picture.HasRaster()) picture = Picture{};
  return picture.raster;
}

ConversionOutput::ConversionOutput(std::vector<std::string> templateLines, LineList lines)
    : templateLines_(std::move(templateLines)), lines_(std::move(lines)) {}

void ConversionOutput::WriteResultText(const ByteSink& sink) const {
  i2v::WriteResultText(Result(), sink);
}

std::string ConversionOutput::ResultText() const { return i2v::ResultText(Result()); }

std::size_t ConversionOutput::ResultSize() const {
  std::size_t bytes = 0;
  WriteResultText([&bytes](std::string_view piece) { bytes += piece.size(); });
  return bytes;
}

LargeBuffer ConversionOutput::ResultTextBuffer() const {
  const std::size_t size = ResultSize();
  CheckAllocation(size);
  LargeBuffer buffer(size);
  std::size_t at = 0;
  WriteResultText([&](std::string_view piece) {
    std::memcpy(buffer.data() + at, piece.data(), piece.size());
    at += piece.size();
  });
  return buffer;
}

LineList GenerateLines(const Raster& source, const ConversionSettings& settings, Preview& preview,
                       const RowProgress& progress) {
  return BuildCodeLines(source, settings, preview, progress);
}

ConversionOutput RunConversion(const Raster& source, const ConversionSettings& settings,
                               Preview& preview, const RowProgress& progress) {
  LineList lines = GenerateLines(source, settings, preview, progress);
  // The template is taken only once the lines exist: a failed run never
  // reads it.
  return ConversionOutput(settings.LocationTemplate, std::move(lines));
}

}  // namespace i2v
