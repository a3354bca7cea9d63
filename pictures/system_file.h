// The system's side of files: opening, describing, reading, writing and
// closing them, and the system's own words for its errors. file_io.h builds
// the program's file rules and messages on it. One file per system
// implements it (system_file_linux.cpp, system_file_windows.cpp); paths are
// UTF-8 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace i2v {

// An error as the system numbers it: errno on Linux, GetLastError's code on
// Windows.
using SystemErrorCode = int;

// The error a file operation reports for a folder where it needs a file
// (EISDIR on Linux; Windows refuses such an open with "access denied").
SystemErrorCode FolderErrorCode();

// The error for a path that is no folder where one is needed.
SystemErrorCode NotAFolderErrorCode();

// The system's description of an error, as it gives it (file_io.h trims it
// for messages).
std::string SystemErrorDescription(SystemErrorCode error);

// An open file, closed when the object goes unless it is one of the
// process's standard streams.
class SystemFile {
 public:
  enum class Kind { Regular, Folder, Other };

  SystemFile() = default;
  SystemFile(SystemFile&& other) noexcept;
  SystemFile& operator=(SystemFile&& other) noexcept;
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  ~SystemFile();

  // Opens an existing file for reading. Other programs may read it
  // meanwhile; where the system can refuse them (Windows), not write it.
  static SystemFile OpenForReading(const std::string& path, SystemErrorCode& error);
  // Creates the file, or empties it when it exists. Other programs may read
  // it meanwhile.
  static SystemFile CreateForWriting(const std::string& path, SystemErrorCode& error);
  // Creates a new file that must not exist yet (for a name picked at random).
  static SystemFile CreateNew(const std::string& path, SystemErrorCode& error);
  // The process's standard input and output, in binary: bytes pass as they are.
  static SystemFile StandardInput();
  static SystemFile StandardOutput();

  bool IsOpen() const { return handle_ != kClosed; }

  // What the file is, and for a regular file the bytes from its position to
  // its end (0 otherwise). False, with `error`, when the system cannot say.
  bool Describe(Kind& kind, std::uint64_t& remaining, SystemErrorCode& error) const;

  // Up to `size` bytes into `into`: the number read, 0 at the end, -1 with
  // `error` on failure. Reads cut short by a signal are made again.
  std::ptrdiff_t Read(std::byte* into, std::size_t size, SystemErrorCode& error);

  // Writes all of `bytes`, going on after short writes; false with `error`.
  bool WriteAll(std::string_view bytes, SystemErrorCode& error);

  // Closes now. False when the system reports an error here (a write it had
  // deferred); the file is closed either way.
  bool Close(SystemErrorCode& error);

 private:
  static constexpr std::intptr_t kClosed = -1;
  SystemFile(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}

  std::intptr_t handle_ = kClosed;  // a descriptor on Linux, a HANDLE on Windows
  bool owned_ = false;
};

}  // namespace i2v
