// Reading and writing whole files, with the messages the user sees.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/memory.h"
#include "pictures/system_file.h"

namespace i2v {

// Receives bytes in order; a producer hands its output to one of these.
using ByteSink = std::function<void(std::string_view)>;

// Paths are UTF-8 strings throughout the program; these convert them to and
// from the standard library's paths, which are UTF-16 on Windows.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

// The absolute form of `path` as the messages quote it: made absolute against
// the working folder and normalised lexically ("." and ".." resolved by name,
// symbolic links left as they are; the system's own separator on Windows).
std::string FullPath(const std::string& path);

// The system's description of an error as the messages quote it, with
// trailing blanks and full stops removed.
std::string SystemErrorText(SystemErrorCode error);

// `text` without its trailing blanks and full stops.
std::string TrimErrorText(std::string text);

// The bytes of a whole file, in a buffer of their own (large ones in huge
// pages, and never zero-filled by hand before the file's bytes arrive).
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(LargeBuffer buffer, std::size_t size) : buffer_(std::move(buffer)), size_(size) {}
  std::string_view View() const { return {reinterpret_cast<const char*>(buffer_.data()), size_}; }

 private:
  LargeBuffer buffer_;
  std::size_t size_ = 0;
};

// The whole file in one read. Throws FileError: "Cannot open file ..." when it
// cannot be opened or is a folder, "Stream read error" when reading fails;
// OutOfMemoryError when it is larger than memory can hold.
FileBytes ReadFileBytes(const std::string& path);

// ReadFileBytes as a string.
std::string ReadWholeFile(const std::string& path);

// Creates the file or empties it, then lets `produce` write it through the
// given function. Throws FileError: "Cannot create file ..." when it cannot
// be created (the file is then left as it was), "Stream write error" when a
// write fails (what was written stays).
void WriteFile(
    const std::string& path,
    const std::function<void(const std::function<void(std::string_view)>& write)>& produce);

// WriteFile with one piece of bytes.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Writes what `produce` gives to an open file, gathering small pieces into
// larger writes and going on after short writes and signals. Throws
// FileError("Stream write error") when a write fails; the file stays open.
void WriteToFile(SystemFile& file, const std::function<void(const ByteSink& write)>& produce);

}  // namespace i2v
