// The one conversion road of both front ends: a picture file or a picture in
// hand, the run's settings and a preview in; the result text and the painted
// preview out. The window and the batch converter differ only in where the
// settings come from and where the results go.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/code_generation.h"
#include "engine/line_list.h"
#include "engine/memory.h"
#include "engine/preview.h"
#include "engine/template_merge.h"
#include "engine/types.h"
#include "pictures/file_io.h"
#include "pictures/formats.h"
#include "pictures/picture.h"

namespace i2v {

// The picture as the raster a conversion reads. A picture without pixels of
// its own (a metafile read with no drawer handed over) is replaced by an
// empty 0 x 0 bitmap first, so it converts as no cells at all.
const Raster& TakeAsRaster(Picture& picture);

// One run's output: the location template's lines and the generated lines,
// merged into the result text on demand (never copied into a third buffer
// unless asked for one). Move-only.
class ConversionOutput {
 public:
  ConversionOutput(std::vector<std::string> templateLines, LineList lines);
  ConversionOutput(ConversionOutput&&) noexcept = default;
  ConversionOutput& operator=(ConversionOutput&&) noexcept = default;

  ResultLines Result() const { return MergeIntoTemplate(templateLines_, lines_); }
  const LineList& GeneratedLines() const { return lines_; }
  // The result text (every result line followed by CR LF), in order, the
  // generated block in one piece.
  void WriteResultText(const ByteSink& sink) const;
  // The result text in one string. Throws OutOfMemoryError before allocating
  // when it cannot be held.
  std::string ResultText() const;
  // The same bytes in a LargeBuffer (its first ResultSize() bytes): a large
  // text there costs a fraction of the page faults a string's memory takes.
  LargeBuffer ResultTextBuffer() const;
  std::size_t ResultSize() const;

 private:
  std::vector<std::string> templateLines_;
  LineList lines_;
};

// Code generation (BuildCodeLines: the preview resized to the source and
// painted, the lines made from the settings' line template and row-end
// line), then the merge of the generated lines into
// settings.LocationTemplate. When code generation fails its error
// propagates and the preview stays as it left it (resized, partly painted).
// Throws ConversionError, LineFormatError, OutOfMemoryError.
ConversionOutput RunConversion(const Raster& source, const ConversionSettings& settings,
                               Preview& preview, const RowProgress& progress = {});

// Whether a picture of this kind converts with these settings as it is
// decoded, a band of rows at a time, without its whole raster ever being
// held: PNG pictures (those without interlacing; interlaced ones are
// decoded whole on the way), with cell sizes that are not zero.
bool ConvertsAsDecoded(PictureKind kind, const ConversionSettings& settings);

// A run whose kept result could not be held: refused before it starts.
class NotEnoughMemoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses, before anything is done, a run over a width x height source
// whose result held in memory (its whole text, as the window keeps it, and
// its preview's cells) could take more than `available` bytes: a run that
// would be killed for memory half way, losing what the user had, is one
// that never starts. Throws NotEnoughMemoryError.
void CheckKeptResultFits(std::int32_t width, std::int32_t height,
                         const ConversionSettings& settings, std::uint64_t available);

// Where a conversion's picture comes from: a file, read by the reader its
// name's extension picks; bytes, read by the reader named; or a picture
// already read (the window's, or one read to size the cells by).
struct PictureSource {
  static PictureSource File(std::string path);
  static PictureSource Bytes(std::string_view bytes, PictureKind kind);
  static PictureSource Held(Picture& picture);

  enum class From { kFile, kBytes, kHeld } from = From::kFile;
  std::string path;
  std::string_view bytes;
  PictureKind kind = PictureKind::Bitmap;
  Picture* picture = nullptr;
};

// The one conversion both front ends run: the picture read (decoded as it
// converts where it allows: ConvertsAsDecoded), its cells converted by the
// settings, the preview painted. Without `text` the output returned holds
// the lines for the result text. With `text`, the result text is handed
// there as it is made (the template's head, each band of lines, its tail),
// so no more than a band of lines is ever held, and the output returned
// holds nothing. Nothing is handed before the picture has been read and
// the first band made, so a run that fails on the picture or the settings
// hands nothing; a line template that fails at a code first met in a later
// band fails after the bands before it. Throws as LoadPictureFile and
// RunConversion do, and what `text` throws.
ConversionOutput Convert(const PictureSource& source, const ReadOptions& read,
                         const ConversionSettings& settings, Preview& preview,
                         const RowProgress& progress = {}, const ByteSink& text = {});

}  // namespace i2v
