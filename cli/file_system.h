// What the batch converter asks of the file system beyond reading and
// writing files: what a path names, whether two paths name one file, and
// replacing a file in one step. One file per system implements it
// (file_system_linux.cpp, file_system_windows.cpp); paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "pictures/system_file.h"

namespace i2v::cli {

enum class PathKind { Missing, Regular, Folder, Other };

// What `path` names, the last part not followed when it is a link (a link,
// a device or a pipe is Other).
PathKind KindOfPath(const std::string& path);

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

}  // namespace i2v::cli
