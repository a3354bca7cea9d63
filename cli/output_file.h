// Output files that change only when the whole run has succeeded.
#pragma once

#include <functional>
#include <string>

#include "pictures/file_io.h"

namespace i2v::cli {

// Writes a file next to its final place and moves it there on Commit, so a
// failed run leaves an existing file as it was and creates none. Through a
// link (a symbolic link; on Windows any reparse point) the final place is
// the file the link leads to, which is replaced and the link kept. Devices
// and pipes are written in place (they cannot be replaced by renaming), as
// is a link whose end the system cannot name. Errors are the FileErrors of
// WriteFile, quoting the path as given.
class PendingFile {
 public:
  explicit PendingFile(std::string path);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();  // removes a written file that was not committed

  void Write(const std::function<void(const ByteSink& write)>& produce);
  void Commit();

 private:
  std::string path_;
  std::string target_;     // where the file goes: path_, or where its links lead
  std::string temporary_;  // empty when writing in place or when committed
};

}  // namespace i2v::cli
