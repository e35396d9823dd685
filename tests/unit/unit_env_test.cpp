// What every unit test may rely on, as the program sets it up in main: the
// message facilities registered and the Tcl library initialised (its
// standard channels are used by routines that write notices).
#include <gtest/gtest.h>

#include <tcl.h>

#include "woe/woe.h"

namespace {

struct ProgramEnvironment : ::testing::Environment {
    void SetUp() override
    {
        MessRegisterSystemFacilities();
        Tcl_FindExecutable(nullptr);
    }
};

const auto *const env = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace
