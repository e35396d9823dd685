// A fixture for the commands that change a configuration: the sample field
// converted, allocated and cross-referenced in the test program's
// interpreter, and a check that a change is all or nothing under Cask
// failures injected at every allocation it makes.
#ifndef TESTS_UNIT_CONFIG_FIXTURE_H
#define TESTS_UNIT_CONFIG_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "cask/cask_internal.h"
#include "commands/commands.h"
#include "program_test_util.h"

// The export form of a structure.
inline std::vector<char> Bytes(CaskIdType id)
{
    StatusType status = 0;
    uint64_t size = 0;
    CaskSize(id, &size, &status);
    std::vector<char> out(size);
    CaskExport(id, size, out.data(), &status);
    EXPECT_EQ(status, 0);
    return out;
}

inline std::string Stats()
{
    std::string out;
    for (const FibreStatStruct &s : ConfApp.Sel.FibreTypeStats)
        out += std::string(s.Name) + " " + std::to_string(s.Fibres) + " " +
               std::to_string(s.AllocToSky) + " " + std::to_string(s.AllocToGuide) + " " +
               std::to_string(s.AllocToObject) + " " + std::to_string(s.Unallocated) + " " +
               std::to_string(s.Targets) + " " + std::to_string(s.Skies) + " " +
               std::to_string(s.NotInUse) + ";";
    return out;
}

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = TestProgram();
        Ok("Initialise Kestrel 0 800 600");
        const std::string field = std::string(TEST_DATA_DIR) + "/../../data/fields/kestrel_sample.fld";
        Ok("set id [ConvertAscii {" + field + "} frac]; SetUTMeridian $id; ConvertXy $id;"
           "set P [PivotsId]; MakeAllocated $id $P; AddIndex $id; UpdateFibreStats $id;"
           "proc pivotOfType {f} { for {set p 1} {$p <= [NumPivots]} {incr p} {"
           "  if {[lindex [GetFibre $::id $p] 4] == $f && [PivotInUse $::P $p]} { return $p } } }");
        top = static_cast<CaskIdType>(std::stol(Tcl_GetVar(interp, "id", 0)));
    }
    void TearDown() override
    {
        Cask__FailAllocAfter(0);
        Run("cask::CaskDelete $id; cask::CaskFreeId $id");
        StatusType s = 0;
        WoeStop(&s);
    }
    std::pair<int, std::string> Run(const std::string &script)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = Tcl_Eval(interp, script.c_str());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return {code, Tcl_GetStringResult(interp)};
    }
    void Ok(const std::string &script)
    {
        auto r = Run(script);
        ASSERT_EQ(r.first, TCL_OK) << script << ": " << r.second;
    }
    // Runs 'script' with the n-th Cask allocation failing, n = 1, 2, ...,
    // until it succeeds; every failure must leave everything unchanged.
    // Returns the number of failures seen.
    int FailEachStep(const std::string &script, bool sticky)
    {
        int failures = 0;
        for (long n = 1; n < 2000; ++n) {
            const std::vector<char> before = Bytes(top);
            const std::string stats = Stats();
            Cask__FailAllocAfter(n, sticky);
            auto r = Run(script);
            Cask__FailAllocAfter(0);
            if (r.first == TCL_OK) return failures;
            ++failures;
            EXPECT_TRUE(before == Bytes(top)) << script << " failing at allocation " << n
                                              << " changed the structure: " << r.second;
            EXPECT_EQ(stats, Stats()) << script << " failing at allocation " << n;
        }
        ADD_FAILURE() << script << " never succeeded";
        return failures;
    }
    Tcl_Interp *interp = nullptr;
    CaskIdType top = 0;
};

#endif
