// Output files that change only when the whole run has succeeded.
#pragma once

#include <functional>
#include <string>

#include "pictures/file_io.h"

namespace i2v::cli {

// Writes a file next to its final place and moves it there on Commit, so a
// failed run leaves an existing file as it was and creates none. Devices,
// pipes and symbolic links are written in place (they cannot be replaced by
// renaming). Errors are the FileErrors of WriteFile, quoting the final path.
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
  std::string temporary_;  // empty when writing in place or when committed
};

}  // namespace i2v::cli
