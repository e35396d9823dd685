#include "astro/a.h"
