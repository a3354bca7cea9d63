// A picture handed over on standard input ("-" on the command line).
#pragma once

#include <optional>
#include <string_view>

#include "pictures/file_io.h"
#include "pictures/picture.h"

namespace i2v::cli {

// Every byte of standard input up to its end: a pipe or a terminal is read
// until it closes, the buffer growing as it goes; a redirected file is read
// from where its offset stands. Throws FileError ("Cannot read standard
// input. <reason>") and OutOfMemoryError.
FileBytes ReadStandardInput();

// The reader for the bytes of standard input: the one --format named, else
// the one whose signature the bytes start with. Throws PictureError when
// none was named and no signature fits.
PictureKind StandardInputKind(std::optional<PictureKind> named, std::string_view bytes);

}  // namespace i2v::cli
