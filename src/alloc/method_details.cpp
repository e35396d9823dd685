// The default method's registration record, its state per engine, its nine
// parameters, sky requests, import file name and release, the views of its
// last run for tests, and the helpers its files share.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "alloc/method_internal.h"

namespace {

// Each choice's position is the index that SetChoice stores as the parameter's IntegerValue, so
// the order here fixes the meaning of the METHOD_S_ constants; an "(expert)" mark changes how
// ChoiceMatches accepts a value.
const char *const SelectionChoices[] = {"by most crowded target",
                                        "by furthest target (expert)",
                                        "by hardest target",
                                        "by straightest target",
                                        "iterative target allocation",
                                        "auto-reallocate (expert)",
                                        "only allocate sky",
                                        "import ascii allocation table (expert)",
                                        "import with no checks (expert)"};
const char *const DeallocChoices[] = {"never", "if fibres are unallocated",
                                      "even if all fibres are allocated (expert)"};
const char *const UncrossChoices[] = {"never", "after each priority pass (expert)",
                                      "when allocation completed", "uncross only",
                                      "uncross first then allocate extras (expert)"};
// SetDefaults always picks index 1, swapping at the end of the iterative algorithm.
const char *const SwappingChoices[] = {"never", "swap at end of iterative algorithm"};

// Type 'C' is a choice among the numValues texts in values; type 'I' is an integer checked against
// the state's Limits, with no values.
struct ParamSpec {
    const char *name;
    char type;
    int numValues;
    const char *const *values;
};

// The array position is the parameter index used throughout the state; ConfigMethodParamDetails
// numbers them from 1, so it reads entry number - 1.
const ParamSpec Params[METHOD_NUM_PARAMS] = {
    {"Target selection", 'C', 9, SelectionChoices},
    {"Tentative deallocation", 'C', 3, DeallocChoices},
    {"Fibre Uncrossing", 'C', 5, UncrossChoices},
    {"Fibre Swapping", 'C', 2, SwappingChoices},
    {"Number of fibres to leave for sky (obsolete)", 'I', 0, nullptr},
    {"Fibre to recover (expert)", 'I', 0, nullptr},
    {"Priority for Bonus Targets (expert)", 'I', 0, nullptr},
    {"Lowest Fibre for sky (expert)", 'I', 0, nullptr},
    {"Highest Fibre for sky (expert)", 'I', 0, nullptr}};

// One state per engine, made at registration, dropped at release.
std::unordered_map<const void *, std::unique_ptr<CONFIG_METHOD_Global>> &States()
{
    // A function-local static, so the map exists before its first use from any translation unit.
    static std::unordered_map<const void *, std::unique_ptr<CONFIG_METHOD_Global>> states;
    return states;
}

const void *Key(CONFIG_MethodInfoPtr info)
{
    // Records sharing an engine share one state; a record without an engine is its own key.
    return info->_Engine ? info->_Engine : static_cast<const void *>(info);
}

// The choice is not range-checked here; callers pass an index below Params[param].numValues.
void SetChoice(CONFIG_METHOD_Global *g, int param, int choice)
{
    g->ParameterValues[param].IntegerValue = choice;
    g->ParameterValues[param].StringAddress = Params[param].values[choice];
}

// For 250 pivots this gives hardest target, deallocation if fibres are unallocated and no
// uncrossing; for 400 pivots, iterative passes, no deallocation and uncrossing at the end.
void SetDefaults(CONFIG_METHOD_Global *g, int pivots)
{
    // An instrument of 201 to 299 pivots picks one at a time by the hardest
    // target; any other runs the iterative passes.
    const bool mid = pivots >= 201 && pivots <= 299;
    SetChoice(g, METHOD_P_SELECTION, mid ? METHOD_S_HARDEST : METHOD_S_ITERATIVE);
    SetChoice(g, METHOD_P_DEALLOC, mid ? METHOD_D_IF_UNALLOCATED : METHOD_D_NEVER);
    SetChoice(g, METHOD_P_UNCROSS, mid ? METHOD_U_NEVER : METHOD_U_AT_END);
    SetChoice(g, METHOD_P_SWAPPING, 1);
    // Each row holds the parameter, its lower limit and its default value; the upper limits follow
    // the loop.
    const int integers[][3] = {{METHOD_P_SKY_FIBRES, 0, 0},
                               {METHOD_P_RECOVER, 0, 1},
                               {METHOD_P_BONUS, 0, 4},
                               {METHOD_P_MIN_SKY, 1, 1},
                               {METHOD_P_MAX_SKY, 1, pivots}};
    for (const auto &p : integers) {
        CONFIG_METHOD_ParamValue &v = g->ParameterValues[p[0]];
        v.IntegerValue = p[2];
        v.StringAddress = nullptr;
        v.DoubleValue = 0.0;
        g->Limits[p[0]][0] = p[1];
    }
    // With 400 pivots: sky fibres 0..399, recover 0..399 (default 1), bonus 0..9 (default 4),
    // lowest sky 1..400 (default 1), highest sky 1..400 (default 400).
    g->Limits[METHOD_P_SKY_FIBRES][1] = pivots - 1;
    g->Limits[METHOD_P_RECOVER][1] = pivots - 1;
    g->Limits[METHOD_P_BONUS][1] = 9;
    g->Limits[METHOD_P_MIN_SKY][1] = pivots;
    g->Limits[METHOD_P_MAX_SKY][1] = pivots;
}

// The parameter called name, or -1 (CONFIG__INVAL_PARM_NAME and a report
// when status was good).
int FindParam(CONFIG_MethodInfoPtr info, const char *name, StatusType *status)
{
    // An already bad status returns -1 without a second report; a null name skips the search and
    // is reported as an empty name.
    if (*status) return -1;
    for (int i = 0; name && i < METHOD_NUM_PARAMS; ++i)
        if (strcmp(Params[i].name, name) == 0) return i;
    ConfigMethod__errRep(info, "'%s' is not a recognised parameter name", name ? name : "");
    *status = CONFIG__INVAL_PARM_NAME;
    return -1;
}

// A choice matches the value: a choice marked "(expert)" when the value
// begins with its text up to the mark (the blank before it included), any
// other when the value is a leading part of it.
bool ChoiceMatches(const char *choice, const char *value)
{
    // An expert choice needs its whole text before the mark, so "by furthest" does not match "by
    // furthest target (expert)". Otherwise any prefix matches: "by" and even an empty value match
    // "by most crowded target".
    const char *mark = strstr(choice, "(expert)");
    if (mark) return strncmp(value, choice, static_cast<size_t>(mark - choice)) == 0;
    const size_t n = strlen(value);
    return n <= strlen(choice) && strncmp(choice, value, n) == 0;
}

// Only blanks, tabs and newlines may follow the number: "12 \n" passes, "12x" fails.
bool BlankTail(const char *end)
{
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    return *end == '\0';
}

// Calls of ConfigMethod__mayFail left before one throws; zero means off.
int FailCountdown = 0;

}  // namespace

// The state that the test views below read; cleared whenever that state is reinitialised or
// released, so the views then answer -1 or empty.
CONFIG_METHOD_Global *ConfigMethod__lastRun = nullptr;

// ---------------------------------------------------------------------------
// Shared helpers.

namespace {

// Text longer than the buffer is cut by vsnprintf; without a routine it is dropped.
void Send(void (*routine)(void *, const char *), void *argument, const char *format, va_list ap)
{
    char text[512];
    vsnprintf(text, sizeof text, format, ap);
    if (routine) routine(argument, text);
}

}  // namespace

void ConfigMethod__errRep(CONFIG_MethodInfoPtr info, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Send(info->ErrRepRoutine, info->InfoArgument, format, ap);
    va_end(ap);
}

void ConfigMethod__info(CONFIG_MethodInfoPtr info, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Send(info->InfoRoutine, info->InfoArgument, format, ap);
    va_end(ap);
}

bool ConfigMethod__progress(CONFIG_ReportFunction report, void *reportArg, const char *text,
                            double percent)
{
    // False without a report function; otherwise true when the report returns nonzero for the 'P'
    // call, whose other fields are zero.
    return report && report(reportArg, 'P', text, 0, 0, 0, 0, 0, 0.0, percent) != 0;
}

// Negative counts switch failing off; with 3, the third following call throws.
void ConfigMethod__failAllocation(int n) { FailCountdown = n > 0 ? n : 0; }

void ConfigMethod__mayFail()
{
    // The count only falls while positive, so it throws once and then stays off.
    if (FailCountdown > 0 && --FailCountdown == 0) throw std::bad_alloc();
}

// ---------------------------------------------------------------------------
// State.

CONFIG_METHOD_Global *ConfigMethod__state(CONFIG_MethodInfoPtr info)
{
    // Both the map insertion and the new may throw bad_alloc; the caller then gets null. An empty
    // entry left in the map is filled on the next call, since it tests for a null pointer.
    try {
        std::unique_ptr<CONFIG_METHOD_Global> &g = States()[Key(info)];
        if (!g) {
            g.reset(new CONFIG_METHOD_Global);
            // The instrument's pivot count takes precedence over the record's.
            const int pivots = info->_Instrument
                                   ? static_cast<int>(GantryGetNumPivots(info->_Instrument))
                                   : info->NumberPivots;
            g->RegisteredPivots = pivots;
            g->MaxMoves = pivots;
            SetDefaults(g.get(), pivots);
        }
        return g.get();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

CONFIG_METHOD_Global *ConfigMethod__stateOrFail(CONFIG_MethodInfoPtr info, StatusType *status)
{
    // A bad status skips the lookup and returns null without a report.
    if (*status) return nullptr;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (!g) {
        ConfigMethod__errRep(info, "Unable to allocate memory for the allocation method's state");
        *status = CONFIG__NO_MEMORY;
    }
    return g;
}

void ConfigMethod__releaseArrays(CONFIG_METHOD_Global *g)
{
    // Clearing built makes the test views answer -1; clearing crashBuilt makes the next
    // ConfigMethodCrashTest rebuild its boxes.
    g->built = false;
    g->paths = ConfigMethod__Paths();
    // Swapped out, so that the memory really goes.
    std::vector<CONFIG_METHOD_TargetElement>().swap(g->TargetMatrix);
    std::vector<int>().swap(g->CandidatePivots);
    std::vector<uint32_t>().swap(g->CandidateSlots);
    std::vector<float>().swap(g->TargetCrowding);
    std::vector<char>().swap(g->CrossAddr);
    std::vector<int>().swap(g->ConeIndex);
    std::vector<int>().swap(g->IBad);
    std::vector<int>().swap(g->Tried);
    std::vector<double>().swap(g->VPivX);
    std::vector<double>().swap(g->VPivY);
    g->crashBuilt = false;
    std::vector<ConfigMethod__Box>().swap(g->crashBut);
    std::vector<ConfigMethod__Box>().swap(g->crashFib);
    std::vector<std::array<double, 5>>().swap(g->crashAt);
    std::vector<uint32_t>().swap(g->crashVersion);
    std::vector<int32_t>().swap(g->memoFibre);
    std::vector<uint32_t>().swap(g->memoVersion);
    std::vector<uint64_t>().swap(g->entryDigest);
    std::vector<CONFIG_METHOD_Global::Passed>().swap(g->passed);
    g->plateDigest = 0;
}

const char *ConfigMethod__choice(int param, int index)
{
    // Any index outside the table gives an empty string.
    if (param < 0 || param >= METHOD_NUM_PARAMS || index < 0 || index >= Params[param].numValues)
        return "";
    return Params[param].values[index];
}

// ---------------------------------------------------------------------------
// Registration.

void ConfigMethodGlobalInit(CONFIG_MethodInfo *info)
{
    // Without memory the state is made with the defaults when first needed.
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    // The state is made with the defaults on first use.
    if (!g) return;
    // Cleared before the arrays go, so the views never read a released run.
    if (ConfigMethod__lastRun == g) ConfigMethod__lastRun = nullptr;
    ConfigMethod__releaseArrays(g);
    const int pivots = info->_Instrument
                           ? static_cast<int>(GantryGetNumPivots(info->_Instrument))
                           : info->NumberPivots;
    g->RegisteredPivots = pivots;
    g->Field = 0;
    // The run-wide values are reset and SetDefaults restores every parameter, so earlier SetParam
    // settings are lost.
    g->MaxSwapLevel = METHOD_MAX_SWAP_LEVEL;
    g->MaxMoves = pivots;
    g->MeritValue = 0;
    g->FibreSkyEntries = 0;
    SetDefaults(g, pivots);
}

void ConfigMethodReleaseMem(CONFIG_MethodInfo *info)
{
    auto it = States().find(Key(info));
    if (it == States().end()) return;
    // Erasing destroys the state; the last-run pointer must not survive it.
    if (ConfigMethod__lastRun == it->second.get()) ConfigMethod__lastRun = nullptr;
    States().erase(it);
}

void ConfigMethodSetSky(CONFIG_MethodInfo *info, int fibreType, int numSky, StatusType *status)
{
    CONFIG_METHOD_Global *g = ConfigMethod__stateOrFail(info, status);
    if (!g) return;
    ConfigSkyListSet(g->FibreTypesForSky, g->FibreSkyCounts, &g->FibreSkyEntries, fibreType,
                     numSky, status);
}

void ConfigMethodSetImportFile(CONFIG_MethodInfo *info, const char *file)
{
    if (!file) return;
    // The name is printed even when no state can be made; the copy is cut to the ImportFile
    // buffer.
    printf("Importfile name is %s\n", file);
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (g) snprintf(g->ImportFile, sizeof g->ImportFile, "%s", file);
}

// ---------------------------------------------------------------------------
// Parameters.

int ConfigMethodNumberParams(CONFIG_MethodInfo *) { return METHOD_NUM_PARAMS; }

void ConfigMethodParamDetails(CONFIG_MethodInfo *info, int number, const char **name,
                              char *type, double limits[2], int *numValues,
                              const char *const **values, StatusType *status)
{
    if (*status) return;
    // Parameter numbers run from 1 to METHOD_NUM_PARAMS.
    if (number < 1 || number > METHOD_NUM_PARAMS) {
        ConfigMethod__errRep(info,
                             "Attempt to get details about non-existent method-specific parameter");
        *status = CONFIG__INVAL_PARM_NO;
        return;
    }
    const CONFIG_METHOD_Global *g = ConfigMethod__stateOrFail(info, status);
    if (!g) return;
    const ParamSpec &p = Params[number - 1];
    *name = p.name;
    *type = p.type;
    // The limits come from the state, so they follow the instrument's pivot count.
    limits[0] = g->Limits[number - 1][0];
    limits[1] = g->Limits[number - 1][1];
    *numValues = p.numValues;
    *values = p.values;
}

void ConfigMethodSetParam(CONFIG_MethodInfo *info, const char *name, const char *value,
                          StatusType *status)
{
    const int i = FindParam(info, name, status);
    if (i < 0) return;
    // A null value is treated as empty, which for a choice parameter matches the first choice with
    // no "(expert)" mark.
    if (!value) value = "";
    CONFIG_METHOD_Global *g = ConfigMethod__stateOrFail(info, status);
    if (!g) return;
    const ParamSpec &p = Params[i];
    if (p.type == 'C') {
        // Choices are tried in table order and the first match wins.
        for (int c = 0; c < p.numValues; ++c)
            if (ChoiceMatches(p.values[c], value)) {
                SetChoice(g, i, c);
                return;
            }
        ConfigMethod__errRep(info, "'%s' is not one of the possible values for '%s'", value,
                             p.name);
        *status = CONFIG__INVAL_PARM_VALUE;
        return;
    }
    // 'I': a long integer, compared with the limits as one (no margin).
    char *end = nullptr;
    // Reset so that ERANGE can only come from this strtol.
    errno = 0;
    const long v = strtol(value, &end, 10);
    // An empty or non-numeric value leaves end at the start; leading blanks are skipped by strtol.
    if (end == value || !BlankTail(end)) {
        ConfigMethod__errRep(info, "'%s' is not a valid value for integer parameter '%s'", value,
                             p.name);
        *status = CONFIG__INVAL_PARM_VALUE;
        return;
    }
    const long lo = static_cast<long>(g->Limits[i][0]), hi = static_cast<long>(g->Limits[i][1]);
    // An overflowing value is reported with the clamped value strtol returns.
    if (errno == ERANGE || v < lo || v > hi) {
        ConfigMethod__errRep(info, "Parameter '%s' must be between %d and %d. %ld is invalid.",
                             p.name, static_cast<int>(lo), static_cast<int>(hi), v);
        *status = CONFIG__PARM_OUT_RANGE;
        return;
    }
    // Only the integer is stored; StringAddress stays null for integer parameters.
    g->ParameterValues[i].IntegerValue = static_cast<int>(v);
}

void ConfigMethodGetParam(CONFIG_MethodInfo *info, const char *name, char *buffer, int size,
                          StatusType *status)
{
    const int i = FindParam(info, name, status);
    if (i < 0) return;
    // A bad name is still reported even when there is no buffer to fill.
    if (!buffer || size <= 0) return;
    const CONFIG_METHOD_Global *g = ConfigMethod__stateOrFail(info, status);
    if (!g) return;
    const CONFIG_METHOD_ParamValue &v = g->ParameterValues[i];
    // Choice parameters give their text and integer ones their number, cut to size - 1 characters.
    if (Params[i].type == 'C')
        snprintf(buffer, static_cast<size_t>(size), "%s", v.StringAddress ? v.StringAddress : "");
    else
        snprintf(buffer, static_cast<size_t>(size), "%d", v.IntegerValue);
}

// ---------------------------------------------------------------------------
// The record and the test views.

const CONFIG_MethodDetails ConfigDefaultMethod = {
    CONFIG_METHOD_VERSION,
    9,
    nullptr,
    "Quenda Default Scheme",
    ConfigMethodGlobalInit,
    ConfigMethodInit,
    ConfigMethodReleaseMem,
    ConfigMethodSetSky,
    ConfigMethodAllocate,
    ConfigMethodNumberParams,
    ConfigMethodParamDetails,
    ConfigMethodSetParam,
    ConfigMethodGetParam,
    ConfigMethodSetImportFile};

int ConfigMethodPathCode(int pivot, int target, int *collidingPivot)
{
    const CONFIG_METHOD_Global *g = ConfigMethod__lastRun;
    // Answers -1 when no run is recorded, its arrays were released, or either index is out of
    // range.
    if (!g || !g->built || pivot < 0 || pivot >= g->NPiv || target < 0 || target >= g->NTargets)
        return -1;
    const uint32_t s = ConfigMethod__slot(g, pivot, target);
    // A pair without a slot reports pivot 0 as the colliding pivot.
    if (collidingPivot) *collidingPivot = s == METHOD_NO_SLOT ? 0 : g->paths.colliding[s];
    return ConfigMethod__code(g, pivot, target);
}

int ConfigMethodTargetPivot(int target)
{
    const CONFIG_METHOD_Global *g = ConfigMethod__lastRun;
    if (!g || !g->built || target < 0 || target >= g->NTargets) return -1;
    return g->TargetMatrix[static_cast<size_t>(target)].TargetPivot;
}

const std::vector<std::array<int, 3>> &ConfigMethodSkyCalls()
{
    // An empty static list, so the returned reference stays valid when no run is recorded.
    static const std::vector<std::array<int, 3>> none;
    return ConfigMethod__lastRun ? ConfigMethod__lastRun->SkyCalls : none;
}
