#include "engine/palette.h"
