// The allocation commands and the engine's report routines in the test
// program's interpreter: the words each script procedure receives, however
// hostile the texts; the failure counts; and DoAllocation driving a method
// of the tests' own on the sample field, so that every step of a run, a
// cancel, a failure and lost allocation reports can be made to happen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_test_util.h"
#include "commands/commands.h"
#include "config_fixture.h"

namespace {

using alloc_test::TestMethod;

// Texts a script procedure must receive as they are, never substituted.
const char *const Hostile[] = {
    "[set ::ran 1]", "{unbalanced", "}x{", "a \"quoted\" $ran; exit", "back\\slash\\", "",
};

class AllocCommands : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // Every call of the script procedures is recorded as its words.
        Ok("unset -nocomplain ::ran ::calls ::bg ::woe ::msg ::recorded;"
           "set ::calls {}; set ::bg {}; set ::woe {}; set ::msg {};"
           "proc AllUpdate {args} { lappend ::calls [list AllUpdate {*}$args]; return 0 };"
           "proc AllUpdateBatch {args} { lappend ::calls [list AllUpdateBatch {*}$args]; return 0 };"
           "proc AllocRpt {args} { lappend ::calls [list AllocRpt {*}$args]; return {} };"
           "proc bgerror {m} { lappend ::bg $::errorInfo };"
           "proc WoeOut {text args} { lappend ::woe $text };"
           "proc MsgOut {t} { lappend ::msg $t }");
        ConfReportCountersReset();
        savedStats = ConfApp.Sel.FibreTypeStats;
        savedUse = ConfApp.Sel.UseFibreType;
    }
    void TearDown() override
    {
        ConfApp.Sel.FibreTypeStats = savedStats;
        ConfApp.Sel.UseFibreType = savedUse;
        Run("foreach p {bgerror AllUpdate AllUpdateBatch AllocRpt} { rename $p {} };"
            "proc MsgOut {t} {}; proc WoeOut {args} {}");
        ConfigFixture::TearDown();
    }
    std::string Var(const char *name)
    {
        const char *v = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);
        return v ? v : "<unset>";
    }
    // The elements of a Tcl list.
    std::vector<std::string> List(const std::string &text)
    {
        Tcl_Obj *obj = Tcl_NewStringObj(text.c_str(), -1);
        Tcl_IncrRefCount(obj);
        int n = 0;
        Tcl_Obj **elems = nullptr;
        std::vector<std::string> out;
        if (Tcl_ListObjGetElements(interp, obj, &n, &elems) == TCL_OK)
            for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(elems[i]));
        Tcl_DecrRefCount(obj);
        return out;
    }
    // The first n in-use pivots (from 1) of fibre type f.
    std::vector<int> Pivots(int f, int n)
    {
        Ok("set out {}; for {set p 1} {$p <= [NumPivots] && [llength $out] < " +
           std::to_string(n) + "} {incr p} { if {[lindex [GetFibre $::id $p] 4] == " +
           std::to_string(f) + " && [PivotInUse $::P $p]} { lappend out $p } }");
        std::vector<int> out;
        for (const std::string &p : List(Var("out"))) out.push_back(std::stoi(p));
        return out;
    }
    // A target of unallocObject (from 1) that pivot p can take by hand with
    // the check of the configuration then saying 'verdict' ("OK" or
    // "Error"); 0 when there is none.
    int Reachable(int p, const char *verdict = "OK")
    {
        const std::string pivot = std::to_string(p);
        Ok("set t 0; for {set j 1} {$j <= 440} {incr j} {"
           " if {![catch {AllocateFibre $::id $::P " + pivot + " object $j}]} {"
           "  set valid [DoCheck1 $::id]; DeallocateFibre $::id $::P " + pivot + " l i;"
           "  if {$valid eq {" + verdict + "}} { set t $j; break } } };"
           "set ::calls {}; set ::woe {}");
        return std::stoi(Var("t"));
    }
    std::pair<int, std::string> Allocate(const char *command = "DoAllocationBatch")
    {
        auto r = Run(std::string(command) + " $::id");
        Run("update");  // background errors
        return r;
    }
    std::vector<FibreStatStruct> savedStats;
    std::vector<int> savedUse;
    TestMethod method;
    // Guide targets come first in the engine's table: 12 in the sample.
    static constexpr int Guides = 12;
};

TEST_F(AllocCommands, EveryProcedureGetsItsTextsAsSingleWords)
{
    for (const char *text : Hostile) {
        SCOPED_TRACE(text);
        Ok("set ::calls {}");
        EXPECT_EQ(ReportRoutine(interp, 'P', text, 0, 0, 0, 0, 0, 0.0, 12.5), 0);
        EXPECT_EQ(ReportRoutineBatch(interp, 'A', text, 4, 1, 6, 100, 200, 1.5, 42.0), 0);
        EXPECT_EQ(ReportRoutineBatch(interp, 'D', text, 0, 0, 0, 0, 0, -0.25, 1e20), 0);
        StatusType s = 0;
        ConfAllocRpt(interp, 0, 9, 0, 3, 0, 0, 2.0, &s);
        EXPECT_EQ(s, 0);
        const std::vector<std::string> calls = List(Var("calls"));
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(List(calls[0]), (std::vector<std::string>{"AllUpdate", text, "12.500000"}));
        EXPECT_EQ(List(calls[1]), (std::vector<std::string>{"AllUpdateBatch", "A", "5", "7", "uguide",
                                                            "1.500000", text, "42.000000"}));
        EXPECT_EQ(List(calls[2]),
                  (std::vector<std::string>{"AllUpdateBatch", "D", "1", "1", "uobj", "-0.250000",
                                            text, "100000000000000000000.000000"}));
        EXPECT_EQ(List(calls[3]),
                  (std::vector<std::string>{"AllocRpt", "0", "10", "4", "uobj", "2.000000"}));
        EXPECT_EQ(Var("ran"), "<unset>");
    }
}

TEST_F(AllocCommands, ProgressAnswersCancelOnlyForOne)
{
    for (const char *answer : {"1", "0", "", "yes", "01", " 1"}) {
        Ok(std::string("proc AllUpdateBatch {args} { return {") + answer + "} }");
        EXPECT_EQ(ReportRoutineBatch(interp, 'P', "x", 0, 0, 0, 0, 0, 0, 0),
                  std::string(answer) == "1")
            << answer;
    }
}

// AllocRpt may record with AllocateFibre while a run is busy; nothing else
// may, and the permission ends with the call, however it ends.
TEST_F(AllocCommands, AllocRptRunsWithRecordingAllowedAndFailuresAreCounted)
{
    Tcl_CreateObjCommand(
        interp, "reportingProbe",
        [](ClientData, Tcl_Interp *ip, int, Tcl_Obj *const *) {
            Tcl_SetObjResult(ip, Tcl_NewIntObj(ConfApp.Modes.Reporting));
            return TCL_OK;
        },
        nullptr, nullptr);
    Ok("proc AllocRpt {args} { lappend ::calls [reportingProbe]; error {cannot record} }");
    StatusType s = 0;
    for (int i = 1; i <= 9; ++i) {
        ConfAllocRpt(interp, 1, i, 0, i, 0, 0, 0.0, &s);
        EXPECT_EQ(s, 0) << i;
    }
    EXPECT_EQ(ConfApp.Modes.Reporting, 0);
    ConfAllocRpt(interp, 1, 10, 0, 10, 0, 0, 0.0, &s);
    EXPECT_EQ(s, CONF__RPTERR);
    ConfAllocRpt(interp, 1, 11, 0, 11, 0, 0, 0.0, &s);  // a bad status: not called
    Ok("update");
    EXPECT_EQ(List(Var("calls")), std::vector<std::string>(10, "1"));
    EXPECT_EQ(ConfReportFailures(), 10);
    EXPECT_EQ(ConfLostReports(), 10);
    const std::vector<std::string> bg = List(Var("bg"));
    ASSERT_EQ(bg.size(), 10u);
    EXPECT_NE(bg[0].find("cannot record"), std::string::npos) << bg[0];
    EXPECT_NE(bg[0].find("(Error when reporting allocations/deallocations (1))"), std::string::npos)
        << bg[0];
    EXPECT_NE(bg[9].find("(Error when reporting allocations/deallocations (10))"), std::string::npos)
        << bg[9];
    StatusType flush = 0;
    WoeFlush(&flush);
    EXPECT_EQ(List(Var("woe")),
              std::vector<std::string>{"Allocation Aborted due to too many (10) errors"});
}

// A run: the use flags and sky requests reach the engine, every allocation
// the method confirms reaches AllocRpt in order (a rejected tentative one
// never does), and the result is MakeSkyvals's.
TEST_F(AllocCommands, RunReportsEachConfirmedAllocation)
{
    const std::vector<int> prog = Pivots(1, 3), guide = Pivots(0, 1), other = Pivots(2, 1);
    ASSERT_EQ(prog.size(), 3u);
    ASSERT_EQ(guide.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    for (FibreStatStruct &f : ConfApp.Sel.FibreTypeStats) f.FibreSkyCount = -1;
    ConfApp.Sel.FibreTypeStats[1].FibreSkyCount = 5;
    ConfApp.Sel.FibreTypeStats[2].FibreSkyCount = 0;
    ConfApp.Sel.UseFibreType[2] = 0;
    method.Register();
    method.progress = true;
    method.steps = {{prog[0] - 1, Guides + 4, 0.5, false, false},
                    {prog[1] - 1, Guides + 7, 1.25, true, true},
                    {prog[2] - 1, Guides + 9, 0.0, true, false},
                    {guide[0] - 1, 2, 0.75, false, false}};
    auto r = Allocate();
    EXPECT_EQ(r.first, TCL_OK);
    EXPECT_EQ(r.second, "OK");
    EXPECT_EQ(method.sky, (std::vector<std::pair<int, int>>{{1, 5}, {2, 0}}));
    EXPECT_EQ(ConfigGetMethodInfo()->PivotInfo[other[0] - 1].AllowAllocChange, 0);
    EXPECT_EQ(ConfigGetMethodInfo()->PivotInfo[prog[0] - 1].AllowAllocChange, 1);
    const auto p = [](int n) { return std::to_string(n); };
    EXPECT_EQ(List(Var("calls")),
              (std::vector<std::string>{
                  "AllUpdateBatch P 1 1 uobj 0.000000 step 0.000000",
                  "AllocRpt 1 " + p(prog[0]) + " 5 uobj 0.500000",
                  "AllUpdateBatch P 1 1 uobj 0.000000 step 25.000000",
                  "AllocRpt 1 " + p(prog[1]) + " 8 uobj 1.250000",
                  "AllUpdateBatch P 1 1 uobj 0.000000 step 50.000000",
                  "AllUpdateBatch P 1 1 uobj 0.000000 step 75.000000",
                  "AllocRpt 1 " + p(guide[0]) + " 3 uguide 0.750000"}));
    EXPECT_EQ(Var("msg"), "{Doing allocation for field 0}");
    EXPECT_EQ(Var("woe"), "");
    EXPECT_EQ(ConfApp.Modes.Busy, 0);

    // The interactive form reports progress through AllUpdate.
    Ok("set ::calls {}");
    method.steps.resize(1);
    method.steps[0].pivot = prog[2] - 1;
    EXPECT_EQ(Allocate("DoAllocation").second, "OK");
    EXPECT_EQ(List(Var("calls")),
              (std::vector<std::string>{"AllUpdate step 0.000000",
                                        "AllocRpt 1 " + p(prog[2]) + " 5 uobj 0.500000"}));
}

// AllocRpt really records: the configuration shows the allocation and its
// sky count, and the progress procedure of the same run may change nothing.
TEST_F(AllocCommands, AllocRptRecordsWhileEverythingElseIsRefused)
{
    const std::vector<int> prog = Pivots(1, 1);
    ASSERT_EQ(prog.size(), 1u);
    const int t = Reachable(prog[0]);
    ASSERT_GT(t, 0);
    Ok("proc AllocRpt {a p t l th} { AllocateFibre $::id $::P $p object $t };"
       "proc AllUpdateBatch {args} {"
       " lappend ::calls [catch {CompressUnalloc $::id} m] $m [catch {DoAllocation $::id} m] $m;"
       " return 0 }");
    method.Register();
    method.progress = true;
    method.steps = {{prog[0] - 1, Guides + t - 1, 0.5, false, false}};
    auto r = Allocate();
    EXPECT_EQ(r.second, "OK");
    EXPECT_EQ(List(Var("calls")),
              (std::vector<std::string>{
                  "1", "CompressUnalloc:Not possible while an allocation or check is running", "1",
                  "DoAllocation:Not possible while an allocation or check is running"}));
    Ok("set ok [DoCheck1 $::id]");
    EXPECT_EQ(Var("ok"), "OK") << Var("woe");
    // Recorded in the configuration: AllocateFibre a second time refuses.
    auto again = Run("AllocateFibre $::id $::P " + std::to_string(prog[0]) + " object " +
                     std::to_string(t));
    EXPECT_EQ(again.first, TCL_ERROR);
}

TEST_F(AllocCommands, CancelKeepsWhatWasReportedAndSaysOK)
{
    const std::vector<int> prog = Pivots(1, 3);
    method.Register();
    method.steps = {{prog[0] - 1, Guides + 1, 0.5, false, false},
                    {prog[1] - 1, Guides + 2, 0.5, true, true},
                    {prog[2] - 1, Guides + 3, 0.5, false, false}};
    // The first progress report is answered with a cancel.
    method.progress = true;
    Ok("proc AllUpdateBatch {args} { return 1 }");
    EXPECT_EQ(Allocate().second, "OK");
    EXPECT_EQ(Var("calls"), "");
    // Cancelled on the third: two reported, and the engine holds those two.
    Ok("proc AllUpdateBatch {type p t l th text pct} { expr {$pct > 60} }");
    EXPECT_EQ(Allocate().second, "OK");
    EXPECT_EQ(List(Var("calls")).size(), 2u);
    EXPECT_EQ(ConfigGetMethodInfo()->AllocInfo[prog[1] - 1].State, CONFIG_ALLOCATED);
    EXPECT_EQ(ConfigGetMethodInfo()->AllocInfo[prog[2] - 1].State, CONFIG_UNALLOCATED);
    EXPECT_EQ(Var("woe"), "");
}

TEST_F(AllocCommands, FailuresAreReportedUnderOneHeadingWithAnEmptyResult)
{
    std::vector<std::string> woe;
    unsigned methods = 0;
    StatusType s = 0;
    ConfigNumMethods(&methods, &s);
    if (methods == 0) {
        // No method: the engine's own failure.
        auto none = Allocate();
        EXPECT_EQ(none.first, TCL_OK);
        EXPECT_EQ(none.second, "");
        woe = List(Var("woe"));
        ASSERT_EQ(woe.size(), 1u);
        EXPECT_EQ(woe[0].substr(0, woe[0].find("&")),
                  "No allocation method is registered\nError Performing Allocation:-\n");
        EXPECT_NE(woe[0].find("&CONFIG-"), std::string::npos) << woe[0];
    }

    // A method that leaves an allocation tentative.
    const std::vector<int> prog = Pivots(1, 1);
    method.Register();
    method.steps = {{prog[0] - 1, Guides, 0.5, true, true}};
    method.leaveTentative = true;
    Ok("set ::woe {}");
    auto bad = Allocate();
    EXPECT_EQ(bad.second, "");
    woe = List(Var("woe"));
    ASSERT_EQ(woe.size(), 1u);
    EXPECT_EQ(woe[0].rfind("Programming error in the allocation method implemetation\n"
                           "Allocation completed with pivot " +
                               std::to_string(prog[0]) +
                               " Tentatively allocated\nError Performing Allocation:-\n&",
                           0),
              0u)
        << woe[0];

    // A configuration that does not exist.
    Ok("set ::woe {}");
    EXPECT_EQ(Run("DoAllocation 99999").second, "");
    EXPECT_NE(Var("woe").find("Error Performing Allocation:-"), std::string::npos);

    // Argument count.
    auto args = Run("DoAllocationBatch");
    EXPECT_EQ(args.first, TCL_ERROR);
    EXPECT_EQ(args.second, "DoAllocationBatch:wrong # args");
}

TEST_F(AllocCommands, TenFailingProgressCallsAbortTheRun)
{
    const std::vector<int> prog = Pivots(1, 12);
    method.Register();
    method.progress = true;
    for (int i = 0; i < 12; ++i) method.steps.push_back({prog[i] - 1, Guides + i, 0.0, false, false});
    Ok("proc AllUpdateBatch {args} { error {no display} }");
    auto r = Allocate();
    EXPECT_EQ(r.second, "");
    EXPECT_EQ(List(Var("bg")).size(), 10u);
    EXPECT_NE(Var("bg").find("(Error when reporting batch allocation progress (10))"),
              std::string::npos);
    EXPECT_EQ(List(Var("calls")).size(), 9u);  // the tenth progress call cancelled
    // The engine delivers the reports of a cancelled run itself.
    EXPECT_EQ(List(Var("woe")),
              (std::vector<std::string>{"Allocation Aborted due to too many (10) errors",
                                        "Error Performing Allocation:-"}));
}

// Fewer than ten failed AllocRpt calls: the run goes on, but the result
// says how many allocations the configuration may lack, and what it shows
// has been checked.
TEST_F(AllocCommands, LostAllocationReportsAreNeverSilent)
{
    const std::vector<int> prog = Pivots(1, 3);
    method.Register();
    for (int i = 0; i < 3; ++i) method.steps.push_back({prog[i] - 1, Guides + i, 0.0, false, false});
    Ok("proc AllocRpt {a p args} { if {$p == " + std::to_string(prog[1]) +
       "} { error lost }; lappend ::recorded $p }");
    auto r = Allocate();
    EXPECT_EQ(r.first, TCL_OK);
    EXPECT_EQ(r.second, "1 allocation report(s) failed: the configuration may not show every "
                        "allocation\nConfiguration check: OK");
    EXPECT_EQ(Var("recorded"), std::to_string(prog[0]) + " " + std::to_string(prog[2]));
    // The check ran after the run, with the run's progress procedure.
    EXPECT_NE(Var("calls").find("AllUpdateBatch P"), std::string::npos);
    EXPECT_EQ(List(Var("bg")).size(), 1u);
    EXPECT_EQ(List(Var("woe")),
              (std::vector<std::string>{
                  "1 allocation report(s) failed: the configuration may not show every allocation"}));

    // What the configuration shows is checked: here a fibre placed by hand
    // beforehand is at fault.
    const std::vector<int> guide = Pivots(0, 1);
    const int bad = Reachable(guide[0], "Error");
    ASSERT_GT(bad, 0);
    Ok("AllocateFibre $::id $::P " + std::to_string(guide[0]) + " object " + std::to_string(bad) +
       "; set ::woe {}");
    r = Allocate();
    EXPECT_EQ(r.second, "1 allocation report(s) failed: the configuration may not show every "
                        "allocation\nConfiguration check: Error");
    // What the run reported on its way (the hand-placed fibre's fault, met
    // when the targets were set), the lost count, then the check's faults.
    const std::vector<std::string> said = List(Var("woe"));
    ASSERT_EQ(said.size(), 3u) << Var("woe");
    EXPECT_NE(said[0].find("allocated to an incompatible target"), std::string::npos);
    EXPECT_EQ(said[1], "1 allocation report(s) failed: the configuration may not show every allocation");
    EXPECT_NE(said[2].find("allocated to an incompatible target"), std::string::npos);
    Ok("DeallocateFibre $::id $::P " + std::to_string(guide[0]) + " l i");

    // Ten: the run fails, and the count is among its reports.
    Ok("set ::woe {}; set ::bg {}; proc AllocRpt {args} { error lost }");
    method.steps.clear();
    const std::vector<int> more = Pivots(1, 12);
    for (int i = 0; i < 12; ++i) method.steps.push_back({more[i] - 1, Guides + i, 0.0, false, false});
    r = Allocate();
    EXPECT_EQ(r.second, "");
    EXPECT_EQ(List(Var("bg")).size(), 10u);
    const std::vector<std::string> woe = List(Var("woe"));
    ASSERT_EQ(woe.size(), 1u);
    EXPECT_EQ(woe[0].substr(0, woe[0].find('&')),
              "Allocation Aborted due to too many (10) errors\nError Performing Allocation:-\n");
    EXPECT_NE(woe[0].find("\n10 allocation report(s) failed: the configuration may not show every "
                          "allocation"),
              std::string::npos)
        << woe[0];
}

}  // namespace
