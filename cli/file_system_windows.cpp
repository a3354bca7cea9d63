#include "cli/file_system.h"

#include <windows.h>

#include "pictures/windows_text.h"

namespace i2v::cli {

namespace {

// Opens what `path` names with no access at all, only to ask about it.
HANDLE OpenToAsk(const std::string& path, DWORD flags) {
  return CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  // Devices (NUL, CON) and pipes are opened and asked; a link is not followed.
  const HANDLE handle = OpenToAsk(path, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::Missing;
  PathKind kind = PathKind::Other;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information)) {
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      kind = PathKind::Other;
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      kind = PathKind::Folder;
    } else {
      kind = PathKind::Regular;
    }
  }
  CloseHandle(handle);
  return kind;
}

bool MayWrite(const std::string& path) {
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

void CopyPermissions(const std::string&, const std::string&) {
  // A new file takes its folder's inherited access rights, as the old one
  // did; there are no mode bits to carry over.
}

SystemErrorCode MoveIntoPlace(const std::string& from, const std::string& to) {
  if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return static_cast<SystemErrorCode>(GetLastError());
}

void RemoveFile(const std::string& path) { DeleteFileW(WideFromUtf8(path).c_str()); }

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  const HANDLE handle = OpenToAsk(path, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    identity = FileIdentity(information.dwVolumeSerialNumber,
                            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
  }
  CloseHandle(handle);
  return identity;
}

SystemErrorCode CheckFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<SystemErrorCode>(GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : NotAFolderErrorCode();
}

}  // namespace i2v::cli
