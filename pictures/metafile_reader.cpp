#include "pictures/metafile_reader.h"
