#include "pictures/bmp_writer.h"
