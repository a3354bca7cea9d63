// Metafile drawing for the batch converter, from the player module that is
// loaded on first use (see the player's module entry).
#pragma once

#include <string>
#include <vector>

#include "cli/jobs.h"

namespace i2v::cli {

// Gives every job the module's drawer for its metafiles. When any job reads
// a metafile, the module is loaded and text drawing set up now, on this
// thread; otherwise nothing is loaded unless a picture turns out to need it.
void UseMetafileModule(std::vector<PictureJob>& jobs);

}  // namespace i2v::cli
