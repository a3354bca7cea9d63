#include "cli/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace i2v::cli {

PathKind KindOfPath(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return PathKind::Missing;
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  return S_ISREG(status.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void CopyPermissions(const std::string& like, const std::string& made) {
  struct stat status {};
  if (::stat(like.c_str(), &status) == 0) ::chmod(made.c_str(), status.st_mode & 07777);
}

SystemErrorCode MoveIntoPlace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity(status.st_dev, status.st_ino);
}

SystemErrorCode CheckFolder(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : NotAFolderErrorCode();
}

}  // namespace i2v::cli
