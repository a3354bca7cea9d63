// What the batch converter asks of the file system beyond reading and
// writing files: what a path names and where its links lead, whether two
// paths or two names name one file, the files a pattern matches, and
// replacing a file in one step. One file per system implements it
// (file_system_linux.cpp, file_system_windows.cpp); paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/system_file.h"

namespace i2v::cli {

enum class PathKind { Missing, Regular, Folder, Link, Other };

// What `path` names, the last part not followed when it is a link (a device
// or a pipe is Other). On Windows every reparse point is a Link: symbolic
// links, junctions and the placeholders of cloud files alike.
PathKind KindOfPath(const std::string& path);

// Where writing through the link `path` puts the bytes: the path it leads
// to through every link on the way, and what is there (never a Link).
// Nothing when the system cannot tell (a loop of links, a link that leads
// where the system cannot name).
struct LinkEnd {
  std::string path;
  PathKind kind;
};
std::optional<LinkEnd> FollowLinks(const std::string& path);

// Whether this process may write the existing file `path`.
bool MayWrite(const std::string& path);

// Gives the new file `made` the permissions of the existing file `like`
// (where the system has permissions of that kind).
void CopyPermissions(const std::string& like, const std::string& made);

// Puts `from` in the place of `to` in one step, replacing a file there.
// Returns 0, or the system's error.
SystemErrorCode MoveIntoPlace(const std::string& from, const std::string& to);

// Removes the file, if it can.
void RemoveFile(const std::string& path);

// Which file `path` names, through links: two paths give equal identities
// exactly when they name one file. Nothing for a path that names no regular
// file.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// 0 when `path` names a folder (through links); else the system's error,
// NotAFolderErrorCode() for something that is not one.
SystemErrorCode CheckFolder(const std::string& path);

// Whether the folder takes two names that differ only in letter case for
// one file: on Windows unless the folder has been made case-sensitive; on
// Linux on FAT, exFAT, NTFS and SMB mounts and in case-folding folders of
// ext4 and F2FS.
bool FolderIgnoresCase(const std::string& folder);

// Orders file names as a folder that ignores letter case does: negative,
// zero or positive, zero exactly when such a folder takes both names for
// one file (Windows: CompareStringOrdinal ignoring case; Linux: each
// character's simple Unicode upper case).
int CompareIgnoringCase(std::string_view first, std::string_view second);

// The files and folders the pattern's last part matches ('*' any run of
// characters, '?' one), with the pattern's folder part in front as it was
// given, sorted as the system lists a folder; nothing when none matches.
std::vector<std::string> FilesMatching(const std::string& pattern);

}  // namespace i2v::cli
