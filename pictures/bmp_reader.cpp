#include "pictures/bmp_reader.h"
