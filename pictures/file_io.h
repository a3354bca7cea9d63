// Reading and writing whole files, with the messages the user sees.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace i2v {

// Receives bytes in order; a producer hands its output to one of these.
using ByteSink = std::function<void(std::string_view)>;

// The absolute form of `path` as the messages quote it: made absolute against
// the working folder and normalised lexically ("." and ".." resolved by name,
// symbolic links left as they are).
std::string FullPath(const std::string& path);

// The system's description of an error number as the messages quote it:
// strerror's text with trailing blanks and full stops removed.
std::string SystemErrorText(int error);

// `text` without its trailing blanks and full stops.
std::string TrimErrorText(std::string text);

// The whole file in one read. Throws FileError: "Cannot open file ..." when it
// cannot be opened or is a folder, "Stream read error" when reading fails;
// OutOfMemoryError when it is larger than memory can hold.
std::string ReadWholeFile(const std::string& path);

// Creates the file or empties it, then lets `produce` write it through the
// given function. Throws FileError: "Cannot create file ..." when it cannot
// be created (the file is then left as it was), "Stream write error" when a
// write fails (what was written stays).
void WriteFile(const std::string& path,
               const std::function<void(const std::function<void(std::string_view)>& write)>& produce);

// WriteFile with one piece of bytes.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Writes what `produce` gives to an open descriptor, gathering small pieces
// into larger writes and going on after short writes and signals. Throws
// FileError("Stream write error") when a write fails; the descriptor stays open.
void WriteToDescriptor(int fd, const std::function<void(const ByteSink& write)>& produce);

}  // namespace i2v
