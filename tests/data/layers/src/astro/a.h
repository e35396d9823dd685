#include "gantry/g.h"
#include "woe/woe.h"
