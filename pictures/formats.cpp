#include "pictures/formats.h"
