// Stand-in, for the tests only, of the allocation method's sky-reassignment
// seam, with the same name and arguments, until the method's own is in the
// build.  Removed when it arrives.
#ifndef TESTS_UNIT_ALLOC_ORACLE_STANDIN_H
#define TESTS_UNIT_ALLOC_ORACLE_STANDIN_H

#include <array>
#include <vector>

#include "alloc/alloc.h"

void ConfigMethodReassignToSky(CONFIG_MethodInfo *info, int fibreType, int count, int n,
                               CONFIG_ReportFunction report, void *reportArg,
                               StatusType *status);
const std::vector<std::array<int, 3>> &ConfigMethodSkyCalls();

#endif
