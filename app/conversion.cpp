#include "app/conversion.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "pictures/png_reader.h"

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

bool ConvertsAsDecoded(PictureKind kind, const ConversionSettings& settings) {
  return kind == PictureKind::Png && StreamedCodeLines::Takes(settings);
}

ConversionOutput ConvertAsDecoded(std::string_view bytes, PictureKind kind,
                                  const PictureLimits& limits, const ConversionSettings& settings,
                                  Preview& preview, const RowProgress& progress) {
  if (!ConvertsAsDecoded(kind, settings)) {
    throw std::invalid_argument("the picture does not convert as it is decoded");
  }
  StreamedCodeLines cells(settings);
  ReadPngRows(bytes, limits, cells);
  // The bands of a fully decoded picture are all in: only now can the
  // conversion's own errors come.
  LineList lines = cells.Finish(preview, progress);
  return ConversionOutput(settings.LocationTemplate, std::move(lines));
}

ConversionOutput ConvertPictureFile(const std::string& path, const PictureLimits& limits,
                                    const ConversionSettings& settings, Preview& preview,
                                    const RowProgress& progress) {
  // An unknown extension is OpenPicture's to report.
  const PictureFormat* format = FindFormat(ExtensionOf(path));
  if (format != nullptr && ConvertsAsDecoded(format->kind, settings)) {
    const FileBytes bytes = ReadFileBytes(path);
    return ConvertAsDecoded(bytes.View(), format->kind, limits, settings, preview, progress);
  }
  Picture picture = OpenPicture(path, limits);
  return RunConversion(TakeAsRaster(picture), settings, preview, progress);
}

}  // namespace i2v
