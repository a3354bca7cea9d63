#include "cli/file_system.h"

#include <windows.h>

#include <algorithm>

#include "pictures/windows_text.h"

namespace i2v::cli {

namespace {

// Opens what `path` names with no access at all, only to ask about it.
HANDLE OpenToAsk(const std::string& path, DWORD flags) {
  return CreateFileW(WidePath(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

// What an open handle is; reparse points count as links only when asked.
PathKind KindOfHandle(HANDLE handle, bool reparsePointIsLink) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    return PathKind::Other;
  }
  if (reparsePointIsLink && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return PathKind::Link;
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  return PathKind::Regular;
}

// Orders two UTF-16 names as NTFS does where it ignores letter case.
int CompareWideIgnoringCase(const std::wstring& first, const std::wstring& second) {
  const int order = CompareStringOrdinal(first.data(), static_cast<int>(first.size()),
                                         second.data(), static_cast<int>(second.size()), TRUE);
  return order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  // Devices (NUL, CON) and pipes are opened and asked; a link is not followed.
  const HANDLE handle = OpenToAsk(path, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::Missing;
  const PathKind kind = KindOfHandle(handle, true);
  CloseHandle(handle);
  return kind;
}

std::optional<LinkEnd> FollowLinks(const std::string& path) {
  // Opened through every reparse point, the handle is the file the bytes
  // go to, and the system names it. A link that leads to nothing cannot be
  // opened; writing through it creates its target, in place.
  const HANDLE handle = OpenToAsk(path, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<LinkEnd> end;
  std::wstring name(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2 && !end; ++attempt) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) break;
    if (length >= name.size()) {
      name.resize(length);  // the size needed, its terminating zero included
      continue;
    }
    name.resize(length);
    end = LinkEnd{Utf8FromWide(OrdinaryPath(name)), KindOfHandle(handle, false)};
  }
  CloseHandle(handle);
  return end;
}

bool MayWrite(const std::string& path) {
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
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
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return static_cast<SystemErrorCode>(GetLastError());
}

void RemoveFile(const std::string& path) { DeleteFileW(WidePath(path).c_str()); }

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  const HANDLE handle = OpenToAsk(path, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    identity =
        FileIdentity(information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
  }
  CloseHandle(handle);
  return identity;
}

SystemErrorCode CheckFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<SystemErrorCode>(GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : NotAFolderErrorCode();
}

bool FolderIgnoresCase(const std::string& folder) {
  // A folder can be made case-sensitive (fsutil file setCaseSensitiveInfo);
  // where the system cannot say, it is the default that holds.
  const HANDLE handle = OpenToAsk(folder, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return true;
  struct {
    ULONG flags;
  } caseSensitive{};
  constexpr auto kFileCaseSensitiveInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(23);
  constexpr ULONG kCaseSensitiveDirectory = 0x1;
  const bool sensitive = GetFileInformationByHandleEx(handle, kFileCaseSensitiveInfo,
                                                      &caseSensitive, sizeof caseSensitive) &&
                         (caseSensitive.flags & kCaseSensitiveDirectory) != 0;
  CloseHandle(handle);
  return !sensitive;
}

int CompareIgnoringCase(std::string_view first, std::string_view second) {
  return CompareWideIgnoringCase(WideFromUtf8(first), WideFromUtf8(second));
}

std::vector<std::string> FilesMatching(const std::string& pattern) {
  // The names found stand in the pattern's folder, which is kept as given:
  // everything up to its last separator, or a drive's "C:".
  const std::wstring widePattern = WideFromUtf8(pattern);
  const std::size_t separator = widePattern.find_last_of(L"\\/");
  std::wstring folder =
      separator == std::wstring::npos ? std::wstring() : widePattern.substr(0, separator + 1);
  if (folder.empty() && widePattern.size() >= 2 && widePattern[1] == L':')
    folder = widePattern.substr(0, 2);

  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Sorted as the file system orders names, letter case aside; names that
  // differ only there (in a case-sensitive folder) keep a fixed order.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order = CompareWideIgnoringCase(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::wstring& name : names) paths.push_back(Utf8FromWide(folder + name));
  return paths;
}

}  // namespace i2v::cli
