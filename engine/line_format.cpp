#include "engine/line_format.h"
