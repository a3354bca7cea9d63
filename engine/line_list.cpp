#include "engine/line_list.h"
