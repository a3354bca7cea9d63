#include "cli/standard_input.h"

#include <algorithm>
#include <cstdint>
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

[[noreturn]] void ThrowCannotRead(SystemErrorCode error) {
  throw FileError("Cannot read standard input. " + SystemErrorText(error));
}

}  // namespace

FileBytes ReadStandardInput() {
  SystemFile input = SystemFile::StandardInput();
  SystemErrorCode error = 0;
  SystemFile::Kind kind = SystemFile::Kind::Other;
  std::uint64_t remaining = 0;
  // A stream the system cannot describe (Wine's for a file the shell
  // redirected) may still read: it is read to its end, as a pipe is, and a
  // stream that cannot be read fails at the first read. A process started
  // without one has nothing to read.
  if (!input.Describe(kind, remaining, error)) {
    if (!input.IsOpen()) ThrowCannotRead(error);
    kind = SystemFile::Kind::Other;
    remaining = 0;
    error = 0;
  }
  // "< folder" is refused by most shells, but a started process may still
  // be handed one; say so at once rather than at the first read.
  if (kind == SystemFile::Kind::Folder) ThrowCannotRead(FolderErrorCode());

  // A redirected file tells its size, so one buffer of the right size takes
  // it; anything else starts small and doubles.
  if (remaining >= SIZE_MAX) throw OutOfMemoryError();
  const std::size_t expected = static_cast<std::size_t>(remaining);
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
    const std::ptrdiff_t got = input.Read(buffer.data() + filled, buffer.size() - filled, error);
    if (got < 0) ThrowCannotRead(error);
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
