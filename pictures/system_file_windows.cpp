#include "pictures/system_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "pictures/windows_text.h"

namespace i2v {

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t Opened(HANDLE handle, SystemErrorCode& error) {
  if (handle == INVALID_HANDLE_VALUE) {
    error = static_cast<SystemErrorCode>(GetLastError());
    return -1;
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

// A standard handle with nothing behind it (a program started without a
// console or redirection) is NULL; such a stream holds nothing.
std::intptr_t StandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE
             ? -1
             : reinterpret_cast<std::intptr_t>(handle);
}

// One ReadFile or WriteFile moves at most a DWORD's worth; a gigabyte a call
// keeps clear of that.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

}  // namespace

SystemErrorCode FolderErrorCode() { return ERROR_ACCESS_DENIED; }

SystemErrorCode NotAFolderErrorCode() { return ERROR_DIRECTORY; }

std::string SystemErrorDescription(SystemErrorCode error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(error);
  std::string description = Utf8FromWide(std::wstring_view(text, length));
  LocalFree(text);
  // The system's texts end with a line break.
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) {
    description.pop_back();
  }
  return description;
}

SystemFile::~SystemFile() {
  if (owned_ && IsOpen()) CloseHandle(AsHandle(handle_));
}

SystemFile SystemFile::OpenForReading(const std::string& path, SystemErrorCode& error) {
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return SystemFile(Opened(handle, error), true);
}

SystemFile SystemFile::CreateForWriting(const std::string& path, SystemErrorCode& error) {
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return SystemFile(Opened(handle, error), true);
}

SystemFile SystemFile::CreateNew(const std::string& path, SystemErrorCode& error) {
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return SystemFile(Opened(handle, error), true);
}

SystemFile SystemFile::StandardInput() {
  return SystemFile(StandardHandle(STD_INPUT_HANDLE), false);
}

SystemFile SystemFile::StandardOutput() {
  return SystemFile(StandardHandle(STD_OUTPUT_HANDLE), false);
}

bool SystemFile::Describe(Kind& kind, std::uint64_t& remaining, SystemErrorCode& error) const {
  remaining = 0;
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(AsHandle(handle_));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    error = static_cast<SystemErrorCode>(GetLastError());
    return false;
  }
  if (type != FILE_TYPE_DISK) {
    kind = Kind::Other;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(AsHandle(handle_), &information)) {
    error = static_cast<SystemErrorCode>(GetLastError());
    return false;
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = Kind::Folder;
    return true;
  }
  kind = Kind::Regular;
  // A redirected standard input may stand anywhere in its file.
  const std::uint64_t size =
      (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  LARGE_INTEGER at{};
  if (SetFilePointerEx(AsHandle(handle_), LARGE_INTEGER{}, &at, FILE_CURRENT) && at.QuadPart >= 0 &&
      size > static_cast<std::uint64_t>(at.QuadPart)) {
    remaining = size - static_cast<std::uint64_t>(at.QuadPart);
  }
  return true;
}

std::ptrdiff_t SystemFile::Read(std::byte* into, std::size_t size, SystemErrorCode& error) {
  if (!IsOpen()) return 0;
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), into, static_cast<DWORD>(std::min(size, kMostPerCall)), &got,
                nullptr)) {
    const DWORD failure = GetLastError();
    // A pipe whose writer has gone has ended.
    if (failure == ERROR_BROKEN_PIPE) return 0;
    error = static_cast<SystemErrorCode>(failure);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool SystemFile::WriteAll(std::string_view bytes, SystemErrorCode& error) {
  if (!IsOpen()) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), bytes.data(),
                   static_cast<DWORD>(std::min(bytes.size(), kMostPerCall)), &written, nullptr)) {
      error = static_cast<SystemErrorCode>(GetLastError());
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool SystemFile::Close(SystemErrorCode& error) {
  const HANDLE handle = AsHandle(std::exchange(handle_, kClosed));
  if (!owned_) return true;
  if (CloseHandle(handle)) return true;
  error = static_cast<SystemErrorCode>(GetLastError());
  return false;
}

}  // namespace i2v
