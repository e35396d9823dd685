#include "gantry/g.h"
