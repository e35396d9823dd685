// The command registry: the guard around every command, the refusal of a
// name registered twice, and the registered commands against the program's
// command table.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <tcl.h>

#include "cask/cask_tools.h"
#include "commands/commands.h"

namespace {

// A fresh interpreter with Tcl's own commands only (no Tk).
struct Interp {
    Interp()
    {
        interp = Tcl_CreateInterp();
        Tcl_Init(interp);
    }
    ~Interp() { Tcl_DeleteInterp(interp); }
    int eval(const char *script) { return Tcl_Eval(interp, script); }
    std::string result() const { return Tcl_GetStringResult(interp); }
    std::set<std::string> commands()
    {
        std::set<std::string> names;
        if (eval("info commands") != TCL_OK) return names;
        Tcl_Obj *list = Tcl_GetObjResult(interp);
        int n = 0;
        Tcl_ListObjLength(interp, list, &n);
        for (int i = 0; i < n; ++i) {
            Tcl_Obj *item = nullptr;
            Tcl_ListObjIndex(interp, list, i, &item);
            names.insert(Tcl_GetString(item));
        }
        return names;
    }
    Tcl_Interp *interp;
};

int ThrowsBadAlloc(ClientData, Tcl_Interp *, int, const char *[]) { throw std::bad_alloc(); }
int ThrowsRuntime(ClientData, Tcl_Interp *, int, const char *[])
{
    throw std::runtime_error("table index out of range");
}
int ThrowsInt(ClientData, Tcl_Interp *, int, const char *[]) { throw 7; }
// Echoes its client data and argument count.
int Echo(ClientData cd, Tcl_Interp *interp, int argc, const char *[])
{
    std::string text = std::string(static_cast<const char *>(cd)) + " " + std::to_string(argc);
    Tcl_SetResult(interp, const_cast<char *>(text.c_str()), TCL_VOLATILE);
    return TCL_OK;
}

char EchoData[] = "echo-data";

const ConfCommandDef GuardedTable[] = {
    {"TestBadAlloc", ThrowsBadAlloc, nullptr},
    {"TestRuntime", ThrowsRuntime, nullptr},
    {"TestInt", ThrowsInt, nullptr},
    {"TestEcho", Echo, EchoData},
};

TEST(Registry, GuardTurnsExceptionsIntoErrorResults)
{
    Interp t;
    ASSERT_EQ(ConfCreateCommands(t.interp, GuardedTable, 4), TCL_OK);
    struct {
        const char *script;
        int code;
        const char *result;
    } cases[] = {
        {"TestBadAlloc a b", TCL_ERROR, "TestBadAlloc:Out of memory"},
        {"TestRuntime", TCL_ERROR, "TestRuntime:Internal error: table index out of range"},
        {"TestInt", TCL_ERROR, "TestInt:Internal error"},
        // A command that does not throw sees its own client data and words.
        {"TestEcho x y", TCL_OK, "echo-data 3"},
        // The script goes on after a caught exception.
        {"catch TestBadAlloc msg; set msg", TCL_OK, "TestBadAlloc:Out of memory"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(t.eval(c.script), c.code) << c.script;
        EXPECT_EQ(t.result(), c.result) << c.script;
    }
}

const ConfCommandDef TwiceTable[] = {
    {"TestOnce", Echo, EchoData},
    {"TestTwice", Echo, EchoData},
    {"TestTwice", ThrowsInt, nullptr},
    {"TestAfter", Echo, EchoData},
};
const ConfCommandDef LeakClash[] = {{"LeakPrep", ThrowsInt, nullptr}};

TEST(Registry, RefusesANameRegisteredTwice)
{
    Interp t;
    EXPECT_EQ(ConfCreateCommands(t.interp, TwiceTable, 4), TCL_ERROR);
    EXPECT_EQ(t.result(), "ConfAddCommands:Command \"TestTwice\" is registered twice");
    // The first registration stands; nothing after the clash is created.
    EXPECT_EQ(t.eval("TestTwice"), TCL_OK);
    EXPECT_EQ(t.result(), "echo-data 1");
    EXPECT_EQ(t.eval("info commands TestAfter"), TCL_OK);
    EXPECT_EQ(t.result(), "");

    // A command of the Cask level is not taken over either.
    Interp u;
    ASSERT_EQ(CaskAddCommands(u.interp), TCL_OK);
    EXPECT_EQ(ConfCreateCommands(u.interp, LeakClash, 1), TCL_ERROR);
    EXPECT_EQ(u.eval("LeakPrep"), TCL_OK) << u.result();
}

// The program's command table, by subject.  'complete' marks the groups
// whose commands have all been built: each of them must be registered.
// Of the other groups a command may still be missing, but any command
// registered must be one of the table.
struct CommandGroup {
    const char *subject;
    bool complete;
    std::vector<const char *> names;
};
const CommandGroup CommandTable[] = {
    {"start-up and utilities", true,
     {"TranslateName", "ExeDir", "WoeFlush", "ConfigVerNum", "ConfigSystemVer", "ConfigVerDate",
      "UseGrey", "SetGrey", "ExpertAllowed", "LeakPrep", "LeakCheck", "InvokeDebugger"}},
    {"instrument selection", true,
     {"Initialise", "Instruments", "Instrument", "Telescope", "NumPivots", "NumFields",
      "FibreTypes", "TargetDescr", "TargetCriteria", "FibreCombos", "FibreComboMode",
      "FibreComboTypes", "PivotsId", "SetImportOnlyMode", "WavelengthCombos",
      "SetObsWavelength", "SetWavelengthCombo", "SetFibreCombo", "AddInstrumentData"}},
    {"observation parameters and coordinates", true,
     {"PlateXtoDispX", "PlateYtoDispY", "DispXtoPlateX", "DispYtoPlateY", "PlateXYtoRaDec",
      "RaDecToPlateXY", "MeanToAppRaDec", "SetUT", "SetUTMeridian", "NextDay", "GetPlate",
      "SetPlate", "GetWavelength", "SetWavelength", "GetRefPars", "SetRefPars", "GetTelPars",
      "SetTelPars", "ConvertXy", "ParamsChanged", "Ra2string", "Dec2string", "Mjd2date",
      "Mjd2time", "RaDec2Ha", "RaDec2Zd", "Mimic"}},
    {"field files", true,
     {"ConvertAscii", "CountAsciiObjects", "ClassifyFile", "CheckCask", "FixHistoricalCASK",
      "SetImportFile", "CaskFileName", "NewCaskFileName", "AsciiFileName", "ImportFileName",
      "DSSFileName", "ListFileName"}},
    {"configuration access", true,
     {"GetFibre", "SetFibre", "SetButtonAngle", "GetObjectData", "GetAllocEntries", "GetObject",
      "GetButton", "GetType", "ReallyExists", "UnallocatedType", "TypeIsSky", "TypeIsGuide",
      "TypeIsTelGuide"}},
    {"manual allocation", false,
     {"MakeAllocated", "AddIndex", "MarkFibreType", "CheckTargetCriteria", "AllocateFibre",
      "PivotInUse", "DeallocateFibre", "CompressUnalloc", "AllocToUnalloc", "AllocAddToUnalloc",
      "FixBreakages"}},
    {"fibre statistics", false, {"UpdateFibreStats", "GetFibreStats", "SetSkyCounts"}},
    {"sky positions", false,
     {"AddSkyPosition", "SetCBSPairs", "SetSkyGrid", "RemoveSky", "MakeSkyvals"}},
    {"allocation", true,
     {"StartUpdate", "DoAllocation", "DoAllocationBatch", "DoCheck", "DoCheck1",
      "ParameterDetails", "NumberParameters", "SetParameter", "GetParameter"}},
    {"guide probe and integral field", true,
     {"CondorGuider", "CondorDrawGuider", "CondorDrawGuiderOutline", "CondorGuideShaddow",
      "SetLanternData", "GetLanternData"}},
    {"parameter files and listings", true,
     {"WritePAF", "PAFFileName", "ReadPAF", "MakeListing", "SkycatListing", "MakeDSSListing"}},
};

TEST(Registry, RegisteredCommandsMatchTheCommandTable)
{
    std::set<std::string> table;
    size_t total = 0;
    for (const CommandGroup &g : CommandTable)
        for (const char *n : g.names) {
            table.insert(n);
            ++total;
        }
    ASSERT_EQ(total, 123u);
    ASSERT_EQ(table.size(), 123u) << "a name appears twice in the table";

    Interp bare;
    const std::set<std::string> own = bare.commands();

    Interp app;
    const short batch = ConfApp.Modes.batchMode;
    ConfApp.Modes.batchMode = 1;  // no Tk, no display
    const int code = ConfAddCommands(app.interp);
    ConfApp.Modes.batchMode = batch;
    // A name registered twice would have made this fail.
    ASSERT_EQ(code, TCL_OK) << app.result();

    std::set<std::string> registered;
    for (const std::string &n : app.commands())
        if (!own.count(n)) registered.insert(n);
    for (const std::string &n : registered) {
        EXPECT_TRUE(table.count(n)) << "unknown command " << n;
    }
    for (const CommandGroup &g : CommandTable) {
        if (!g.complete) continue;
        for (const char *n : g.names) {
            EXPECT_TRUE(registered.count(n)) << g.subject << ": " << n << " missing";
        }
    }

    // The Cask commands sit in their own namespace, exported.
    EXPECT_EQ(app.eval("namespace eval cask {namespace export}"), TCL_OK);
    EXPECT_EQ(app.result(), "*");
    EXPECT_EQ(app.eval("llength [info commands ::cask::*]"), TCL_OK);
    EXPECT_EQ(app.result(), "38");
}

}  // namespace
