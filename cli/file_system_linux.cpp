/*
 * Answers questions about paths and names through POSIX and Linux calls, and sets permissions,
 * renames and removes files. Each function stands alone and reports failure in its result or
 * ignores it, without throwing an error of its own. Functions that ask about a path itself use
 * lstat, while those that ask about the file behind it use stat, which goes through links. Name
 * comparison decodes both names one character at a time and folds each character before comparing,
 * so it needs no converted copies.
 */
#include "cli/file_system.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <wctype.h>  // NOLINT(modernize-deprecated-headers): towupper_l is POSIX's, declared here only

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace i2v::cli {

namespace {

// Link can only come out when the status was filled by lstat; stat has already gone through the
// links.
PathKind KindOf(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  if (S_ISLNK(status.st_mode)) return PathKind::Link;
  return S_ISREG(status.st_mode) ? PathKind::Regular : PathKind::Other;
}

// One UTF-8 character from `text` at `at`, moving past it; a byte that
// starts no valid character stands for itself, apart from every character.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x06 ? 2
                             : (lead >> 4) == 0x0E ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  // The mask keeps the lead byte's payload bits: for the bytes D0 96 the length is 2, 0xD0 & 0x1F
  // is 0x10, and the loop below makes (0x10 << 6) | 0x16 = 0x416.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  // Checked before the loop, so a character cut off at the end of the text is never read past it.
  bool valid = length != 0 && at + length <= text.size();
  for (std::size_t i = 1; valid && i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    valid = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3F);
  }
  if (!valid) {
    // Only the one byte is passed, so a valid character right after it is still recognised.
    ++at;
    return 0x110000 + lead;  // past every character
  }
  at += length;
  return c;
}

char32_t UpperCase(char32_t c) {
  // glibc's C.UTF-8 holds Unicode's simple case mappings.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (c >= 0x110000 || unicode == nullptr) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return PathKind::Missing;
  return KindOf(status);
}

std::optional<LinkEnd> FollowLinks(const std::string& path) {
  // As the kernel follows them: at most 40 links, each relative one read
  // from its own link's folder.
  std::filesystem::path at(path);
  // Pass 0 looks at the path itself and pass 40 at what the 40th link leads to; if that is a link
  // too, the loop ends with nothing.
  for (int followed = 0; followed <= 40; ++followed) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) {
      // A missing end is still an answer, since the path where the file would be created is known;
      // other errors leave the end unknown.
      if (errno != ENOENT) return std::nullopt;
      return LinkEnd{at.string(), PathKind::Missing};
    }
    if (!S_ISLNK(status.st_mode)) return LinkEnd{at.string(), KindOf(status)};
    // The links of /proc (/dev/stdout, /dev/fd/N, /proc/self/fd/N) name a
    // process's open files, not places in a folder.
    if (char* folder =
            ::realpath(at.parent_path().empty() ? "." : at.parent_path().c_str(), nullptr)) {
      const std::string_view canonical(folder);
      // The slash in "/proc/" keeps a folder such as "/process" from matching.
      const bool ofProcesses = canonical == "/proc" || canonical.rfind("/proc/", 0) == 0;
      std::free(folder);
      if (ofProcesses) return std::nullopt;
    }
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a completely filled buffer may hold only
    // part of it.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    const std::filesystem::path next(target);
    // A link "a/x" to "../b" becomes "a/../b"; the ".." is left for the kernel to resolve.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::nullopt;
}

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void CopyPermissions(const std::string& like, const std::string& made) {
  struct stat status {};
  // The mask drops the file type and keeps the permission, set-id and sticky bits; chmod, unlike
  // file creation, is not narrowed by the umask.
  if (::stat(like.c_str(), &status) == 0) ::chmod(made.c_str(), status.st_mode & 07777);
}

SystemErrorCode MoveIntoPlace(const std::string& from, const std::string& to) {
  // rename works only within one file system; across two it fails with EXDEV, which is returned.
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // An inode number is unique only within its device, so both are needed.
  return FileIdentity(status.st_dev, status.st_ino);
}

SystemErrorCode CheckFolder(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : NotAFolderErrorCode();
}

bool FolderIgnoresCase(const std::string& folder) {
  struct statfs system {};
  if (::statfs(folder.c_str(), &system) != 0) return false;
  // FAT, exFAT, NTFS (the kernel's two drivers) and SMB shares.
  // clang-format off
  switch (static_cast<unsigned long>(system.f_type)) {
    case 0x4d44UL:
    case 0x2011BAB0UL:
    case 0x5346544eUL:
    case 0x7366746eUL:
    case 0xFF534D42UL:
    case 0xFE534D42UL:
      return true;
    default:
      break;
  }
  // clang-format on
  // ext4 and F2FS fold letter case in the folders that carry the flag.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  int flags = 0;
  const bool folds =
      ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  ::close(descriptor);
  return folds;
}

int CompareIgnoringCase(std::string_view first, std::string_view second) {
  // Each name has its own position, because two characters that fold alike may differ in length in
  // bytes.
  std::size_t i = 0, j = 0;
  while (i < first.size() && j < second.size()) {
    const char32_t a = UpperCase(NextCharacter(first, i));
    const char32_t b = UpperCase(NextCharacter(second, j));
    if (a != b) return a < b ? -1 : 1;
  }
  // One name is used up here, and the longer one sorts last: "AB" against "abc" gives -1.
  if (i < first.size()) return 1;
  return j < second.size() ? -1 : 0;
}

std::vector<std::string> FilesMatching(const std::string& pattern) {
  glob_t found{};
  std::vector<std::string> names;
  // GLOB_NOESCAPE makes a backslash an ordinary character. glob sorts what it finds, and reports
  // no match as an error, which leaves the list empty.
  if (::glob(pattern.c_str(), GLOB_NOESCAPE, nullptr, &found) == 0) {
    names.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  }
  ::globfree(&found);
  return names;
}

}  // namespace i2v::cli
