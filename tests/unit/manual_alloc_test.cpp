// Allocation by hand is all or nothing: a Cask failure injected at every
// allocation the command makes, one after another, must leave the
// configuration (every byte of its export form) and the fibre statistics
// exactly as they were, until the command goes through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "cask/cask_internal.h"
#include "commands/commands.h"
#include "config_fixture.h"

namespace {

class ManualAlloc : public ConfigFixture {};

// A sky target on a Spect 2 pivot creates the per-type counter allocSky3;
// a failure after it was made must take it away again.
TEST_F(ManualAlloc, AllocationOfASkyTargetIsAllOrNothing)
{
    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "sticky" : "single");
        Ok("set p [pivotOfType 2]");
        EXPECT_GT(FailEachStep("AllocateFibre $id $P $p object 1", sticky), 0);
        Ok("DeallocateFibre $id $P $p l i");
        Ok("cask::CaskDelete [cask::CaskFindByPath $id fieldData.allocSky3]");
    }
}

// In a compressed structure the deallocated target is appended: the list
// grows, and a failure must shrink it back.
TEST_F(ManualAlloc, DeallocationThatAppendsIsAllOrNothing)
{
    // A copy holds its lists in buffers of their exact size, so that
    // growing one must allocate.
    Ok("set p [pivotOfType 1]; AllocateFibre $id $P $p object 9; CompressUnalloc $id;"
       "set old $id; set id [cask::CaskCopy $old]; cask::CaskDelete $old; cask::CaskFreeId $old");
    top = static_cast<CaskIdType>(std::stol(Tcl_GetVar(interp, "id", 0)));
    EXPECT_GT(FailEachStep("DeallocateFibre $id $P $p l i", false), 0);
    Ok("set n [llength [cask::CaskGet [cask::CaskFindByPath $id unallocObject.ra]]]");
    EXPECT_STREQ(Tcl_GetVar(interp, "n", 0), "440");
}

// AddIndex of a compressed structure makes three items and appends the
// allocated targets.
TEST_F(ManualAlloc, AddIndexIsAllOrNothing)
{
    Ok("AllocateFibre $id $P [pivotOfType 0] guide 2;"
       "AllocateFibre $id $P [pivotOfType 1] object 30; CompressUnalloc $id");
    EXPECT_GT(FailEachStep("AddIndex $id", false), 0);
    Ok("set g [llength [cask::CaskGet [cask::CaskFindByPath $id unallocGuide.ra]]]");
    EXPECT_STREQ(Tcl_GetVar(interp, "g", 0), "12");
}

// Names are the stored texts up to their first zero byte: what lies after
// it does not make two names differ.
TEST_F(ManualAlloc, NamesEndAtTheirFirstZeroByte)
{
    Ok("set c [cask::CaskCopy $id]; cask::CaskDelete [cask::CaskFindByPath $c objects.index];"
       "foreach l {unallocObject unallocGuide} {"
       "  cask::CaskDelete [cask::CaskFindByPath $c $l.allocated] }");
    const CaskIdType copy = static_cast<CaskIdType>(std::stol(Tcl_GetVar(interp, "c", 0)));
    StatusType status = 0;
    CaskIdType names = 0;
    CaskFind(copy, "unallocObject", &names, &status);
    CaskIdType item = 0;
    CaskFind(names, "name", &item, &status);
    void *data = nullptr;
    uint64_t length = 0;
    CaskPointer(item, &data, &length, &status);
    ASSERT_EQ(status, 0);
    char *text = static_cast<char *>(data);
    // Element 1 becomes element 0's name followed by a zero byte and more.
    memset(text + 80, 0, 80);
    memcpy(text + 80, text, strnlen(text, 79));
    memcpy(text + 80 + 60, "trailing", 8);
    CaskFreeId(item, &status);
    CaskFreeId(names, &status);
    auto r = Run("AddIndex $c");
    EXPECT_EQ(r.first, TCL_ERROR);
    EXPECT_NE(r.second.find("DUPLICATES"), std::string::npos) << r.second;
    // Made different before the zero byte, the names are unique.
    text[80] = '#';
    Ok("AddIndex $c; cask::CaskDelete $c; cask::CaskFreeId $c");
}

// The engine's report call-back may record allocations while the engine
// runs; everything else that changes a configuration is refused then.
TEST_F(ManualAlloc, BusyRefusesUnlessTheEngineIsReporting)
{
    Ok("set p [pivotOfType 1]");
    ConfApp.Modes.Busy = 1;
    auto refused = Run("AllocateFibre $id $P $p object 3");
    auto compress = Run("CompressUnalloc $id");
    ConfApp.Modes.Reporting = 1;
    auto recorded = Run("AllocateFibre $id $P $p object 3");
    ConfApp.Modes.Reporting = 0;
    ConfApp.Modes.Busy = 0;
    EXPECT_EQ(refused.first, TCL_ERROR);
    EXPECT_EQ(refused.second, "AllocateFibre:Not possible while an allocation or check is running");
    EXPECT_EQ(compress.first, TCL_ERROR);
    EXPECT_EQ(recorded.first, TCL_OK) << recorded.second;
}

}  // namespace
