#include "cli/output_file.h"

#include <optional>
#include <random>

#include "cli/file_system.h"
#include "pictures/errors.h"
#include "pictures/message_text.h"
#include "pictures/messages.h"

namespace i2v::cli {

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path, SystemErrorCode error) {
  const std::string full = FullPath(path);
  const std::string reason = SystemErrorText(error);
  throw FileError(MessageText(messages::kCannotCreateFile, full.c_str(), reason.c_str()));
}

// A name no other file in the folder is likely to have; creating it fails
// rather than reuse one that exists.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[pick(random)];
  return folder + "." + name + ".i2v-" + suffix;
}

}  // namespace

PendingFile::PendingFile(std::string path) : path_(std::move(path)) {}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) RemoveFile(temporary_);
}

void PendingFile::Write(const std::function<void(const ByteSink& write)>& produce) {
  PathKind kind = KindOfPath(path_);
  target_ = path_;
  if (kind == PathKind::Link) {
    const std::optional<LinkEnd> end = FollowLinks(path_);
    if (!end) {
      WriteFile(path_, produce);
      return;
    }
    target_ = end->path;
    kind = end->kind;
  }
  if (kind == PathKind::Folder) ThrowCannotCreate(path_, FolderErrorCode());
  if (kind == PathKind::Other) {
    WriteFile(path_, produce);
    return;
  }
  const bool exists = kind == PathKind::Regular;

  // The new file is made in the same folder, so that moving it over the old
  // one is a single step of that folder.
  const std::filesystem::path final = PathFromUtf8(target_);
  const std::string folder = final.has_parent_path()
                                 ? Utf8FromPath(final.parent_path() / std::filesystem::path())
                                 : std::string();
  const std::string name = Utf8FromPath(final.filename());
  std::string temporary;
  SystemFile file;
  SystemErrorCode error = 0;
  for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
    temporary = TemporaryName(folder, name);
    error = 0;
    file = SystemFile::CreateNew(temporary, error);
    if (!file.IsOpen() && KindOfPath(temporary) == PathKind::Missing) break;  // not a name clash
  }
  if (!file.IsOpen()) {
    // A folder that takes no new file may still hold a writable old one.
    if (exists && MayWrite(target_)) {
      WriteFile(path_, produce);
      return;
    }
    ThrowCannotCreate(path_, error);
  }
  temporary_ = temporary;
  // An old file keeps its permissions; a new one gets what creating it would.
  if (exists) CopyPermissions(target_, temporary_);
  WriteToFile(file, produce);
  if (!file.Close(error)) throw FileError(messages::kStreamWriteError);
}

void PendingFile::Commit() {
  if (temporary_.empty()) return;
  if (const SystemErrorCode error = MoveIntoPlace(temporary_, target_); error != 0) {
    ThrowCannotCreate(path_, error);
  }
  temporary_.clear();
}

}  // namespace i2v::cli
