#include "g.h"
#include "nowhere/x.h"
#include <vector>
