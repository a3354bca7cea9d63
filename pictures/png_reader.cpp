#include "pictures/png_reader.h"
