#include "pictures/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace i2v {

namespace {

// strerror_r is the GNU variant (returns the text) under _GNU_SOURCE and the
// POSIX one (fills the buffer) otherwise; these overloads take either.
[[maybe_unused]] const char* ErrorTextFrom(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* ErrorTextFrom(int, const char* buffer) { return buffer; }

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

SystemErrorCode FolderErrorCode() { return EISDIR; }

SystemErrorCode NotAFolderErrorCode() { return ENOTDIR; }

std::string SystemErrorDescription(SystemErrorCode error) {
  char buffer[256] = {};
  return ErrorTextFrom(strerror_r(error, buffer, sizeof buffer), buffer);
}

SystemFile::~SystemFile() {
  if (owned_ && IsOpen()) ::close(Descriptor(handle_));
}

SystemFile SystemFile::OpenForReading(const std::string& path, SystemErrorCode& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return SystemFile(fd < 0 ? kClosed : fd, true);
}

SystemFile SystemFile::CreateForWriting(const std::string& path, SystemErrorCode& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) error = errno;
  return SystemFile(fd < 0 ? kClosed : fd, true);
}

SystemFile SystemFile::CreateNew(const std::string& path, SystemErrorCode& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) error = errno;
  return SystemFile(fd < 0 ? kClosed : fd, true);
}

SystemFile SystemFile::StandardInput() { return SystemFile(STDIN_FILENO, false); }

SystemFile SystemFile::StandardOutput() { return SystemFile(STDOUT_FILENO, false); }

bool SystemFile::Describe(Kind& kind, std::uint64_t& remaining, SystemErrorCode& error) const {
  struct stat status {};
  if (::fstat(Descriptor(handle_), &status) != 0) {
    error = errno;
    return false;
  }
  remaining = 0;
  if (S_ISDIR(status.st_mode)) {
    kind = Kind::Folder;
  } else if (S_ISREG(status.st_mode)) {
    kind = Kind::Regular;
    // A redirected standard input may stand anywhere in its file.
    const off_t at = ::lseek(Descriptor(handle_), 0, SEEK_CUR);
    if (at >= 0 && status.st_size > at) remaining = static_cast<std::uint64_t>(status.st_size - at);
  } else {
    kind = Kind::Other;
  }
  return true;
}

std::ptrdiff_t SystemFile::Read(std::byte* into, std::size_t size, SystemErrorCode& error) {
  for (;;) {
    const ssize_t got = ::read(Descriptor(handle_), into, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

bool SystemFile::WriteAll(std::string_view bytes, SystemErrorCode& error) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(Descriptor(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (written == 0) {
      error = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool SystemFile::Close(SystemErrorCode& error) {
  const int fd = Descriptor(std::exchange(handle_, kClosed));
  if (!owned_) return true;
  // After EINTR the descriptor is closed all the same on Linux.
  if (::close(fd) == 0 || errno == EINTR) return true;
  error = errno;
  return false;
}

}  // namespace i2v
