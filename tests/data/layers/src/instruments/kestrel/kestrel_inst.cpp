#include "commands/commands.h"
#include "gantry/g.h"
