// The process-wide application state and the build identification texts.
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

ConfAppState ConfApp;

const char *ConfigVersion = "Unknown";
// Blank-separated words; the fourth is the release number.
const char *ConfigSystemVersion = "Fibre configure release " CONFIGURE_RELEASE " (C++17 build)";
const char *ConfigDate = CONFIGURE_BUILD_DATE;  // "Mon DD YYYY"

namespace {
// The process-wide state that every command file shares through commands.h.
ConfLanternData Lantern;
}

ConfLanternData ConfCGetLanternData() { return Lantern; }

void ConfApplyLantern(GantryType inst, std::vector<double> &params)
{
    // Nothing is changed without an instrument handle, a unit in use and some parameters; the
    // angle goes from degrees to radians, so 90 becomes π/2.
    if (inst && Lantern.inUse && !params.empty())
        GantrySetPositionAngle(inst, 0, Lantern.angle * M_PI / 180.0, params.data());
}

void ConfCSetLanternData(const ConfLanternData &data)
{
    const bool oneToOne = strcmp(data.scale, "1:1") == 0;
    GantryType inst = ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr;
    double *params = ConfApp.Obs.TelModelParams.empty() ? nullptr : ConfApp.Obs.TelModelParams.data();
    // These tests read the old Lantern, so the stores below must come after them: the model
    // changes only when the angle of a unit in use changes, or when the unit comes into or goes
    // out of use.
    if (inst && data.inUse && (data.angle != Lantern.angle || !Lantern.inUse))
        GantrySetPositionAngle(inst, 0, data.angle * M_PI / 180.0, params);
    else if (inst && !data.inUse && Lantern.inUse)
        GantrySetPositionAngle(inst, 1, 0.0, params);
    Lantern.inUse = data.inUse ? 1 : 0;
    Lantern.angle = data.angle;
    Lantern.offset = data.offset;
    snprintf(Lantern.scale, sizeof Lantern.scale, "%s", oneToOne ? "1:1" : "1:1.67");
}
