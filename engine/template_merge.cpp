#include "engine/template_merge.h"
