// Stand-ins, for the tests only, of the allocation method's shared helpers
// (random numbers, shuffle, n-th lowest) and of its sky-reassignment seam,
// with the same names and arguments, until the method's own are in the
// build.  Removed when they arrive.
#ifndef TESTS_UNIT_ALLOC_ORACLE_STANDIN_H
#define TESTS_UNIT_ALLOC_ORACLE_STANDIN_H

#include <array>
#include <vector>

#include "alloc/alloc.h"

void sdprand(long seed);
double dprand();
void ConfigMethodRandomSort(int *array, int entries);
int ConfigMethodNthLowest(const int *array, int entries, int n);
void ConfigMethodReassignToSky(CONFIG_MethodInfo *info, int fibreType, int count, int n,
                               CONFIG_ReportFunction report, void *reportArg,
                               StatusType *status);
const std::vector<std::array<int, 3>> &ConfigMethodSkyCalls();

#endif
