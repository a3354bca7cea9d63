#include "pictures/file_io.h"
