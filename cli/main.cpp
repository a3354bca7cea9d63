// image2varnok-cli: the window's Convert on the command line, for scripts
// and large batches. Same defaults, rules and messages as the window.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/error_text.h"
#include "cli/console.h"
#include "cli/file_system.h"
#include "cli/jobs.h"
#include "cli/metafile_module.h"
#include "cli/options.h"
#include "cli/progress_line.h"

namespace i2v::cli {
namespace {

// Messages are UTF-8 (file names may be Cyrillic); a console shows them as letters.
void PutStderr(const std::string& text) { WriteText(StandardStream::Error, text); }

// A failed write shows when main flushes standard output before it ends.
void PutStdout(const std::string& text) { (void)std::fwrite(text.data(), 1, text.size(), stdout); }

// Messages read as in the window's error box (full-stop rule, UTF-8).
std::string CurrentMessage() { return UserMessage(std::current_exception()); }

// Each picture's memory peaks at its source, preview and lines together; a
// few at a time keep a batch of large pictures within reach of one machine,
// while small ones still use every core there is.
constexpr std::size_t kMostInFlight = 4;

// Several pictures, converted side by side by a few workers. Only this
// thread writes to standard error, so the report lines and the progress
// line never cut into each other; a report is shown as soon as its picture
// has failed. Returns the exit status.
int RunBatch(const std::vector<PictureJob>& jobs, const ConversionSettings& settings) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t finished = 0;
  std::deque<std::string> reports;
  bool anyFailed = false;

  const auto work = [&] {
    for (;;) {
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        if (next == jobs.size()) return;
        index = next++;
      }
      std::string report;
      try {
        ConvertPicture(jobs[index], settings);
      } catch (...) {
        report = jobs[index].picture + ": " + CurrentMessage() + "\n";
      }
      {
        std::lock_guard lock(mutex);
        ++finished;
        if (!report.empty()) {
          reports.push_back(std::move(report));
          anyFailed = true;
        }
      }
      changed.notify_one();
    }
  };

  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = std::min({cores, kMostInFlight, jobs.size()});
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers than wanted, or none: see below
    }
  }

  ProgressLine progress;
  const auto show = [&](std::unique_lock<std::mutex>& lock) {
    std::deque<std::string> due = std::move(reports);
    reports.clear();
    const std::size_t done = finished;
    lock.unlock();
    if (!due.empty()) progress.Clear();
    for (const std::string& report : due) PutStderr(report);
    progress.UpdatePictures(done, jobs.size());
    lock.lock();
  };
  if (workers.empty()) {
    // No thread to be had: this one converts them all, in order.
    work();
  } else {
    std::unique_lock lock(mutex);
    while (finished < jobs.size()) {
      // The wake-ups without news keep the progress line's first second.
      changed.wait_for(lock, std::chrono::milliseconds(100));
      show(lock);
    }
  }
  for (std::thread& worker : workers) worker.join();
  {
    std::unique_lock lock(mutex);
    show(lock);
  }
  progress.Clear();
  return anyFailed ? 1 : 0;
}

// A single picture, with the progress counted in rows. Its message stands
// alone on failure, as in the window, unless --output-dir asks for the
// batch's form: a script that hands over one picture or many then reads one
// kind of report.
int RunSingle(const PictureJob& job, const ConversionSettings& settings, bool namedReport) {
  std::string message;
  try {
    ProgressLine progress;
    ConvertPicture(job, settings,
                   [&](std::int32_t done, std::int32_t rows) { progress.UpdateRows(done, rows); });
    return 0;
  } catch (...) {
    message = CurrentMessage();
  }
  PutStderr((namedReport ? job.picture + ": " : std::string()) + message + "\n");
  return 1;
}

int Run(const std::vector<CommandLineArgument>& arguments) {
  Options options;
  std::vector<PictureJob> jobs;
  try {
    options = ParseOptions(arguments, FilesMatching);
    if (!options.help && !options.version) jobs = PlanJobs(options);
  } catch (const UsageError& error) {
    PutStderr("image2varnok-cli: " + std::string(error.what()) + "\n" + UsageReminder());
    return 2;
  }
  if (options.help) {
    PutStdout(UsageText());
    return 0;
  }
  if (options.version) {
    PutStdout(VersionText());
    return 0;
  }

  // What every picture needs is made ready once, before any picture is read.
  ConversionSettings settings;
  try {
    CheckOutputFolders(options);
    settings = MakeSettings(options);
    UseMetafileModule(jobs);
  } catch (...) {
    PutStderr(CurrentMessage() + "\n");
    return 1;
  }
  return jobs.size() == 1 ? RunSingle(jobs.front(), settings, options.outputDir.has_value())
                          : RunBatch(jobs, settings);
}

}  // namespace
}  // namespace i2v::cli

int main(int argc, char** argv) {
  const std::vector<i2v::cli::CommandLineArgument> arguments =
      i2v::cli::StartConsoleProgram(argc, argv);
  const int status = i2v::cli::Run(arguments);
  if (std::fflush(stdout) != 0 && status == 0) {
    (void)std::fputs("Stream write error.\n", stderr);
    return 1;
  }
  return status;
}
