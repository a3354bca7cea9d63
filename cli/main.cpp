// image2varnok-cli: the window's Convert on the command line, for scripts
// and large batches. Same defaults, rules and messages as the window.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/conversion.h"
#include "app/defaults.h"
#include "app/error_text.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "pictures/bmp_writer.h"
#include "pictures/file_io.h"

namespace i2v::cli {
namespace {

void PutStderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Progress for conversions long enough to wonder about: shown on a terminal
// only, after the first second, redrawn in place and wiped at the end.
class ProgressLine {
 public:
  ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  void Update(std::int32_t rowsDone, std::int32_t rows) {
    if (!enabled_ || rows <= 0) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100) && rowsDone != rows) return;
    char text[96];
    const int length = std::snprintf(text, sizeof text, "\rConverting: %3d%% (row %d of %d)",
                                     static_cast<int>(std::int64_t{rowsDone} * 100 / rows),
                                     rowsDone, rows);
    std::fwrite(text, 1, static_cast<std::size_t>(length), stderr);
    std::fflush(stderr);
    shown_ = true;
    width_ = static_cast<std::size_t>(length) - 1;
    lastDrawn_ = now;
  }

  void Clear() {
    if (!shown_) return;
    PutStderr("\r" + std::string(width_, ' ') + "\r");
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::size_t width_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
};

int Convert(const Options& options) {
  ConversionSettings settings;
  settings.CellWidth = options.cellWidth;
  settings.CellHeight = options.cellHeight;
  settings.SamplingMode = options.mode;
  settings.MatchGlyph = options.glyphOffset.has_value();
  settings.GlyphOffset = options.glyphOffset.value_or(defaults::kGlyphOffset);
  settings.LineTemplate = options.lineTemplate;
  settings.LineBreakText = options.lineBreakText;
  settings.LocationTemplate = options.templateFile
                                  ? CutTemplateLines(ReadWholeFile(*options.templateFile))
                                  : defaults::LocationTemplateLines();

  Preview preview;
  std::optional<ConversionOutput> output;
  {
    // The source's pixels are let go as soon as the lines are made.
    Picture picture = OpenPicture(options.picture);
    ProgressLine progress;
    output.emplace(RunConversion(TakeAsRaster(picture), settings, preview,
                                 [&](std::int32_t done, std::int32_t rows) { progress.Update(done, rows); }));
  }
  const auto produceText = [&](const ByteSink& write) { output->WriteResultText(write); };

  // Nothing is created or changed before every part has been written.
  std::optional<PendingFile> previewFile;
  if (options.preview) {
    BmpFileSize(preview);  // a preview too large for a BMP fails before any file is made
    previewFile.emplace(*options.preview);
    previewFile->Write([&](const ByteSink& write) { WriteBmp(preview, write); });
  }
  if (options.output) {
    PendingFile textFile(*options.output);
    textFile.Write(produceText);
    textFile.Commit();
  } else {
    WriteToDescriptor(STDOUT_FILENO, produceText);
  }
  if (previewFile) previewFile->Commit();
  return 0;
}

int Run(const std::vector<std::string>& arguments) {
  Options options;
  try {
    options = ParseOptions(arguments);
  } catch (const UsageError& error) {
    PutStderr("image2varnok-cli: " + std::string(error.what()) +
              "\nUsage: image2varnok-cli [options] PICTURE\n"
              "Try 'image2varnok-cli --help' for more information.\n");
    return 2;
  }
  if (options.help) {
    const std::string text = UsageText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (options.version) {
    const std::string text = VersionText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }

  // Messages read as in the window's error box (full-stop rule, UTF-8).
  std::string message;
  try {
    return Convert(options);
  } catch (...) {
    message = UserMessage(std::current_exception());
  }
  PutStderr(message + "\n");
  return 1;
}

}  // namespace
}  // namespace i2v::cli

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = i2v::cli::Run(arguments);
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fputs("Stream write error.\n", stderr);
    return 1;
  }
  return status;
}
