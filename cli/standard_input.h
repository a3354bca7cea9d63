// A picture handed over on standard input ("-" on the command line).
#pragma once

#include "pictures/file_io.h"
#include "pictures/picture.h"

namespace i2v::cli {

// Every byte of standard input up to its end: a pipe or a terminal is read
// until it closes, the buffer growing as it goes; a redirected file is read
// from where its offset stands. Throws FileError ("Cannot read standard
// input. <reason>") and OutOfMemoryError.
FileBytes ReadStandardInput();

// ReadStandardInput decoded by the reader of `kind`; the bytes are let go
// before it returns. Throws as ReadStandardInput and ReadPicture do.
Picture ReadStandardInputPicture(PictureKind kind, const PictureLimits& limits);

}  // namespace i2v::cli
