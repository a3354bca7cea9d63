// Reading and writing whole files, with the messages the user sees.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace i2v {

// The absolute form of `path` as the messages quote it.
std::string FullPath(const std::string& path);

// The whole file in one read. Throws FileError ("Cannot open file ...").
std::string ReadWholeFile(const std::string& path);

// Creates the file or empties it, then lets `produce` write it through the
// given function. Throws FileError: "Cannot create file ..." when it cannot
// be created (the file is then left as it was), "Stream write error" when a
// write fails (what was written stays).
void WriteFile(const std::string& path,
               const std::function<void(const std::function<void(std::string_view)>& write)>& produce);

// WriteFile with one piece of bytes.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace i2v
