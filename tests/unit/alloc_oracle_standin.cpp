// Stand-in of the method's sky-reassignment seam (see alloc_oracle_standin.h).
#include "alloc_oracle_standin.h"

namespace {
// Arguments of each call, in call order, as fibre type, count and n.
std::vector<std::array<int, 3>> SkyCalls;
}  // namespace

// Once status is set the call records nothing.
void ConfigMethodReassignToSky(CONFIG_MethodInfo *, int fibreType, int count, int n,
                               CONFIG_ReportFunction, void *, StatusType *status)
{
    if (*status) return;
    SkyCalls.push_back({fibreType, count, n});
}

// Tests read the recorded calls here.
const std::vector<std::array<int, 3>> &ConfigMethodSkyCalls() { return SkyCalls; }
