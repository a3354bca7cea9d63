#include "app/conversion.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "pictures/png_reader.h"

namespace i2v {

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

ConversionOutput RunConversion(const Raster& source, const ConversionSettings& settings,
                               Preview& preview, const RowProgress& progress) {
  LineList lines = BuildCodeLines(source, settings, preview, progress);
  // The template is taken only once the lines exist: a failed run never
  // reads it.
  return ConversionOutput(settings.LocationTemplate, std::move(lines));
}

bool ConvertsAsDecoded(PictureKind kind, const ConversionSettings& settings) {
  return kind == PictureKind::Png && StreamedCodeLines::Takes(settings);
}

void CheckKeptResultFits(std::int32_t width, std::int32_t height,
                         const ConversionSettings& settings, std::uint64_t available) {
  std::uint64_t text = GeneratedBytesAtMost(width, height, settings);
  for (const std::string& line : settings.LocationTemplate) text += line.size() + 2;
  // The preview keeps a colour for every whole cell.
  std::uint64_t cells = 0;
  if (settings.CellWidth > 0 && settings.CellHeight > 0) {
    cells = std::uint64_t(width / settings.CellWidth) * std::uint64_t(height / settings.CellHeight);
  }
  const std::uint64_t need = text > UINT64_MAX - 4 * cells ? UINT64_MAX : text + 4 * cells;
  if (need <= available) return;
  constexpr std::uint64_t kMegabyte = 1 << 20;
  char message[200];
  (void)std::snprintf(
      message, sizeof message,
      "Not enough memory for the result: it may take up to %llu MB, and %llu MB are "
      "available",
      static_cast<unsigned long long>((need + kMegabyte - 1) / kMegabyte),
      static_cast<unsigned long long>(available / kMegabyte));
  throw NotEnoughMemoryError(message);
}

PictureSource PictureSource::File(std::string path) {
  PictureSource source;
  source.from = From::kFile;
  source.path = std::move(path);
  return source;
}

PictureSource PictureSource::Bytes(std::string_view bytes, PictureKind kind) {
  PictureSource source;
  source.from = From::kBytes;
  source.bytes = bytes;
  source.kind = kind;
  return source;
}

PictureSource PictureSource::Held(Picture& picture) {
  PictureSource source;
  source.from = From::kHeld;
  source.picture = &picture;
  return source;
}

namespace {

// The result text handed on as the lines are made: the template's head
// with the first band (or at the end, when there are no lines), then each
// band where the template takes lines, then its tail.
class StreamedText {
 public:
  StreamedText(const ByteSink& text, const ConversionSettings& settings)
      : text_(text), frame_(FrameOfTemplate(settings.LocationTemplate)) {}

  LineBands Bands() {
    return [this](std::string_view lines) {
      Head();
      if (frame_.takesLines && !lines.empty()) text_(lines);
    };
  }
  void Finish() {
    Head();
    if (!frame_.tail.empty()) text_(frame_.tail);
  }

 private:
  void Head() {
    if (headDone_) return;
    headDone_ = true;
    if (!frame_.head.empty()) text_(frame_.head);
  }

  const ByteSink& text_;
  TemplateFrame frame_;
  bool headDone_ = false;
};

// The lines of a picture in hand, kept or handed on.
ConversionOutput ConvertRaster(const Raster& source, const ConversionSettings& settings,
                               Preview& preview, const RowProgress& progress,
                               const ByteSink& text) {
  if (!text) return RunConversion(source, settings, preview, progress);
  StreamedText streamed(text, settings);
  BuildCodeLines(source, settings, preview, progress, streamed.Bands());
  streamed.Finish();
  return ConversionOutput({}, LineList());
}

// The lines of a PNG picture converted as it decodes (the picture's errors
// first, then those of the conversion), kept or handed on.
ConversionOutput ConvertDecoding(std::string_view bytes, const PictureLimits& limits,
                                 const ConversionSettings& settings, Preview& preview,
                                 const RowProgress& progress, const ByteSink& text) {
  StreamedCodeLines cells(settings);
  ReadPngRows(bytes, limits, cells);
  // The bands of a fully decoded picture are all in: only now can the
  // conversion's own errors come.
  if (!text) return ConversionOutput(settings.LocationTemplate, cells.Finish(preview, progress));
  StreamedText streamed(text, settings);
  cells.Finish(preview, progress, streamed.Bands());
  streamed.Finish();
  return ConversionOutput({}, LineList());
}

}  // namespace

ConversionOutput Convert(const PictureSource& source, const ReadOptions& read,
                         const ConversionSettings& settings, Preview& preview,
                         const RowProgress& progress, const ByteSink& text) {
  switch (source.from) {
    case PictureSource::From::kHeld:
      return ConvertRaster(TakeAsRaster(*source.picture), settings, preview, progress, text);
    case PictureSource::From::kBytes: {
      if (ConvertsAsDecoded(source.kind, settings)) {
        return ConvertDecoding(source.bytes, read.limits, settings, preview, progress, text);
      }
      // The source's pixels are let go as soon as the lines are made.
      Picture picture = ReadPicture(source.bytes, source.kind, read);
      return ConvertRaster(TakeAsRaster(picture), settings, preview, progress, text);
    }
    case PictureSource::From::kFile: {
      // An unknown extension is reported before the file is opened, by
      // LoadPictureFile; a known one picks the reader here, once.
      const PictureFormat* format = FindFormat(ExtensionOf(source.path));
      if (format == nullptr) {
        Picture picture = LoadPictureFile(source.path, read);
        return ConvertRaster(TakeAsRaster(picture), settings, preview, progress, text);
      }
      if (ConvertsAsDecoded(format->kind, settings)) {
        const FileBytes bytes = ReadFileBytes(source.path);
        return ConvertDecoding(bytes.View(), read.limits, settings, preview, progress, text);
      }
      // The file's bytes go as soon as they are decoded.
      Picture picture = ReadPicture(ReadFileBytes(source.path).View(), format->kind, read);
      return ConvertRaster(TakeAsRaster(picture), settings, preview, progress, text);
    }
  }
  throw std::invalid_argument("unknown picture source");
}

}  // namespace i2v
