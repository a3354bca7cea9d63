#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pictures/errors.h"
#include "pictures/messages.h"

namespace i2v::cli {

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error) {
  const std::string full = FullPath(path);
  const std::string reason = SystemErrorText(error);
  const int length = std::snprintf(nullptr, 0, messages::kCannotCreateFile, full.c_str(), reason.c_str());
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, messages::kCannotCreateFile, full.c_str(), reason.c_str());
  throw FileError(text);
}

// The mask can only be read by setting it. It is read once, before main
// starts any thread, so that pictures written side by side never see the
// zero it briefly holds.
mode_t ReadUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
const mode_t kUmask = ReadUmask();

}  // namespace

PendingFile::PendingFile(std::string path) : path_(std::move(path)) {}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void PendingFile::Write(const std::function<void(const ByteSink& write)>& produce) {
  struct stat status {};
  const bool exists = ::lstat(path_.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) ThrowCannotCreate(path_, EISDIR);
  if (exists && !S_ISREG(status.st_mode)) {
    WriteFile(path_, produce);
    return;
  }

  // The new file is made in the same folder, so that renaming it over the
  // old one is a single step of that folder.
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string temporary = folder + "." + name + ".i2v-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A folder that takes no new file may still hold a writable old one.
    if (exists && ::access(path_.c_str(), W_OK) == 0) {
      WriteFile(path_, produce);
      return;
    }
    ThrowCannotCreate(path_, error);
  }
  temporary_ = temporary;
  // An old file keeps its permissions; a new one gets what creating it would.
  ::fchmod(fd, exists ? (status.st_mode & 07777) : (0666 & ~kUmask));
  try {
    WriteToDescriptor(fd, produce);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && errno != EINTR) throw FileError(messages::kStreamWriteError);
}

void PendingFile::Commit() {
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) ThrowCannotCreate(path_, errno);
  temporary_.clear();
}

}  // namespace i2v::cli
