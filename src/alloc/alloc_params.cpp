// Parameters: the engine's four (clearances and angle limits) and the rules
// every parameter follows.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc/alloc_internal.h"

namespace {

// Degrees to radians and back with the program's constant.
double Config__rad(double degrees) { return degrees * CONFIG_2PI / 360.0; }
// Radians back to degrees, so that the engine's two angle parameters are held in degrees while the
// positioner's own values stay in radians.
double Config__deg(double radians) { return radians * 360.0 / CONFIG_2PI; }

// True when only spaces, tabs and newlines follow the parsed number, so "12 \n" is accepted while
// "12x", or "12.5" for an integer, is refused.
bool Config__blankTail(const char *end)
{
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    return *end == '\0';
}

// The current method and its record, or null.
const CONFIG_MethodDetails *Config__method(ConfigEngineStruct *e)
{
    // A negative CurrentMethod means no method is selected; a null engine also gives null, so
    // callers need to test only one pointer.
    return e && e->CurrentMethod >= 0 ? &e->MethodDetails[e->CurrentMethod] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The rules of one parameter.

int ConfigParamFind(const CONFIG_ParamEntry *entries, int count, const char *name)
{
    // Linear search that returns the index of the first entry whose name matches exactly (case
    // sensitive), skipping entries with no name, or -1 when none matches.
    for (int i = 0; i < count; ++i)
        if (entries[i].Name && strcmp(entries[i].Name, name) == 0) return i;
    return -1;
}

void ConfigParamSet(CONFIG_ParamEntry *p, const char *value, StatusType *status)
{
    // Follows the status convention: a status that is already set makes the call do nothing, so
    // calls can be chained and only the first failure is reported.
    if (*status) return;
    switch (p->Type) {
    case 'L':
        // Logical values are only the exact strings T and F; lower case or any other spelling is
        // an error.
        if (strcmp(value, "T") == 0) {
            p->Value.IntegerValue = 1;
        } else if (strcmp(value, "F") == 0) {
            p->Value.IntegerValue = 0;
        } else {
            *status = CONFIG__INVAL_PARM_VALUE;
            WoeRep(0, status, "'%s' is a logical parameter and cannot be set to '%s'", p->Name,
                   value);
        }
        return;
    case 'I': {
        // Read and compared as a long: a value beyond an int is out of
        // range, never cut into it.
        char *end = nullptr;
        // errno is cleared first so that the ERANGE test below reflects only this conversion.
        errno = 0;
        long v = strtol(value, &end, 10);
        // Empty or non-numeric input leaves end at value; any trailing text other than blanks is
        // also rejected.
        if (end == value || !Config__blankTail(end)) {
            *status = CONFIG__INVAL_PARM_VALUE;
            WoeRep(0, status, "'%s' is not a valid value for integer parameter '%s'", value,
                   p->Name);
            return;
        }
        const long lo = static_cast<long>(p->Limits[0]), hi = static_cast<long>(p->Limits[1]);
        // With limits 100 and 10000, "50" and "20000" are out of range here, and so is any value
        // that strtol had to clamp.
        if (errno == ERANGE || v < lo || v > hi) {
            *status = CONFIG__PARM_OUT_RANGE;
            WoeRep(0, status, "Parameter '%s' must be between %d and %d. %ld is invalid.",
                   p->Name, static_cast<int>(lo), static_cast<int>(hi), v);
            return;
        }
        p->Value.IntegerValue = static_cast<int>(v);
        return;
    }
    case 'F': {
        char *end = nullptr;
        double v = strtod(value, &end);
        // Not-a-number and infinities would pass every comparison below.
        if (end == value || !Config__blankTail(end) || !std::isfinite(v)) {
            *status = CONFIG__INVAL_PARM_VALUE;
            WoeRep(0, status, "'%s' is not a valid value for parameter '%s'", value, p->Name);
            return;
        }
        // Reals get a tolerance of half a percent of the upper limit at both ends: with limits 0
        // and 12 the margin is 0.06, so 12.05 is accepted and stored as given, not clamped.
        const double margin = 0.005 * p->Limits[1];
        if (v < p->Limits[0] - margin || v > p->Limits[1] + margin) {
            *status = CONFIG__PARM_OUT_RANGE;
            WoeRep(0, status, "Parameter '%s' must be between %f and %f. %f is invalid.",
                   p->Name, p->Limits[0], p->Limits[1], v);
            return;
        }
        p->Value.DoubleValue = v;
        return;
    }
    case 'C':
        // With a list of choices the value must match one of them exactly; both its index and a
        // pointer to the listed string are stored.
        if (p->NumValues > 0) {
            for (int i = 0; i < p->NumValues; ++i)
                if (strcmp(p->Values[i], value) == 0) {
                    p->Value.IntegerValue = i;
                    p->Value.StringAddress = p->Values[i];
                    return;
                }
            *status = CONFIG__INVAL_PARM_VALUE;
            WoeRep(0, status, "'%s' is not one of the possible values for '%s'", value, p->Name);
            return;
        }
        // Free text is copied into the entry and the pointer refers to that copy, so it stays
        // valid until the next set; an empty string gives a null pointer.
        p->Text = value;
        p->Value.StringAddress = p->Text.empty() ? nullptr : p->Text.c_str();
        return;
    default:
        *status = CONFIG__INVAL_PARM_VALUE;
        WoeRep(0, status, "Parameter '%s' has an unknown type", p->Name);
    }
}

void ConfigParamGet(const CONFIG_ParamEntry *p, char *buffer, int size)
{
    // A non-positive size leaves the buffer untouched; otherwise snprintf truncates long text and
    // always terminates it.
    if (size <= 0) return;
    const size_t n = static_cast<size_t>(size);
    switch (p->Type) {
    case 'L': snprintf(buffer, n, "%s", p->Value.IntegerValue ? "T" : "F"); break;
    case 'I': snprintf(buffer, n, "%d", p->Value.IntegerValue); break;
    case 'F': snprintf(buffer, n, "%f", p->Value.DoubleValue); break;
    default:
        // Choice and text entries print their string, or an empty string when none is set.
        snprintf(buffer, n, "%s", p->Value.StringAddress ? p->Value.StringAddress : "");
    }
}

// ---------------------------------------------------------------------------
// The engine's parameters.

void Config__initParameters(ConfigEngineStruct *e)
{
    // The display names have the limits filled in, and they are also the names that callers use to
    // set and get these parameters, so the names change with the instrument's limits.
    static const char *const formats[CONFIG_NUM_ENGINE_PARAMS] = {
        "Fibre clearance (%d to %d microns) (expert)",
        "Button clearance (%d to %d microns) (expert)",
        "Max non-radial pivot angle (%2.2f to %2.2f degrees) (expert)",
        "Max button twist angle (%f to %f degrees) (obsolete)"};
    const double f = e->PositionerFibClear, b = e->PositionerButClear;
    const double dPiv = Config__deg(e->PositionerMaxPivAng);
    const double dFib = Config__deg(e->PositionerMaxFibAng);

    CONFIG_ParamEntry *p = e->params;
    p[CONFIG_P_FIBCLEAR].Type = 'I';
    // Default fibre clearance is 1000 under the MERLIN rule set, otherwise 15 % above the
    // positioner's minimum, rounded: f = 100 gives 115 microns, with limits 100 to 10000.
    p[CONFIG_P_FIBCLEAR].Value.IntegerValue =
        GantryGetTypeRules(e->inst) == GANTRY_RULES_MERLIN ? 1000 : static_cast<int>(f * 1.15 + 0.5);
    p[CONFIG_P_FIBCLEAR].Limits[0] = f;
    p[CONFIG_P_FIBCLEAR].Limits[1] = 100 * f;
    p[CONFIG_P_BUTCLEAR].Type = 'I';
    p[CONFIG_P_BUTCLEAR].Value.IntegerValue = static_cast<int>(b * 1.15 + 0.5);
    p[CONFIG_P_BUTCLEAR].Limits[0] = b;
    p[CONFIG_P_BUTCLEAR].Limits[1] = 100 * b;
    // 92.5 % of the positioner's limit, cut down to a multiple of half a degree.
    p[CONFIG_P_PIVANG].Type = 'F';
    // dPiv = 12 degrees gives 12 × 0.925 × 2 = 22.2, cut to 22, so the default is 11.0 degrees.
    p[CONFIG_P_PIVANG].Value.DoubleValue = static_cast<int>(dPiv * 0.925 * 2) * 0.5;
    p[CONFIG_P_PIVANG].Limits[0] = 0;
    p[CONFIG_P_PIVANG].Limits[1] = dPiv;
    p[CONFIG_P_FIBANG].Type = 'F';
    p[CONFIG_P_FIBANG].Value.DoubleValue = static_cast<int>(dFib * 0.925 * 2) * 0.5;
    p[CONFIG_P_FIBANG].Limits[0] = 0;
    p[CONFIG_P_FIBANG].Limits[1] = dFib;

    for (int i = 0; i < CONFIG_NUM_ENGINE_PARAMS; ++i) {
        char *name = e->displayNames[i];
        // Integer limits are cast to int to match the %d in their formats; the real formats take
        // the doubles.
        if (p[i].Type == 'I')
            snprintf(name, CONFIG_PARAM_NAME_LEN, formats[i], static_cast<int>(p[i].Limits[0]),
                     static_cast<int>(p[i].Limits[1]));
        else
            snprintf(name, CONFIG_PARAM_NAME_LEN, formats[i], p[i].Limits[0], p[i].Limits[1]);
        // Name points into the engine's own buffer, so it lives as long as the engine; none of
        // these parameters has a choice list.
        p[i].Name = name;
        p[i].NumValues = 0;
        p[i].Values = nullptr;
    }
}

double Config__maxPivAngle(const ConfigEngineStruct *e)
{
    // Held in degrees for users; converted to radians here for the geometry code.
    return Config__rad(e->params[CONFIG_P_PIVANG].Value.DoubleValue);
}

double Config__maxFibAngle(const ConfigEngineStruct *e)
{
    return Config__rad(e->params[CONFIG_P_FIBANG].Value.DoubleValue);
}

Config__Limits Config__instrumentLimits(GantryType inst)
{
    return {GantryGetFibClear(inst), GantryGetButClear(inst), GantryGetMaxPivAng(inst),
            GantryGetMaxFibAng(inst)};
}

void Config__setLimits(GantryType inst, const Config__Limits &l)
{
    // Pushes all four clearances and angles to the instrument, with angles in radians as
    // Config__workingLimits and Config__positionerLimits give them.
    GantrySetFibClear(inst, l.fibClear);
    GantrySetButClear(inst, l.butClear);
    GantrySetMaxPivAng(inst, l.maxPivAng);
    GantrySetMaxFibAng(inst, l.maxFibAng);
}

Config__Limits Config__workingLimits(const ConfigEngineStruct *e)
{
    // Working limits come from the user parameters: clearances as integers, and angles converted
    // from degrees.
    return {static_cast<uint32_t>(e->params[CONFIG_P_FIBCLEAR].Value.IntegerValue),
            static_cast<uint32_t>(e->params[CONFIG_P_BUTCLEAR].Value.IntegerValue),
            Config__maxPivAngle(e), Config__maxFibAngle(e)};
}

Config__Limits Config__positionerLimits(const ConfigEngineStruct *e)
{
    // The positioner's own values as stored on the engine, with angles already in radians.
    return {e->PositionerFibClear, e->PositionerButClear, e->PositionerMaxPivAng,
            e->PositionerMaxFibAng};
}

int ConfigNumberParameters()
{
    // Without a current engine, or without a method that counts its own parameters, only the
    // engine's parameters are counted.
    ConfigEngineStruct *e = ConfigCurrent();
    const CONFIG_MethodDetails *m = Config__method(e);
    int n = CONFIG_NUM_ENGINE_PARAMS;
    if (m && m->NumParams) n += m->NumParams(&e->info);
    return n;
}

void ConfigParameterDetails(int number, const char **name, char *type, double limits[2],
                            int *numValues, const char *const **values, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (!e) return;
    // Parameter numbers are 1-based: 1 to CONFIG_NUM_ENGINE_PARAMS are the engine's, and higher
    // numbers belong to the current method.
    if (number <= 0) {
        *status = CONFIG__INVAL_PARM_NO;
        WoeRep(0, status, "'%d' is not a valid parameter number", number);
        return;
    }
    if (number > CONFIG_NUM_ENGINE_PARAMS) {
        const CONFIG_MethodDetails *m = Config__method(e);
        if (!m || !m->ParamDetails || number > ConfigNumberParameters()) {
            *status = CONFIG__INVAL_PARM_NO;
            WoeRep(0, status, "'%d' is not a valid parameter number", number);
            return;
        }
        // The method sees its own 1-based numbering: with CONFIG_NUM_ENGINE_PARAMS at 4, number 6
        // is the method's parameter 2.
        m->ParamDetails(&e->info, number - CONFIG_NUM_ENGINE_PARAMS, name, type, limits,
                        numValues, values, status);
        return;
    }
    const CONFIG_ParamEntry &p = e->params[number - 1];
    *name = p.Name;
    *type = p.Type;
    limits[0] = p.Limits[0];
    limits[1] = p.Limits[1];
    *numValues = p.NumValues;
    *values = p.Values;
}

void ConfigSetParameter(const char *name, const char *value, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    // Engine names are tried first, so a method parameter with the same name cannot be set through
    // this call.
    const int i = ConfigParamFind(e->params, CONFIG_NUM_ENGINE_PARAMS, name);
    if (i < 0) {
        const CONFIG_MethodDetails *m = Config__method(e);
        if (m && m->SetParam) {
            m->SetParam(&e->info, name, value, status);
        } else {
            *status = CONFIG__INVAL_PARM_NAME;
            WoeRep(0, status, "'%s' is not a parameter name", name);
        }
        return;
    }
    // Stored: the instrument gets it with the other working limits while an
    // engine operation runs.
    ConfigParamSet(&e->params[i], value, status);
}

void ConfigGetParameter(const char *name, char *buffer, int size, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (!e) return;
    const int i = ConfigParamFind(e->params, CONFIG_NUM_ENGINE_PARAMS, name);
    // Same lookup order as setting: engine parameters first, then the method's own GetParam.
    if (i >= 0) {
        ConfigParamGet(&e->params[i], buffer, size);
        return;
    }
    const CONFIG_MethodDetails *m = Config__method(e);
    if (m && m->GetParam) {
        m->GetParam(&e->info, name, buffer, size, status);
    } else {
        *status = CONFIG__INVAL_PARM_NAME;
        WoeRep(0, status, "'%s' is not a parameter name", name);
    }
}
