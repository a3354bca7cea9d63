#include "cli/jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <unordered_map>
#include <utility>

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
    job.limits = options.limits;
    job.show = options.show;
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

void ConvertPicture(const PictureJob& job, const ConversionSettings& settings,
                    const RowProgress& progress) {
  Preview preview;
  std::optional<ConversionOutput> output;
  if (!job.inputFormat) {
    output.emplace(ConvertPictureFile(job.picture, job.limits, settings, preview, progress));
  } else if (ConvertsAsDecoded(*job.inputFormat, settings)) {
    const FileBytes bytes = ReadStandardInput();
    output.emplace(
        ConvertAsDecoded(bytes.View(), *job.inputFormat, job.limits, settings, preview, progress));
  } else {
    // The source's pixels are let go as soon as the lines are made.
    Picture picture = ReadStandardInputPicture(*job.inputFormat, job.limits);
    output.emplace(RunConversion(TakeAsRaster(picture), settings, preview, progress));
  }
  const auto produceText = [&](const ByteSink& write) { output->WriteResultText(write); };

  // Nothing is created or changed before every part has been written.
  std::optional<PendingFile> previewFile;
  if (job.preview) {
    BmpFileSize(preview);  // a preview too large for a BMP fails before any file is made
    previewFile.emplace(*job.preview);
    previewFile->Write([&](const ByteSink& write) { WriteBmp(preview, write); });
  }
  if (job.text) {
    PendingFile textFile(*job.text);
    textFile.Write(produceText);
    textFile.Commit();
  } else if (!job.show) {
    WriteToDescriptor(STDOUT_FILENO, produceText);
  }
  if (previewFile) previewFile->Commit();
  if (job.show) {
    WriteToDescriptor(STDOUT_FILENO,
                      [&](const ByteSink& write) { WriteTerminalCells(preview, write); });
  }
}

}  // namespace i2v::cli
