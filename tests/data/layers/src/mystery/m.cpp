#include "woe/woe.h"
