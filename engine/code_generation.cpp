#include "engine/code_generation.h"
