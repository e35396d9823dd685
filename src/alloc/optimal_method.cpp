// The optimal method: its registration record, its parameters, and the run
// (the default method first, then the lexicographic optimisation of its
// allocation, recorded with the engine and checked).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "alloc/method_internal.h"
#include "alloc/optimal_internal.h"

namespace {

// Indexes into OptimalState::params; ParamDetails takes 1-based numbers, so parameter number 1 is
// P_TIME.
enum { P_TIME = 0, P_CAP = 1, P_BUDGET = 2, NUM_PARAMS = 3 };

// Candidates per fibre: room for every target a Kestrel fibre reaches on a
// 2,000-target field; on larger fields the nearest of the highest
// priorities.
const int DefaultCap = 80;
// Candidates in one level's integer program: beyond it the program is a
// neighbourhood of the current allocation.
const int DefaultBudget = 1500;

// Per-engine state that lasts across calls: the three parameter entries, this method's copy of the
// sky requests for the model build, and the report of the last run, which ConfigOptimalLastRun
// hands out only while hasRun is true.
struct OptimalState {
    CONFIG_ParamEntry params[NUM_PARAMS];
    int skyTypes[CONFIG_MAX_SKY_TYPES] = {};
    int skyCounts[CONFIG_MAX_SKY_TYPES] = {};
    int skyEntries = 0;
    bool hasRun = false;
    ConfigOptimalReport last;
};

// Resets all three parameter entries: a 20-second time limit within 0.1 to 3600, and DefaultCap
// and DefaultBudget for the two expert integers.
void Defaults(OptimalState *s)
{
    s->params[P_TIME] = CONFIG_ParamEntry{"Time limit (seconds)", 'F', {0.1, 3600.0}, 0, nullptr, {0, nullptr, 20.0}, {}};
    s->params[P_CAP] = CONFIG_ParamEntry{"Candidates per fibre (expert)", 'I', {1.0, 100000.0}, 0, nullptr, {DefaultCap, nullptr, 0.0}, {}};
    s->params[P_BUDGET] = CONFIG_ParamEntry{"Candidates per program (expert)", 'I', {10.0, 1000000.0}, 0, nullptr, {DefaultBudget, nullptr, 0.0}, {}};
}

// Function-local static, so it is built on first use; each unique_ptr owns its state until
// ReleaseMem erases the entry.
std::unordered_map<const void *, std::unique_ptr<OptimalState>> &States()
{
    static std::unordered_map<const void *, std::unique_ptr<OptimalState>> states;
    return states;
}

// Method infos that share an engine share one state; an info without an engine gets its own, keyed
// by its address.
const void *Key(CONFIG_MethodInfoPtr info)
{
    return info->_Engine ? info->_Engine : static_cast<const void *>(info);
}

// Does nothing when a status is already set. The first lookup for a key creates the state with
// defaults, and a bad_alloc from either the map insertion or the new becomes CONFIG__NO_MEMORY.
OptimalState *State(CONFIG_MethodInfoPtr info, StatusType *status)
{
    if (*status) return nullptr;
    try {
        std::unique_ptr<OptimalState> &s = States()[Key(info)];
        if (!s) {
            s.reset(new OptimalState);
            Defaults(s.get());
        }
        return s.get();
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for the allocation method's state");
        *status = CONFIG__NO_MEMORY;
        return nullptr;
    }
}

// The hook has no status argument, so a local one is used and an allocation failure just leaves
// nothing reset. Unlike Init, this also restores the parameter defaults and forgets the last run.
void GlobalInit(CONFIG_MethodInfo *info)
{
    StatusType s = 0;
    if (OptimalState *st = State(info, &s)) {
        Defaults(st);
        st->skyEntries = 0;
        st->hasRun = false;
    }
}

void Init(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    OptimalState *st = State(info, status);
    if (!st) return;
    // Sky requests belong to one allocation setup; parameters survive Init.
    st->skyEntries = 0;
    ConfigMethodInit(info, report, reportArg, status);
}

// A later call through State recreates the state with default parameters.
void ReleaseMem(CONFIG_MethodInfo *info) { States().erase(Key(info)); }

void SetSky(CONFIG_MethodInfo *info, int fibreType, int numSky, StatusType *status)
{
    OptimalState *st = State(info, status);
    if (!st) return;
    // The request is kept here for Optimal__build's sky counts and also passed to the default
    // method, which does the first allocation.
    ConfigSkyListSet(st->skyTypes, st->skyCounts, &st->skyEntries, fibreType, numSky, status);
    ConfigMethodSetSky(info, fibreType, numSky, status);
}

int NumParams(CONFIG_MethodInfo *) { return NUM_PARAMS; }

void ParamDetails(CONFIG_MethodInfo *info, int number, const char **name, char *type,
                  double limits[2], int *numValues, const char *const **values, StatusType *status)
{
    OptimalState *st = State(info, status);
    if (!st) return;
    // Numbers run 1 to NUM_PARAMS; anything else sets CONFIG__INVAL_PARM_NO and leaves the outputs
    // untouched.
    if (number < 1 || number > NUM_PARAMS) {
        ConfigMethod__errRep(info, "Attempt to get details about non-existent method-specific parameter");
        *status = CONFIG__INVAL_PARM_NO;
        return;
    }
    const CONFIG_ParamEntry &e = st->params[number - 1];
    *name = e.Name;
    *type = e.Type;
    limits[0] = e.Limits[0];
    limits[1] = e.Limits[1];
    *numValues = e.NumValues;
    *values = e.Values;
}

CONFIG_ParamEntry *Named(CONFIG_MethodInfo *info, OptimalState *st, const char *name, StatusType *status)
{
    // A null name is looked up, and reported, as the empty string; a negative index means no
    // match.
    const int k = ConfigParamFind(st->params, NUM_PARAMS, name ? name : "");
    if (k < 0) {
        ConfigMethod__errRep(info, "'%s' is not a recognised parameter name", name ? name : "");
        *status = CONFIG__INVAL_PARM_NAME;
        return nullptr;
    }
    return &st->params[k];
}

void SetParam(CONFIG_MethodInfo *info, const char *name, const char *value, StatusType *status)
{
    OptimalState *st = State(info, status);
    if (!st) return;
    if (CONFIG_ParamEntry *e = Named(info, st, name, status)) ConfigParamSet(e, value ? value : "", status);
}

void GetParam(CONFIG_MethodInfo *info, const char *name, char *buffer, int size, StatusType *status)
{
    OptimalState *st = State(info, status);
    if (!st) return;
    if (CONFIG_ParamEntry *e = Named(info, st, name, status)) ConfigParamGet(e, buffer, size);
}

void SetImportFile(CONFIG_MethodInfo *info, const char *file) { ConfigMethodSetImportFile(info, file); }

// The default method's selections that place nothing to optimise: imports
// and sky only.
bool Optimisable(CONFIG_MethodInfo *info)
{
    const CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    // Without the default method's state there is no selection to judge, so no optimisation runs.
    if (!g) return false;
    const int s = g->ParameterValues[METHOD_P_SELECTION].IntegerValue;
    return s != METHOD_S_SKY_ONLY && s != METHOD_S_IMPORT && s != METHOD_S_IMPORT_NO_CHECKS;
}

// The start: the allocation table as the default method left it.
Optimal__Start StartOf(CONFIG_MethodInfo *info)
{
    const int npiv = info->NumberPivots;
    const CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    Optimal__Start s;
    // Every pivot starts unallocated, at angle 0 and not free; only the loop below sets these.
    s.target.assign(static_cast<size_t>(npiv), -1);
    s.theta.assign(static_cast<size_t>(npiv), 0.0);
    s.free.assign(static_cast<size_t>(npiv), 0);
    for (int i = 0; i < npiv; ++i) {
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        // An allocated state with an out-of-range target index counts as unallocated, so later
        // indexing into TargetInfo stays in range.
        const bool allocated = a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 && a.TargetIndex < info->NumberTargets;
        if (allocated) {
            s.target[static_cast<size_t>(i)] = a.TargetIndex;
            s.theta[static_cast<size_t>(i)] = a.Theta;
        }
        // Locks are honoured only when the lock list has one entry per pivot.
        const bool locked = g && static_cast<int>(g->Locked.size()) == npiv && g->Locked[static_cast<size_t>(i)];
        // Free means the optimiser may change the pivot: not broken, unallocated or validly
        // allocated, allowed to change, its fibre type not broken, not locked, and not holding a
        // pre-allocated target.
        s.free[static_cast<size_t>(i)] =
            a.State != CONFIG_BROKEN && (a.State == CONFIG_UNALLOCATED || allocated) && p.AllowAllocChange == 1 &&
            !info->FibreIsBroken(info, p.FibreType) && !locked &&
            !(allocated && info->TargetInfo[a.TargetIndex].PreAllocated);
    }
    return s;
}

// Packs the report callback and its argument so that Ask can be passed as a plain function with a
// void* context.
struct Progress {
    CONFIG_ReportFunction report;
    void *arg;
    // Builds the progress text from the priority being optimised and hands
    // ConfigMethod__progress's answer back to the solver.
    static bool Ask(void *p, int priority, double percent)
    {
        auto *pr = static_cast<Progress *>(p);
        char text[64];
        snprintf(text, sizeof text, "Optimising priority %d", priority);
        return ConfigMethod__progress(pr->report, pr->arg, text, percent);
    }
};

// Records a choice with the engine in place of 'from' (per pivot, its
// target or -1): the fibres that change are released first, then placed.
void Record(CONFIG_MethodInfo *info, const std::vector<int> &from, const std::vector<int> &toTarget,
            const std::vector<double> &toTheta, CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    const int npiv = info->NumberPivots;
    // Both loops stop at the first failing engine call.
    for (int i = 0; i < npiv && !*status; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Releases come first, so a target that moves between fibres is free before it is placed.
        // Example: pivot 3 goes from target 7 to 9 and pivot 5 from 9 to -1; this loop releases
        // both, and the next places 3 on 9 while 5 no longer holds it.
        if (from[k] == toTarget[k] || from[k] < 0) continue;
        info->NoteDeallocation(info, i, status);
        if (!*status) ConfigMethod__report(info, report, reportArg, 'D', "Optimising allocation", i, from[k], 0.0, 100.0);
    }
    for (int i = 0; i < npiv && !*status; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (from[k] == toTarget[k] || toTarget[k] < 0) continue;
        info->NoteAllocation(info, i, toTarget[k], toTheta[k], 0, status);
        if (!*status)
            ConfigMethod__report(info, report, reportArg, 'A', "Optimising allocation", i, toTarget[k], toTheta[k], 100.0);
    }
}

void Allocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    OptimalState *st = State(info, status);
    if (!st) return;
    // The report is cleared before anything can fail, so an early return never leaves an earlier
    // run's report marked as current.
    st->hasRun = false;
    st->last = ConfigOptimalReport();
    ConfigMethodAllocate(info, report, reportArg, status);
    if (*status) return;
    if (!Optimisable(info)) return;
    const auto t0 = std::chrono::steady_clock::now();
    const int npiv = info->NumberPivots;
    // Optimal__build may clear free flags through this pointer; the targets and angles are copied
    // before that and stay the default method's allocation.
    Optimal__Start start = StartOf(info);
    const std::vector<int> before = start.target;
    const std::vector<double> beforeTheta = start.theta;
    ConfigOptimalReport &out = st->last;
    std::vector<int> choice;
    Optimal__Model model;
    bool cancelled = false;
    try {
        Optimal__build(info, &start, st->params[P_CAP].Value.IntegerValue, st->skyTypes, st->skyCounts,
                       st->skyEntries, &model);
        std::vector<int> priorities;
        // Candidate levels below zero are skipped; the rest are reduced to distinct values in
        // descending order, one report entry each. Example: levels 3, 5, 3, 9 become 9, 5, 3.
        for (const Optimal__Candidate &c : model.cand)
            if (c.level >= 0) priorities.push_back(c.level);
        std::sort(priorities.rbegin(), priorities.rend());
        priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
        for (int p : priorities) {
            ConfigOptimalLevel l;
            l.priority = p;
            out.levels.push_back(l);
        }
        Progress progress{report, reportArg};
        // The time limit holds the model's making too.
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The solver gets what remains of the limit, e.g. 20 s with 3 s spent building leaves 17
        // s.
        Optimal__solve(info, model, npiv, st->params[P_TIME].Value.DoubleValue - spent,
                       st->params[P_BUDGET].Value.IntegerValue, &out.conflicts, &out.levels, &choice,
                       Progress::Ask, &progress, &cancelled);
    } catch (const std::bad_alloc &) {
        // The status stays clear and hasRun stays false; the default method's allocation is
        // already recorded.
        ConfigMethod__info(info, "Not enough memory to optimise: the default method's allocation is kept");
        return;
    } catch (...) {
        // The solver library reports its own failures by throwing (not
        // always a standard exception); none may reach the interpreter.
        ConfigMethod__info(info, "The optimiser failed: the default method's allocation is kept");
        return;
    }
    // The default method's allocation stays recorded, but the call reports cancellation.
    if (cancelled) {
        if (info->InfoRoutine) info->InfoRoutine(info->InfoArgument, "Cancel request received");
        *status = CONFIG__CANCELLED;
        return;
    }
    // The fibres the run could not change count at every level.
    for (int i = 0; i < npiv; ++i) {
        // A pivot that is not free keeps its target. A program target adds to start, found and
        // bound at its own priority and to matching at that priority and every lower one. Example:
        // priority 5 with levels 9, 5, 3 raises matching at 5 and 3, and the other three counts
        // only at 5.
        const int t = start.target[static_cast<size_t>(i)];
        if (start.free[static_cast<size_t>(i)] || t < 0 || !ConfigIsProgramTarget(info, t)) continue;
        for (ConfigOptimalLevel &l : out.levels) {
            const int pr = info->TargetInfo[t].Priority;
            if (pr == l.priority) ++l.start, ++l.found, ++l.bound;
            if (pr >= l.priority) ++l.matching;
        }
    }
    std::vector<int> target(static_cast<size_t>(npiv));
    std::vector<double> theta(static_cast<size_t>(npiv));
    for (int i = 0; i < npiv; ++i) {
        const size_t k = static_cast<size_t>(i);
        // -2 marks a pivot kept as before; a free pivot's -1 means unallocated; any other value
        // indexes model.cand.
        const int c = start.free[k] ? choice[k] : -2;
        target[k] = c == -2 ? before[k] : c >= 0 ? model.cand[static_cast<size_t>(c)].target : -1;
        theta[k] = c == -2 ? beforeTheta[k] : c >= 0 ? model.cand[static_cast<size_t>(c)].theta : 0.0;
    }
    Record(info, before, target, theta, report, reportArg, status);
    // The check first runs silently (no report function); only the check after the fallback
    // reports.
    if (!*status) info->FieldCheck(info, nullptr, nullptr, 0, status);
    if (*status) {
        // Never an invalid allocation: back to the default method's.
        WoeAnnul(status);
        ConfigMethod__info(info, "The optimised allocation failed the check: the default method's allocation is kept");
        const CONFIG_AllocInfo *a = info->AllocInfo;
        std::vector<int> now(static_cast<size_t>(npiv));
        for (int i = 0; i < npiv; ++i)
            now[static_cast<size_t>(i)] = a[i].State == CONFIG_ALLOCATED ? a[i].TargetIndex : -1;
        Record(info, now, before, beforeTheta, report, reportArg, status);
        out.fellBack = true;
        // After the fallback, each level reports its start count as found and claims no proof.
        for (ConfigOptimalLevel &l : out.levels) l.found = l.start, l.proven = false;
        if (!*status) info->FieldCheck(info, report, reportArg, 0, status);
    }
    out.ran = true;
    // Complete only when the cap dropped no candidate and the whole model fits within one
    // program's budget.
    out.complete = model.complete && static_cast<int>(model.cand.size()) <= st->params[P_BUDGET].Value.IntegerValue;
    out.candidates = static_cast<int>(model.cand.size());
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    st->hasRun = true;
    int placed = 0, placedBefore = 0;
    for (const ConfigOptimalLevel &l : out.levels) placed += l.found, placedBefore += l.start;
    ConfigMethod__info(info, "Optimised allocation: %d program targets (the default method's %d)", placed,
                       placedBefore);
}

}  // namespace

const CONFIG_MethodDetails ConfigOptimalMethod = {
    CONFIG_METHOD_VERSION, 10,        nullptr,   "Optimal (priority-lexicographic)",
    GlobalInit,            Init,      ReleaseMem, SetSky,
    Allocate,              NumParams, ParamDetails, SetParam,
    GetParam,              SetImportFile};

// Reads the state of the current method info and copies its report, but only after an Allocate
// that ran the optimiser to the end (including the fallback); otherwise it returns false and
// leaves out untouched.
bool ConfigOptimalLastRun(ConfigOptimalReport *out)
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    if (!info) return false;
    auto it = States().find(Key(info));
    if (it == States().end() || !it->second->hasRun) return false;
    *out = it->second->last;
    return true;
}
