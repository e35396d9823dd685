// The application state through the real commands: Initialise switching a
// whole selection (engine state included) at once, the instrument's own
// limits surviving repeated selections, the engine's settings, the busy
// refusal and the observation context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "alloc/alloc.h"
#include "commands/commands.h"
#include "program_test_util.h"

namespace {

class Selection : public ::testing::Test {
protected:
    void SetUp() override { interp = TestProgram(); }
    void TearDown() override
    {
        ConfApp.Modes.Busy = 0;
        StatusType s = 0;
        WoeStop(&s);
    }
    // Runs a script; returns {code, result}.
    std::pair<int, std::string> Run(const std::string &script)
    {
        testing::internal::CaptureStdout();
        int code = Tcl_Eval(interp, script.c_str());
        testing::internal::GetCapturedStdout();
        return {code, Tcl_GetStringResult(interp)};
    }
    void Ok(const std::string &script)
    {
        auto r = Run(script);
        ASSERT_EQ(r.first, TCL_OK) << script << ": " << r.second;
    }
    Tcl_Interp *interp = nullptr;
};

// The engine's working limits are taken from the positioner's each time;
// the positioner's stay as they are in the instrument object, so selecting
// the same instrument again does not compound the margins.
TEST_F(Selection, RepeatedSelectionKeepsThePositionersLimits)
{
    for (int i = 0; i < 3; ++i) {
        Ok("Initialise Kestrel 0 800 600");
        GantryType inst = ConfApp.Sel.Instrument->Info;
        EXPECT_EQ(GantryGetButClear(inst), 400u) << i;
        EXPECT_EQ(GantryGetFibClear(inst), 400u) << i;
        EXPECT_DOUBLE_EQ(GantryGetMaxPivAng(inst), 0.25) << i;
        EXPECT_DOUBLE_EQ(GantryGetMaxFibAng(inst), 0.189) << i;
        const ConfigEngineState &e = ConfApp.Sel.Engine;
        EXPECT_EQ(e.instrument, inst);
        EXPECT_EQ(e.constants, ConfApp.Sel.InstConstDetails);
        EXPECT_EQ(e.PositionerButClear, 400);
        EXPECT_EQ(e.ButClear, 460) << i;  // 400 x 1.15, once
        EXPECT_EQ(e.FibClear, 460) << i;
        // 14.32 degrees x 0.925 = 13.25, down to 13; 10.83 x 0.925 down to 10.
        EXPECT_NEAR(e.MaxPivAng * 180.0 / M_PI, 13.0, 1e-9) << i;
        EXPECT_NEAR(e.MaxFibAng * 180.0 / M_PI, 10.0, 1e-9) << i;
        EXPECT_DOUBLE_EQ(e.PositionerMaxPivAng, 0.25);
    }
}

// A failed Initialise leaves the whole previous selection in force, its
// engine state included; a good one replaces all of it.
TEST_F(Selection, FailedInitialiseLeavesTheSelectionAndEngineAlone)
{
    Ok("Initialise Kestrel 1 800 600");
    const ConfSelection before = ConfApp.Sel;
    auto r = Run("Initialise Kestrel-Petrel 7 800 600");
    EXPECT_EQ(r.first, TCL_ERROR);
    EXPECT_EQ(r.second, "Initialise:Field 7 not valid, Kestrel-Petrel has only 3 field plates\n");
    EXPECT_EQ(ConfApp.Sel.Instrument, before.Instrument);
    EXPECT_EQ(ConfApp.Sel.InstConstDetails, before.InstConstDetails);
    EXPECT_EQ(ConfApp.Sel.TelModel, before.TelModel);
    EXPECT_EQ(ConfApp.Sel.CurrentField, 1u);
    EXPECT_EQ(ConfApp.Sel.Engine.instrument, before.Instrument->Info);
    EXPECT_EQ(ConfApp.Sel.Engine.constants, before.InstConstDetails);
    EXPECT_EQ(ConfigCurrent(), before.Engine.core.get());  // the engine in force too

    Ok("Initialise Kestrel-Petrel 2 800 600");
    EXPECT_EQ(ConfigCurrent(), ConfApp.Sel.Engine.core.get());
    EXPECT_EQ(ConfigNumberPivots(2), 400);  // the synthetic third plate
    EXPECT_STREQ(GantryGetInstName(ConfApp.Sel.Instrument->Info), "Kestrel-Petrel");
    EXPECT_EQ(ConfApp.Sel.Engine.instrument, ConfApp.Sel.Instrument->Info);
    EXPECT_EQ(ConfApp.Sel.Engine.constants, ConfApp.Sel.InstConstDetails);
    EXPECT_EQ(ConfApp.Sel.CurrentField, 2u);
    Ok("Initialise Kestrel 0 800 600");
}

// The import settings reach the engine: the flag at once, the file for the
// engine state in force and for every one built later.
TEST_F(Selection, ImportSettingsReachTheEngine)
{
    Ok("SetImportOnlyMode 1");
    EXPECT_EQ(ConfigImportOnlyMode(), 1);
    Ok("SetImportOnlyMode 0");
    EXPECT_EQ(ConfigImportOnlyMode(), 0);

    Ok("Initialise Kestrel 0 800 600");
    Ok("SetImportFile /tmp/field.imp");
    EXPECT_EQ(ConfApp.Sel.Engine.importFile, "/tmp/field.imp");
    Ok("Initialise Kestrel 1 800 600");
    EXPECT_EQ(ConfApp.Sel.Engine.importFile, "/tmp/field.imp");
    Ok("SetImportFile");
    EXPECT_EQ(ConfApp.Sel.Engine.importFile, "");
    Ok("Initialise Kestrel 0 800 600");
}

TEST(AllocSeam, RandomSeedIsInjectable)
{
    EXPECT_EQ(ConfigRandomSeed(), 50);
    ConfigSetRandomSeed(12345);
    EXPECT_EQ(ConfigRandomSeed(), 12345);
    ConfigSetRandomSeed(0);
    EXPECT_EQ(ConfigRandomSeed(), 50);
}

// While an allocation or check runs, every command that would change the
// selection, the plate, a configuration or the observation parameters
// refuses, before looking at its arguments, and nothing changes; queries go
// on working.
TEST_F(Selection, BusyRefusesChangesButNotQueries)
{
    Ok("Initialise Kestrel 0 800 600");
    const ConfSelection before = ConfApp.Sel;
    const double temp = ConfApp.Obs.gtemp;
    ConfApp.Modes.Busy = 1;
    const char *changes[] = {
        "Initialise Kestrel-Petrel 1 800 600", "SetPlate 1",
        "SetFibre 1 1 1",                      "SetButtonAngle 1 1 0.1",
        "ConvertXy 1",                         "FixHistoricalCASK 1",
        "AddInstrumentData 1",                 "MakeAllocated 1 1",
        "SetRefPars 300 800 0.1",              "SetWavelength 5000",
        "SetTelPars 0 0",                      "SetUT 1 2000 1 1 0 0 0",
        "NextDay 1",                           "SetUTMeridian 1",
        "SetObsWavelength 5000",               "SetWavelengthCombo 1",
        "SetFibreCombo 1",                     "SetImportOnlyMode 1",
        "SetImportFile x.imp",
    };
    for (const char *script : changes) {
        auto r = Run(script);
        const std::string cmd = std::string(script).substr(0, std::string(script).find(' '));
        EXPECT_EQ(r.first, TCL_ERROR) << script;
        EXPECT_EQ(r.second, cmd + ":Not possible while an allocation or check is running");
    }
    EXPECT_EQ(ConfApp.Sel.Instrument, before.Instrument);
    EXPECT_EQ(ConfApp.Sel.CurrentField, 0u);
    EXPECT_EQ(ConfApp.Sel.TelModel, before.TelModel);
    EXPECT_EQ(ConfApp.Obs.gtemp, temp);
    EXPECT_EQ(ConfigImportOnlyMode(), 0);
    for (const char *query : {"GetPlate", "Instrument", "GetRefPars t p h", "NumPivots"})
        EXPECT_EQ(Run(query).first, TCL_OK) << query;

    ConfApp.Modes.Busy = 0;
    Ok("SetPlate 1");
    EXPECT_EQ(ConfApp.Sel.CurrentField, 1u);
    Ok("SetPlate 0");
}

// The observation context: a position taken to the plate and back returns
// to itself, and the conversions use the selected plate's model.
TEST_F(Selection, ContextConvertsSkyToPlateAndBack)
{
    Ok("Initialise Kestrel 0 800 600");
    const double mjd = 61000.5, cra = 1.0, cdec = -0.5;
    StatusType s = 0;
    ConfObsPrepareGeneral(mjd, &s);
    ASSERT_EQ(s, 0);
    const double ra = cra + 0.004, dec = cdec - 0.003;
    double xp = 0, yp = 0, field[2] = {0, 0};
    ConfObsSkyToPlate(cra, cdec, ra, dec, mjd, &xp, &yp, field, &s);
    ASSERT_EQ(s, 0);
    EXPECT_GT(std::hypot(xp, yp), 10000.0);  // well off the centre
    EXPECT_LT(std::hypot(xp, yp), 253000.0);
    double r = 0, d = 0;
    ConfObsPlateToSky(cra, cdec, xp, yp, mjd, &r, &d, &s);
    ASSERT_EQ(s, 0);
    EXPECT_NEAR(r, ra, 1e-8);
    EXPECT_NEAR(d, dec, 1e-8);
    ConfObsFieldToSky(cra, cdec, field[0], field[1], mjd, &r, &d, &s);
    EXPECT_NEAR(r, ra, 1e-8);
    EXPECT_NEAR(d, dec, 1e-8);
    double ha = 0, zd = 0;
    ConfObsAppToObserved(ra, dec, &ha, &zd, &s);
    EXPECT_EQ(s, 0);
    EXPECT_GE(zd, 0.0);
    EXPECT_LE(zd, M_PI);
}

}  // namespace

namespace {

// The commands take a family's rules from its record, never from the
// instrument's name: a Kestrel object lent to the Merlin and Egret rows
// follows those rows' records (plates from 1 and a 10-pixel margin; a
// 60-pixel margin and the drier, lower-pressure weather).
class BorrowedRow : public Selection {
protected:
    void Lend(const char *row)
    {
        for (InstrumentEntry &e : InstrumentRows())
            if (std::string(e.record->name) == row) entry = &e;
        ASSERT_NE(entry, nullptr);
        own = entry->Info;  // the row's own object, put back afterwards
        entry->Info = KestrelInstrument();
    }
    void TearDown() override
    {
        Run("Initialise Kestrel 0 800 600");
        if (entry) {
            GantryFree(entry->Info);
            entry->Info = own;
        }
        Selection::TearDown();
    }
    static GantryType KestrelInstrument()
    {
        for (InstrumentEntry &e : InstrumentRows())
            if (std::string(e.record->name) == "Kestrel") return e.record->init();
        return nullptr;
    }
    long Mimic(const char *which) { return std::stol(Run(std::string("Mimic ") + which).second); }
    InstrumentEntry *entry = nullptr;
    GantryType own = nullptr;
};

// A row whose family is not built into the program (no object) says so
// and leaves the selection as it was.
TEST_F(BorrowedRow, RowWithoutAnObjectSaysItIsNotBuiltIn)
{
    Ok("Initialise Kestrel 1 800 600");
    for (InstrumentEntry &e : InstrumentRows())
        if (std::string(e.record->name) == "Merlin") entry = &e;
    ASSERT_NE(entry, nullptr);
    own = entry->Info;
    entry->Info = nullptr;
    auto r = Run("Initialise merlin 1 800 600");
    entry->Info = own;
    entry = nullptr;  // nothing lent to release
    EXPECT_EQ(r.first, TCL_ERROR);
    EXPECT_EQ(r.second, "Initialise:Instrument \"Merlin\" is not built into this program");
    EXPECT_EQ(Run("Instrument").second, "Kestrel");
    EXPECT_EQ(Run("GetPlate").second, "1");
}

TEST_F(BorrowedRow, MerlinRowNumbersPlatesFromOne)
{
    Lend("Merlin");
    auto r = Run("Initialise Merlin 0 800 600");
    EXPECT_EQ(r.first, TCL_ERROR);
    EXPECT_EQ(r.second, "Initialise:Field 0 not valid, Kestrel has only plates 1 and 2\n");
    Ok("Initialise merlin 2 800 600");
    EXPECT_EQ(ConfApp.Sel.Instrument, entry);
    EXPECT_EQ(ConfApp.Sel.CurrentField, 1u);
    EXPECT_EQ(Run("GetPlate").second, "2");
    Ok("SetPlate 1");
    EXPECT_EQ(ConfApp.Sel.CurrentField, 0u);
    EXPECT_EQ(Run("SetPlate 3").first, TCL_ERROR);
    EXPECT_EQ(Run("SetPlate 0").first, TCL_ERROR);
    // 80 % of 600 is 480: offset 240, radius 240 - 10 - 10.
    EXPECT_EQ(Mimic("CircleOffset"), 240);
    EXPECT_EQ(Mimic("CircleRadius"), 220);
}

// Older configurations of the Merlin row marked unallocated fibres "X":
// FixHistoricalCASK brings them up to the instrument's own type ("U" for
// the lent object); other rows leave an "X" alone.
TEST_F(BorrowedRow, MerlinRowUpgradesOldUnallocatedTypes)
{
    Lend("Merlin");
    for (const char *row : {"Merlin", "Kestrel"}) {
        Ok(std::string("Initialise ") + row + " 1 800 600");
        const std::string file =
            std::string(TEST_DATA_DIR) + "/../../data/fields/kestrel_sample.fld";
        auto r = Run("set id [ConvertAscii " + file + " frac]; MakeAllocated $id [PivotsId]; set id");
        ASSERT_EQ(r.first, TCL_OK) << r.second;
        const CaskIdType config = std::stol(r.second);
        StatusType s = 0;
        CaskIdType objects = 0, type = 0;
        CaskFind(config, "objects", &objects, &s);
        CaskFind(objects, "type", &type, &s);
        CaskPut(type, 3, 0, "XUX", &s);
        ASSERT_EQ(s, 0);
        Ok("FixHistoricalCASK $id");
        char types[4] = "";
        CaskGet(type, 3, 0, types, nullptr, &s);
        EXPECT_EQ(std::string(types, 3), std::string(row) == "Merlin" ? "UUU" : "XUX") << row;
        CaskFreeId(type, &s);
        CaskFreeId(objects, &s);
        CaskDelete(config, &s);
        CaskFreeId(config, &s);
        EXPECT_EQ(s, 0);
    }
}

// Egret is built in: its own row, with its generated status files found
// through the configuration-files directory.
class EgretRow : public Selection {
protected:
    void SetUp() override
    {
        Selection::SetUp();
        for (InstrumentEntry &e : InstrumentRows())
            if (std::string(e.record->name) == "Egret") entry = &e;
        ASSERT_NE(entry, nullptr);
        if (!entry->Info) {
            entry->Info = entry->record->init();
            built = true;
        }
        ASSERT_NE(entry->Info, nullptr);
        std::snprintf(ConfApp.ConfigFilesDir, sizeof ConfApp.ConfigFilesDir, "%s",
                      CONFIGURE_BINARY_DIR);
    }
    void TearDown() override
    {
        Run("Initialise Kestrel 0 800 600");
        ConfApp.ConfigFilesDir[0] = '\0';
        if (built) {
            GantryFree(entry->Info);
            entry->Info = nullptr;
        }
        Selection::TearDown();
    }
    long Mimic(const char *which) { return std::stol(Run(std::string("Mimic ") + which).second); }
    InstrumentEntry *entry = nullptr;
    bool built = false;
};

TEST_F(EgretRow, EgretRowSetsItsMarginAndWeather)
{
    Ok("SetRefPars 280 1000 0.7");
    Ok("Initialise Egret 0 800 600");
    EXPECT_EQ(ConfApp.Sel.Instrument, entry);
    EXPECT_EQ(ConfApp.Sel.CurrentField, 0u);
    EXPECT_EQ(Run("NumPivots").second, "264");
    EXPECT_EQ(Mimic("CircleRadius"), 240 - 10 - 60);
    EXPECT_DOUBLE_EQ(ConfApp.Obs.ghumid, 0.2);
    EXPECT_DOUBLE_EQ(ConfApp.Obs.gpress, 742.0);
    EXPECT_DOUBLE_EQ(ConfApp.Obs.gtemp, 280.0);  // the temperature is the user's
    // A family without weather of its own keeps the user's.
    Ok("SetRefPars 280 1000 0.7");
    Ok("Initialise Kestrel 0 800 600");
    EXPECT_DOUBLE_EQ(ConfApp.Obs.ghumid, 0.7);
    EXPECT_EQ(Mimic("CircleRadius"), 240 - 10);
}

}  // namespace
