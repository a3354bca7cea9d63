#include "pictures/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/memory.h"
#include "pictures/errors.h"
#include "pictures/messages.h"

namespace i2v {

namespace {

std::string Format2(const char* pattern, const std::string& first, const std::string& second) {
  const int length = std::snprintf(nullptr, 0, pattern, first.c_str(), second.c_str());
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern, first.c_str(), second.c_str());
  return text;
}

// strerror_r is the GNU variant (returns the text) under _GNU_SOURCE and the
// POSIX one (fills the buffer) otherwise; these overloads take either.
[[maybe_unused]] const char* ErrorTextFrom(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* ErrorTextFrom(int, const char* buffer) { return buffer; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the system accepted the close (a
  // deferred write error can surface here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

[[noreturn]] void ThrowCannotOpen(const std::string& path, int error) {
  throw FileError(Format2(messages::kCannotOpenFile, FullPath(path), SystemErrorText(error)));
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError(messages::kStreamWriteError);
    }
    if (written == 0) throw FileError(messages::kStreamWriteError);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  return TrimErrorText(ErrorTextFrom(strerror_r(error, buffer, sizeof buffer), buffer));
}

std::string TrimErrorText(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

FileBytes ReadFileBytes(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) ThrowCannotOpen(path, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) ThrowCannotOpen(path, errno);
  // A folder opens for reading here; it is no file to read, and saying so
  // when it is opened is clearer than failing on the first read.
  if (S_ISDIR(status.st_mode)) ThrowCannotOpen(path, EISDIR);

  // A regular file's size comes from fstat, and one more byte of room lets
  // the read that finds its end return at once. Pipes and devices report no
  // size and are read until they end, the buffer growing as they go.
  const std::size_t expected = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
  CheckAllocation(expected);
  LargeBuffer buffer(expected == 0 ? 65536 : expected + 1);
  // One thread reads it all: a second one reading half of a large file saves
  // well under 1 % of a whole run (bench/app/run_split times both).
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) buffer.Resize(buffer.size() * 2);
    const ssize_t got = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(messages::kStreamReadError);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return FileBytes(std::move(buffer), filled);
}

std::string ReadWholeFile(const std::string& path) { return std::string(ReadFileBytes(path).View()); }

void WriteToDescriptor(int fd, const std::function<void(const ByteSink& write)>& produce) {
  // Small pieces (template lines, BMP rows) are gathered so the system sees
  // few large writes; a piece larger than the buffer goes straight through.
  constexpr std::size_t kGather = 256 * 1024;
  std::string pending;
  pending.reserve(kGather);
  produce([&](std::string_view piece) {
    if (pending.size() + piece.size() <= kGather) {
      pending.append(piece);
      return;
    }
    WriteAll(fd, pending);
    pending.clear();
    if (piece.size() >= kGather) {
      WriteAll(fd, piece);
    } else {
      pending.append(piece);
    }
  });
  WriteAll(fd, pending);
}

void WriteFile(const std::string& path,
               const std::function<void(const std::function<void(std::string_view)>& write)>& produce) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    throw FileError(Format2(messages::kCannotCreateFile, FullPath(path), SystemErrorText(errno)));
  }
  WriteToDescriptor(file.get(), produce);
  if (!file.Close()) throw FileError(messages::kStreamWriteError);
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  WriteFile(path, [bytes](const ByteSink& write) { write(bytes); });
}

}  // namespace i2v
