#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "cli/console.h"

namespace i2v::cli {

ProgressLine::ProgressLine() : enabled_(IsConsole(StandardStream::Error)), start_(Clock::now()) {}

void ProgressLine::UpdateRows(std::int32_t rowsDone, std::int32_t rows) {
  if (!enabled_ || rows <= 0) return;
  // The last row done, the text goes out next: the line must be gone before
  // it, in case both go to the same terminal.
  if (rowsDone >= rows) {
    Clear();
    return;
  }
  char text[96];
  (void)std::snprintf(text, sizeof text, "Converting: %3d%% (row %d of %d)",
                      static_cast<int>(std::int64_t{rowsDone} * 100 / rows), rowsDone, rows);
  Show(text);
}

void ProgressLine::UpdatePictures(std::size_t done, std::size_t total) {
  if (!enabled_) return;
  Show("Converting: " + std::to_string(done) + " of " + std::to_string(total) + " pictures");
}

void ProgressLine::Show(const std::string& text) {
  if (shown_ && text == text_) return;
  const auto now = Clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  // A shorter text than the one on screen is padded over the old one's tail.
  std::string line = "\r" + text;
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  WriteText(StandardStream::Error, line);
  // The progress line is a courtesy: a failed write changes nothing.
  (void)std::fflush(stderr);
  shown_ = true;
  width_ = std::max(width_, text.size());
  text_ = text;
  lastDrawn_ = now;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  // Built in place: GCC 12 warns (-Wrestrict, wrongly) about "\r" + string.
  std::string blank(width_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  WriteText(StandardStream::Error, blank);
  (void)std::fflush(stderr);
  shown_ = false;
  width_ = 0;
}

}  // namespace i2v::cli
