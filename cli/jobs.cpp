#include "cli/jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "app/codepage.h"
#include "app/defaults.h"
#include "cli/output_file.h"
#include "cli/standard_input.h"
#include "cli/terminal_cells.h"
#include "pictures/bmp_writer.h"
#include "pictures/errors.h"

namespace i2v::cli {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The text to standard output: to a terminal in UTF-8, so that a person
// reads the templates' Cyrillic as letters; to a file or a pipe as it is.
void WriteStandardOutput(const std::function<void(const ByteSink&)>& produce) {
  if (::isatty(STDOUT_FILENO) != 1) {
    WriteToDescriptor(STDOUT_FILENO, produce);
    return;
  }
  WriteToDescriptor(STDOUT_FILENO, [&](const ByteSink& write) {
    produce([&](std::string_view bytes) { write(Cp1251ToUtf8(bytes)); });
  });
}

}  // namespace

std::string OutputName(std::string_view picture) {
  const std::size_t slash = picture.rfind('/');
  std::string_view name = slash == std::string_view::npos ? picture : picture.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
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
  // when their names are; shell globs over several folders make this easy
  // to run into ("a/cat.png b/cat.bmp").
  std::unordered_map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto [first, added] = byName.emplace(OutputName(jobs[i].picture), i);
    if (added) continue;
    const std::string& file = options.outputDir ? *jobs[i].text : *jobs[i].preview;
    throw UsageError(Quoted(jobs[first->second].picture) + " and " + Quoted(jobs[i].picture) +
                     " would both write " + Quoted(file));
  }

  // "--preview-dir shots shots/*.bmp" would put each preview over its own
  // picture. Files are compared as the system sees them, through links.
  std::map<std::pair<dev_t, ino_t>, std::size_t> pictureFiles;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    struct stat status {};
    if (::stat(jobs[i].picture.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      pictureFiles.emplace(std::pair(status.st_dev, status.st_ino), i);
    }
  }
  for (const PictureJob& job : jobs) {
    for (const auto& [file, what] : {std::pair(options.outputDir ? job.text : std::nullopt, "text"),
                                     std::pair(options.previewDir ? job.preview : std::nullopt,
                                               "preview")}) {
      struct stat status {};
      if (!file || ::stat(file->c_str(), &status) != 0) continue;
      const auto found = pictureFiles.find(std::pair(status.st_dev, status.st_ino));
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
    struct stat status {};
    int error = 0;
    if (::stat(folder->c_str(), &status) != 0) {
      error = errno;
    } else if (!S_ISDIR(status.st_mode)) {
      error = ENOTDIR;
    }
    if (error != 0) {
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
  settings.ErrorDiffusion = options.diffusion.value_or(true);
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
      WriteStandardOutput([&](const ByteSink& write) { output.WriteResultText(write); });
    }
    previewFile->Commit();
  } else if (job.show) {
    convert([](std::string_view) {});  // the text goes nowhere
  } else {
    WriteStandardOutput(convert);
  }
  if (job.show) {
    WriteToDescriptor(STDOUT_FILENO,
                      [&](const ByteSink& write) { WriteTerminalCells(preview, write); });
  }
}

}  // namespace i2v::cli
