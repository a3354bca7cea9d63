#include "pictures/ico_reader.h"
