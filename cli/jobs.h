// The pictures of a run, where each one's results go, and the one function
// that converts a picture and writes its files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion.h"
#include "cli/options.h"

namespace i2v::cli {

struct PictureJob {
  std::string picture;                     // as given; "-" for standard input
  std::optional<PictureKind> inputFormat;  // given: read standard input as this
  std::optional<std::string> text;         // none: standard output
  std::optional<std::string> preview;      // none: no preview
  bool show = false;                       // the preview to standard output, not the text
  ReadOptions read;                        // the most pixels; what draws metafiles
  std::optional<std::int32_t> columns;     // given: the cell size from the picture's width
  double cellRatio = 1.5;                  // with columns: cell height to width
};

// The settings with the cell size that makes a picture `width` pixels wide
// `columns` cells across: the width divided by the columns (at least 1), the
// height that times `cellRatio`, rounded (at least 1).
ConversionSettings WithColumns(ConversionSettings settings, std::int32_t width,
                               std::int32_t columns, double cellRatio);

// What a picture's files are called in --output-dir and --preview-dir: its
// file name without the folder and without the last extension
// ("shots/cat.png" gives "cat"). A leading dot starts a hidden name, not an
// extension (".png" stays ".png").
std::string OutputName(std::string_view picture);

// One job per picture, in the order given. Throws UsageError, before
// anything is read or written, when two pictures would write the same file
// or when a file a folder option names is one of the pictures themselves.
std::vector<PictureJob> PlanJobs(const Options& options);

// Throws FileError when --output-dir or --preview-dir names no folder, so a
// batch does not convert every picture only to fail at every write.
void CheckOutputFolders(const Options& options);

// The run's settings; the --template file is read here, once for the whole
// run. Throws FileError, OutOfMemoryError.
ConversionSettings MakeSettings(const Options& options);

// Reads one picture, converts it and writes its files. A picture that fails
// creates or changes none of its files. Safe to run for several jobs at
// once. Throws the errors of reading, RunConversion and the files, for
// UserMessage.
void ConvertPicture(const PictureJob& job, const ConversionSettings& settings,
                    const RowProgress& progress = {});

}  // namespace i2v::cli
