#include "pictures/file_io.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/errors.h"
#include "engine/memory.h"
#include "pictures/errors.h"
#include "pictures/message_text.h"
#include "pictures/messages.h"
#include "pictures/system_file.h"

namespace i2v {

namespace {

[[noreturn]] void ThrowCannotOpen(const std::string& path, SystemErrorCode error) {
  throw FileError(MessageText(messages::kCannotOpenFile, FullPath(path).c_str(),
                              SystemErrorText(error).c_str()));
}

void WriteAll(SystemFile& file, std::string_view bytes) {
  SystemErrorCode error = 0;
  if (!file.WriteAll(bytes, error)) throw FileError(messages::kStreamWriteError);
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
  if (error) return path;
  return Utf8FromPath(absolute.lexically_normal());
}

std::string SystemErrorText(SystemErrorCode error) {
  return TrimErrorText(SystemErrorDescription(error));
}

std::string TrimErrorText(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

FileBytes ReadFileBytes(const std::string& path) {
  SystemErrorCode error = 0;
  SystemFile file = SystemFile::OpenForReading(path, error);
  if (!file.IsOpen()) ThrowCannotOpen(path, error);
  SystemFile::Kind kind;
  std::uint64_t size = 0;
  if (!file.Describe(kind, size, error)) ThrowCannotOpen(path, error);
  // A folder opens for reading on Linux; it is no file to read, and saying
  // so when it is opened is clearer than failing on the first read.
  if (kind == SystemFile::Kind::Folder) ThrowCannotOpen(path, FolderErrorCode());

  // A regular file tells its size, and one more byte of room lets the read
  // that finds its end return at once. Pipes and devices tell no size and
  // are read until they end, the buffer growing as they go.
  if (size >= SIZE_MAX) throw OutOfMemoryError();
  const std::size_t expected = static_cast<std::size_t>(size);
  CheckAllocation(expected);
  LargeBuffer buffer(expected == 0 ? 65536 : expected + 1);
  // One thread reads it all: a second one reading half of a large file saves
  // well under 1 % of a whole run (bench/app/run_split times both).
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) buffer.Resize(buffer.size() * 2);
    const std::ptrdiff_t got = file.Read(buffer.data() + filled, buffer.size() - filled, error);
    if (got < 0) throw FileError(messages::kStreamReadError);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return FileBytes(std::move(buffer), filled);
}

std::string ReadWholeFile(const std::string& path) {
  return std::string(ReadFileBytes(path).View());
}

void WriteToFile(SystemFile& file, const std::function<void(const ByteSink& write)>& produce) {
  // Small pieces (template lines, BMP rows) are gathered so the system sees
  // few large writes; a piece larger than the buffer goes straight through.
  constexpr std::size_t kGather = std::size_t{256} * 1024;
  std::string pending;
  pending.reserve(kGather);
  produce([&](std::string_view piece) {
    if (pending.size() + piece.size() <= kGather) {
      pending.append(piece);
      return;
    }
    WriteAll(file, pending);
    pending.clear();
    if (piece.size() >= kGather) {
      WriteAll(file, piece);
    } else {
      pending.append(piece);
    }
  });
  WriteAll(file, pending);
}

void WriteFile(
    const std::string& path,
    const std::function<void(const std::function<void(std::string_view)>& write)>& produce) {
  SystemErrorCode error = 0;
  SystemFile file = SystemFile::CreateForWriting(path, error);
  if (!file.IsOpen()) {
    throw FileError(MessageText(messages::kCannotCreateFile, FullPath(path).c_str(),
                                SystemErrorText(error).c_str()));
  }
  WriteToFile(file, produce);
  if (!file.Close(error)) throw FileError(messages::kStreamWriteError);
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  WriteFile(path, [bytes](const ByteSink& write) { write(bytes); });
}

}  // namespace i2v
