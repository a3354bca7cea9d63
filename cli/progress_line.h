// The one status line of a run, for conversions long enough to wonder about.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace i2v::cli {

// Shown on standard error only when it is a terminal, only after the first
// second, redrawn in place at most ten times a second and wiped at the end,
// so logs and pipes never see it. Used from one thread at a time.
class ProgressLine {
 public:
  ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  // "Converting:  42% (row 5 of 12)"; the last row takes the line away.
  void UpdateRows(std::int32_t rowsDone, std::int32_t rows);
  // "Converting: 3 of 10 pictures".
  void UpdatePictures(std::size_t done, std::size_t total);
  // Takes the line away, so that a message can be written in its place; the
  // next update draws it again.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  void Show(const std::string& text);

  bool enabled_;
  bool shown_ = false;
  std::size_t width_ = 0;
  std::string text_;  // what the line shows
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
};

}  // namespace i2v::cli
