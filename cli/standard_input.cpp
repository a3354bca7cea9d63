#include "cli/standard_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/errors.h"
#include "engine/memory.h"
#include "pictures/errors.h"
#include "pictures/formats.h"

namespace i2v::cli {

namespace {

constexpr char kNoKnownSignature[] =
    "Standard input holds no picture this program knows by its first bytes (PNG, BMP, ICO, "
    "JPEG, GIF, WebP, EMF or placeable WMF); --format names its reader";

[[noreturn]] void ThrowCannotRead(int error) {
  throw FileError("Cannot read standard input. " + SystemErrorText(error));
}

}  // namespace

FileBytes ReadStandardInput() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0) ThrowCannotRead(errno);
  // "< folder" is refused by most shells, but a started process may still
  // be handed one; say so at once rather than at the first read.
  if (S_ISDIR(status.st_mode)) ThrowCannotRead(EISDIR);

  // A redirected file tells its size, so one buffer of the right size takes
  // it; anything else starts small and doubles.
  std::size_t expected = 0;
  if (S_ISREG(status.st_mode)) {
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at >= 0 && status.st_size > at) expected = static_cast<std::size_t>(status.st_size - at);
  }
  CheckAllocation(expected);
  LargeBuffer buffer(expected == 0 ? 65536 : expected + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) {
      // The last step stops at the budget, so a picture that fits is not
      // refused for the doubling's sake.
      if (buffer.size() >= MemoryBudget()) throw OutOfMemoryError();
      buffer.Resize(std::min(buffer.size() * 2, MemoryBudget()));
    }
    const ssize_t got = ::read(STDIN_FILENO, buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowCannotRead(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return FileBytes(std::move(buffer), filled);
}

PictureKind StandardInputKind(std::optional<PictureKind> named, std::string_view bytes) {
  if (named) return *named;
  const PictureFormat* format = FormatBySignature(bytes);
  if (format == nullptr) throw PictureError(kNoKnownSignature);
  return format->kind;
}

}  // namespace i2v::cli
