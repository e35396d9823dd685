// The reference implementation of the default allocation method's one-at-a-
// time and iterative selections, for the tests: the same set-up and passes
// built the plainest way, so that the production method can be judged by
// identical results on many seeded fields.
//
// The path matrix is a dense pivots x targets table; every sweep looks at
// every path; nothing is cached or indexed.  It covers the set-up for a run
// (path matrix, crowding, sky keep-back, broken fibres, button angles,
// existing allocations) and the run for the target selections "by most
// crowded" (0), "by furthest" (1), "by hardest" (2), "by straightest" (3),
// "iterative target allocation" (4: cone passes, swap chains and the
// collision test of each proposed fibre against the plate),
// "auto-reallocate" (5: release of broken, illegal and colliding fibres of
// an existing configuration and re-allocation of their targets) and "only
// allocate sky" (6), with every fibre uncrossing choice, tentative
// deallocation 0, 1 or 2, fibres left for sky, the sky separation and
// reassignment calls, and the final validity check.  No import.
//
// It registers as an ordinary method ("Dense oracle"); its parameters are a
// plain structure the tests set, not the text interface.
#ifndef TESTS_UNIT_ALLOC_ORACLE_H
#define TESTS_UNIT_ALLOC_ORACLE_H

#include <array>
#include <vector>

#include "alloc/alloc.h"

namespace alloc_oracle {

// The parameters of the next run.  Reset to these defaults when the method
// registers (GlobalInit); MaxSky then becomes the instrument's pivot count.
struct Params {
    int S = 0;             // target selection: 0 to 6
    int D = 0;             // tentative deallocation: 0, 1 or 2
    int U = 0;             // uncrossing: 0 never, 1 after each priority pass, 2 when
                           // completed, 3 uncross only, 4 uncross first then allocate
    std::vector<int> Locked;  // pivots locked as by an import (kept out of exchanges and chains)
    int Swap = 1;          // fibre swapping: 0 never, 1 at the end of the iterative passes
    int FibresForSky = 0;  // fibres to leave unallocated for sky
    int BonusPrio = 4;
    int MinSky = 1;        // lowest and highest fibre numbers for sky (from 1)
    int MaxSky = 0;
};
Params &Parameters();

// The method's details, for ConfigRegisterMethod.
const CONFIG_MethodDetails &Method();

// The state after the last run (set-up included): the path code 0..13 of
// (pivot, target) and its colliding pivot (when not null), or -1 without a
// run or for indices out of range; the pivot of a target, -1 for none.
int PathCode(int pivot, int target, int *collidingPivot);
int TargetPivot(int target);
// The (fibre type, count, n) of every sky reassignment call of the last run
// (each is also made to the method's own reassignment routine).
const std::vector<std::array<int, 3>> &SkyCalls();

}  // namespace alloc_oracle

#endif
