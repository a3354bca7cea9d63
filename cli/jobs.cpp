#include "cli/jobs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "app/codepage.h"
#include "app/defaults.h"
#include "cli/console.h"
#include "cli/file_system.h"
#include "cli/output_file.h"
#include "cli/standard_input.h"
#include "cli/terminal_cells.h"
#include "pictures/bmp_writer.h"
#include "pictures/errors.h"

namespace i2v::cli {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Text to standard output: to a file or a pipe as it is; to a console as
// letters, each piece turned into UTF-8 by `toUtf8` (Cp1251ToUtf8 for the
// result text) and handed on in pieces of a useful size.
void WriteStandardOutput(const std::function<void(const ByteSink&)>& produce,
                         std::string (*toUtf8)(std::string_view)) {
  if (!IsConsole(StandardStream::Output)) {
    SystemFile output = SystemFile::StandardOutput();
    WriteToFile(output, produce);
    return;
  }
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  std::string pending;
  produce([&](std::string_view bytes) {
    pending += toUtf8(bytes);
    if (pending.size() < kPiece) return;
    WriteText(StandardStream::Output, pending);
    pending.clear();
  });
  WriteText(StandardStream::Output, pending);
}

// Terminal cells are escapes and blanks, the same in every encoding.
std::string CellsAsUtf8(std::string_view bytes) { return std::string(bytes); }

}  // namespace

std::string OutputName(std::string_view picture) {
  // The system's own separators: '/' on Linux, '/' and '\\' on Windows.
  std::string name = Utf8FromPath(PathFromUtf8(std::string(picture)).filename());
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::vector<PictureJob> PlanJobs(const Options& options) {
  std::vector<PictureJob> jobs;
  jobs.reserve(options.pictures.size());
  for (const std::string& picture : options.pictures) {
    PictureJob job;
    job.picture = picture;
    if (picture == "-") job.inputFormat = options.format;
    job.read.limits = options.limits;
    job.show = options.show;
    job.columns = options.columns;
    if (options.cellRatio) job.cellRatio = *options.cellRatio;
    job.text = options.outputDir ? InFolder(*options.outputDir, OutputName(picture) + ".txt")
                                 : options.output;
    job.preview = options.previewDir ? InFolder(*options.previewDir, OutputName(picture) + ".bmp")
                                     : options.preview;
    jobs.push_back(std::move(job));
  }
  if (!options.outputDir && !options.previewDir) return jobs;

  // Within one folder the files of two pictures are the same file exactly
  // when the folder takes their names for one: shell globs over several
  // folders make this easy to run into ("a/cat.png b/cat.bmp"), and a
  // folder that ignores letter case takes "Cat.jpg" and "cat.png" for one.
  for (const auto& [folder, file] : {std::pair(&options.outputDir, &PictureJob::text),
                                     std::pair(&options.previewDir, &PictureJob::preview)}) {
    if (!*folder) continue;
    const bool ignoreCase = FolderIgnoresCase(**folder);
    const auto less = [ignoreCase](const std::string& a, const std::string& b) {
      return ignoreCase ? CompareIgnoringCase(a, b) < 0 : a < b;
    };
    std::map<std::string, std::size_t, decltype(less)> byName(less);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const auto [first, added] = byName.emplace(OutputName(jobs[i].picture), i);
      if (added) continue;
      throw UsageError(Quoted(jobs[first->second].picture) + " and " + Quoted(jobs[i].picture) +
                       " would both write " + Quoted(*(jobs[i].*file)));
    }
  }

  // "--preview-dir shots shots/*.bmp" would put each preview over its own
  // picture. Files are compared as the system sees them, through links.
  std::map<FileIdentity, std::size_t> pictureFiles;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (const auto identity = IdentityOfFile(jobs[i].picture)) pictureFiles.emplace(*identity, i);
  }
  for (const PictureJob& job : jobs) {
    for (const auto& [file, what] :
         {std::pair(options.outputDir ? job.text : std::nullopt, "text"),
          std::pair(options.previewDir ? job.preview : std::nullopt, "preview")}) {
      const std::optional<FileIdentity> identity = file ? IdentityOfFile(*file) : std::nullopt;
      if (!identity) continue;
      const auto found = pictureFiles.find(*identity);
      if (found == pictureFiles.end()) continue;
      throw UsageError(std::string("the ") + what + " of " + Quoted(job.picture) + " (" +
                       Quoted(*file) + ") would overwrite the picture " +
                       Quoted(jobs[found->second].picture));
    }
  }
  return jobs;
}

void CheckOutputFolders(const Options& options) {
  for (const std::optional<std::string>& folder : {options.outputDir, options.previewDir}) {
    if (!folder) continue;
    if (const SystemErrorCode error = CheckFolder(*folder); error != 0) {
      throw FileError("Cannot write into folder \"" + FullPath(*folder) + "\". " +
                      SystemErrorText(error));
    }
  }
}

ConversionSettings MakeSettings(const Options& options) {
  ConversionSettings settings;
  settings.CellWidth = options.cellWidth;
  settings.CellHeight = options.cellHeight;
  settings.SamplingMode = options.mode;
  settings.Mixing = options.mixing.value_or(ColourMixing::Ordered);
  settings.MatchGlyph = options.glyphOffset.has_value();
  settings.GlyphOffset = options.glyphOffset.value_or(defaults::kGlyphOffset);
  settings.LineTemplate = options.lineTemplate;
  settings.LineBreakText = options.lineBreakText;
  settings.LocationTemplate = options.templateFile
                                  ? CutTemplateLines(ReadWholeFile(*options.templateFile))
                                  : defaults::LocationTemplateLines();
  return settings;
}

ConversionSettings WithColumns(ConversionSettings settings, std::int32_t width,
                               std::int32_t columns, double cellRatio) {
  settings.CellWidth = std::max(1, width / std::max(1, columns));
  const double height = std::round(settings.CellWidth * cellRatio);
  settings.CellHeight = static_cast<std::int32_t>(
      std::clamp(height, 1.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
  return settings;
}

void ConvertPicture(const PictureJob& job, const ConversionSettings& settings,
                    const RowProgress& progress) {
  const bool standardInput = job.picture == "-";
  FileBytes input;
  PictureSource source = PictureSource::File(job.picture);
  if (standardInput) {
    input = ReadStandardInput();
    source = PictureSource::Bytes(input.View(), StandardInputKind(job.inputFormat, input.View()));
  }
  // With --columns the cell size waits for the picture's width, so the
  // picture is read whole first.
  Picture held;
  std::optional<ConversionSettings> sized;
  if (job.columns) {
    held = standardInput ? ReadPicture(input.View(), source.kind, job.read)
                         : LoadPictureFile(job.picture, job.read);
    input = FileBytes();
    sized = WithColumns(settings, TakeAsRaster(held).Width(), *job.columns, job.cellRatio);
    source = PictureSource::Held(held);
  }
  const ConversionSettings& runSettings = sized ? *sized : settings;
  // Nobody looks at the preview unless it is written or shown.
  Preview preview = job.preview || job.show ? Preview() : Preview::Unseen();
  // The text goes where it is written as the lines are made, so no more
  // than a band of lines is ever held.
  const auto convert = [&](const ByteSink& text) {
    Convert(source, job.read, runSettings, preview, progress, text);
  };
  // Nothing is created or changed before every part has been written: the
  // preview file waits, written, for its Commit.
  std::optional<PendingFile> previewFile;
  const auto writePreview = [&] {
    if (!job.preview) return;
    BmpFileSize(preview);  // a preview too large for a BMP fails before any file is made
    previewFile.emplace(*job.preview);
    previewFile->Write([&](const ByteSink& write) { WriteBmp(preview, write); });
  };

  if (job.text) {
    PendingFile textFile(*job.text);
    textFile.Write(convert);
    writePreview();
    textFile.Commit();
    if (previewFile) previewFile->Commit();
  } else if (job.preview) {
    // Standard output gets nothing unless the preview file is written too,
    // so the text is held until then.
    const ConversionOutput output = Convert(source, job.read, runSettings, preview, progress);
    writePreview();
    if (!job.show) {
      WriteStandardOutput([&](const ByteSink& write) { output.WriteResultText(write); },
                          Cp1251ToUtf8);
    }
    previewFile->Commit();
  } else if (job.show) {
    convert([](std::string_view) {});  // the text goes nowhere
  } else {
    WriteStandardOutput(convert, Cp1251ToUtf8);
  }
  if (job.show) {
    WriteStandardOutput([&](const ByteSink& write) { WriteTerminalCells(preview, write); },
                        CellsAsUtf8);
  }
}

}  // namespace i2v::cli
