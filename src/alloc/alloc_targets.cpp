// The target table of the field being configured, built from a
// configuration structure (or a file holding one): the pre-allocated targets
// of "objects" in pivot order, then the unallocated entries of the guide and
// object lists.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "alloc/alloc_internal.h"

namespace {

// An optional component: its identifier, or 0 when absent (no report).
CaskIdType Config__optional(CaskIdType parent, const char *name)
{
    // The lookup uses a local status, so a missing component costs the caller nothing; any failure
    // yields 0.
    CaskIdType id = 0;
    StatusType local = 0;
    CaskFind(parent, name, &id, &local);
    return local ? 0 : id;
}

// A structure that has at least one component.
bool Config__nonEmpty(CaskIdType id)
{
    // Components are numbered from 1: asking for the first one is enough to tell whether the
    // structure is empty.
    CaskIdType first = 0;
    StatusType local = 0;
    CaskIndex(id, 1, &first, &local);
    if (local) return false;
    // The identifier found is freed at once, since only its existence matters.
    CaskFreeId(first, &local);
    return true;
}

// Holds a Cask identifier and frees it when the guard goes out of scope, ignoring errors; 0 means
// nothing is held.
struct Config__IdGuard {
    CaskIdType id = 0;
    ~Config__IdGuard()
    {
        StatusType ignore = 0;
        if (id) CaskFreeId(id, &ignore);
    }
};

// The items of one target list.
struct Config__List {
    const char *name = nullptr;
    bool guide = false;
    // Set by reading the list's "x" item in Config__initTargets; it stays 0 when the list is
    // absent or empty, and Config__readList then does nothing.
    int length = 0;
    Config__IdGuard id;
    std::string desc;
};

// The table under construction.
struct Config__Build {
    std::vector<CONFIG_TargetInfo> targets;
    std::vector<char> names;
    size_t made = 0;  // may pass the table's size: then only counted

    void add(int32_t x, int32_t y, int original, int pre, char type, int priority, char spect,
             const char *name)
    {
        // Every call is counted, even past the table. For example, with a table of 5 and 7 calls,
        // made ends at 7 and only 5 entries are written; Config__initTargets compares made with
        // the size to detect this.
        const size_t k = made++;
        if (k >= targets.size()) return;
        CONFIG_TargetInfo &t = targets[k];
        t.X = x;
        t.Y = y;
        t.OriginalIndex = original;
        t.PreAllocated = pre;
        t.Type = type;
        t.Priority = static_cast<char>(priority);
        t.Spect = spect;
        // Names sit in fixed slots of CONFIG_NAME_LEN bytes; the last byte is forced to NUL, so a
        // name using every byte loses its final character.
        char *dest = &names[k * CONFIG_NAME_LEN];
        memcpy(dest, name, CONFIG_NAME_LEN);
        dest[CONFIG_NAME_LEN - 1] = '\0';
    }
};

// The entries of a list whose "allocated" flag is 0 (or that has none).
void Config__readList(GantryType inst, Config__List &list, Config__Build &build,
                      int *taken, StatusType *status)
{
    if (*status || list.length == 0) return;
    const char *d = list.desc.c_str();
    int n = list.length;
    void *name = nullptr, *x = nullptr, *y = nullptr, *type = nullptr, *priority = nullptr,
         *allocated = nullptr, *spect = nullptr;
    ConfigAccessItem(list.id.id, "name", CONFIG_NAME_LEN, d, &n, &name, nullptr, status);
    ConfigAccessItem(list.id.id, "x", 4, d, &n, &x, nullptr, status);
    ConfigAccessItem(list.id.id, "y", 4, d, &n, &y, nullptr, status);
    ConfigAccessItem(list.id.id, "type", 1, d, &n, &type, nullptr, status);
    // A field without priorities has no "priority" item: they read as 0.
    CaskIdType probe = Config__optional(list.id.id, "priority");
    // The probe identifier is freed before the read, since only presence matters; a missing item
    // leaves the pointer null, and the loop then uses 0.
    if (probe) {
        CaskFreeId(probe, status);
        ConfigAccessItem(list.id.id, "priority", 2, d, &n, &priority, nullptr, status);
    }
    probe = Config__optional(list.id.id, "allocated");
    if (probe) {
        CaskFreeId(probe, status);
        ConfigAccessItem(list.id.id, "allocated", 1, d, &n, &allocated, nullptr, status);
    }
    // Guide lists carry no spectrograph item, so their entries get spectrograph 0.
    if (!list.guide)
        ConfigAccessItem(list.id.id, "spectrograph", 1, d, &n, &spect, nullptr, status);
    if (*status) return;
    (void)inst;
    for (int j = 0; j < n; ++j) {
        // Entries flagged as allocated are skipped, because they enter the table from the
        // "objects" structure instead.
        if (allocated && Config__at<char>(allocated, j) != 0) continue;
        // OriginalIndex is the entry's position in its own list; PreAllocated is 0.
        build.add(Config__at<int32_t>(x, j), Config__at<int32_t>(y, j), j, 0,
                  Config__at<char>(type, j), priority ? Config__at<int16_t>(priority, j) : 0,
                  spect ? Config__at<char>(spect, j) : 0,
                  static_cast<const char *>(name) + static_cast<size_t>(j) * CONFIG_NAME_LEN);
        // The count feeds only the inconsistency report in Config__initTargets.
        ++*taken;
    }
}

// Rebuilds the engine's target table for one field in three passes: it counts the pre-allocated
// fibres, reads the list lengths and checks every index, then sizes the table and fills it. It
// also resets the plate's allocations to match the new table.
void Config__initTargets(ConfigEngineStruct *e, CaskIdType top, const char *source, int field,
                         StatusType *status)
{
    if (*status) return;
    // The counter is bumped on entry, before any failure, so every call changes the generation
    // that Config__targetsGeneration reports.
    ++e->targetsGeneration;
    GantryType inst = e->inst;
    const char U = GantryUnallocatedType(inst);
    // The old table is dropped first; if this call fails, the engine is left without targets.
    e->targets.clear();
    e->names.clear();
    const int P = e->NumberPivots[field];

    // Pre-allocated fibres.
    Config__IdGuard objects;
    objects.id = Config__optional(top, "objects");
    const bool haveObjects = objects.id && Config__nonEmpty(objects.id);
    char objDesc[128];
    snprintf(objDesc, sizeof objDesc, "objects in %s", source);
    void *oType = nullptr, *oIndex = nullptr;
    int allocatedCount = 0, unlisted = 0;
    // Counts the fibres whose type is not the unallocated type. A fibre with no index item, or
    // with a negative index, is "unlisted": it appears in no list, so it needs a table slot of its
    // own.
    if (haveObjects) {
        int n = P;
        ConfigAccessItem(objects.id, "type", 1, objDesc, &n, &oType, nullptr, status);
        CaskIdType probe = Config__optional(objects.id, "index");
        if (probe) {
            CaskFreeId(probe, status);
            ConfigAccessItem(objects.id, "index", 2, objDesc, &n, &oIndex, nullptr, status);
        }
        for (int i = 0; i < P && !*status; ++i) {
            if (Config__at<char>(oType, i) == U) continue;
            ++allocatedCount;
            if (!oIndex) {
                printf("ConfigInitTarget:Errant code hit\n");
                ++unlisted;
            } else if (Config__at<int16_t>(oIndex, i) < 0) {
                ++unlisted;
            }
        }
        fflush(stdout);
    }

    // The lists.
    Config__List lists[2];
    lists[0].name = "unallocGuide";
    lists[0].guide = true;
    lists[1].name = "unallocObject";
    for (Config__List &l : lists) {
        if (*status) break;
        l.desc = std::string("'") + l.name + "' in " + source;
        l.id.id = Config__optional(top, l.name);
        if (!l.id.id || !Config__nonEmpty(l.id.id)) continue;
        void *x = nullptr;
        // The list's length comes from how many "x" items are read into l.length.
        ConfigAccessItem(l.id.id, "x", 4, l.desc.c_str(), &l.length, &x, nullptr, status);
    }
    if (*status) return;

    // An index must name an entry of its own list.
    for (int i = 0; haveObjects && oIndex && i < P; ++i) {
        const char type = Config__at<char>(oType, i);
        const int index = Config__at<int16_t>(oIndex, i);
        if (type == U || index < 0) continue;
        const Config__List &l = lists[GantryIsTargetGuide(inst, type) ? 0 : 1];
        if (index >= l.length) {
            *status = CONFIG__INVAL_CONFIG;
            WoeRep(0, status, "Fibre %d is allocated to entry %d of '%s', which has %d entries",
                   i + 1, index + 1, l.name, l.length);
            return;
        }
    }

    Config__Build build;
    // The table holds both lists plus the unlisted fibres. For example, lists of 10 and 20 entries
    // with 3 pre-allocated fibres, 1 of them unlisted: the 2 indexed fibres are flagged allocated
    // in their lists, so 28 list entries plus 3 objects give 31, which equals 10 + 20 + 1.
    const size_t size = static_cast<size_t>(lists[0].length) + static_cast<size_t>(lists[1].length) +
                        static_cast<size_t>(unlisted);
    try {
        build.targets.assign(size, CONFIG_TargetInfo{0, 0, -1, 0, 0, 0, 0, nullptr});
        build.names.assign(size * CONFIG_NAME_LEN, '\0');
    } catch (const std::bad_alloc &) {
        *status = CONFIG__NO_MEMORY;
        WoeRep(0, status, "Unable to allocate target structure for %d targets (%ld bytes)",
               static_cast<int>(size), static_cast<long>(size * sizeof(CONFIG_TargetInfo)));
        return;
    }
    // The engine's Field changes only once the table has been allocated.
    e->Field = field;

    Config__Plate &plate = e->plates[field];
    // Every pivot starts unallocated, except that fibres of a broken type are marked broken.
    for (int i = 0; i < P; ++i) {
        CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
        a = CONFIG_AllocInfo{0, 0, 0, 0.0, CONFIG_UNALLOCATED, 0};
        if (GantryIsFibreBroken(inst, plate.pivots[static_cast<size_t>(i)].FibreType))
            a.State = CONFIG_BROKEN;
    }

    if (haveObjects) {
        int n = P;
        void *name = nullptr, *x = nullptr, *y = nullptr, *theta = nullptr, *spect = nullptr,
             *priority = nullptr;
        ConfigAccessItem(objects.id, "name", CONFIG_NAME_LEN, objDesc, &n, &name, nullptr, status);
        ConfigAccessItem(objects.id, "x", 4, objDesc, &n, &x, nullptr, status);
        ConfigAccessItem(objects.id, "y", 4, objDesc, &n, &y, nullptr, status);
        ConfigAccessItem(objects.id, "theta", 8, objDesc, &n, &theta, nullptr, status);
        ConfigAccessItem(objects.id, "spectrograph", 1, objDesc, &n, &spect, nullptr, status);
        ConfigAccessItem(objects.id, "priority", 2, objDesc, &n, &priority, nullptr, status);
        for (int i = 0; i < P && !*status; ++i) {
            const char type = Config__at<char>(oType, i);
            // Fibres of the unallocated type, or of type 0, take no table entry.
            if (type == U || type == 0) continue;
            // k is the index this target will have in the table, and it is recorded in the fibre's
            // allocation.
            const int k = static_cast<int>(build.made);
            const char sp = Config__at<char>(spect, i);
            const int32_t tx = Config__at<int32_t>(x, i), ty = Config__at<int32_t>(y, i);
            build.add(tx, ty, oIndex ? Config__at<int16_t>(oIndex, i) : -1, 1, type,
                      Config__at<int16_t>(priority, i), sp,
                      static_cast<const char *>(name) + static_cast<size_t>(i) * CONFIG_NAME_LEN);
            // The allocation is recorded only when the slot exists, so no allocation points past
            // the table.
            if (static_cast<size_t>(k) < size) {
                CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
                a.TargetIndex = k;
                a.X = tx;
                a.Y = ty;
                a.Theta = Config__at<double>(theta, i);
                a.State = CONFIG_ALLOCATED;
            }
            const int fibreType = plate.pivots[static_cast<size_t>(i)].FibreType;
            // An incompatible allocation is reported on a local status: it is kept and does not
            // fail the build.
            if (!GantryTargetPivotCompatible(inst, type, sp, fibreType)) {
                StatusType local = 0;
                WoeRep(0, &local, "Fibre %d allocated to an incompatible target", i + 1);
                WoeRep(0, &local, "Fibre type was %d, target type %d, target spect %d", fibreType,
                       static_cast<int>(type), static_cast<int>(sp));
                WoeRep(0, &local, "Allocation specified in 'objects' structure in '%s'", source);
            }
        }
    }

    int taken[2] = {0, 0};
    for (int l = 0; l < 2 && !*status; ++l) {
        StatusType local = 0;
        // Each list reads on its own status, so a failed read is not passed on; its missing
        // entries then surface as the count mismatch below.
        Config__readList(inst, lists[l], build, &taken[l], &local);
    }

    // made counts every add call, so any mismatch with the computed size fails the build with the
    // counts explained.
    if (!*status && build.made != size) {
        *status = CONFIG__INVAL_CONFIG;
        WoeRep(0, status, "Internal inconsistency in Cask structure.");
        WoeRep(0, status, "%s %d %s %d %s", "Objects sub-structure shows", allocatedCount,
               "allocated targets, of which", unlisted, "are not indexed into the target lists.");
        WoeRep(0, status, "So %d objects should be shown as unallocated in the target lists.",
               allocatedCount - unlisted);
        WoeRep(0, status, "%s %d %s %d %s", "But the target lists show ", taken[0],
               "unallocated guide objects and ", taken[1], "unallocated target objects.");
    }
    if (*status) {
        // No table: and no allocation may point into one.
        for (int i = 0; i < P; ++i) {
            CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
            if (a.State == CONFIG_ALLOCATED) a = CONFIG_AllocInfo{0, 0, 0, 0.0, CONFIG_UNALLOCATED, 0};
        }
        return;
    }

    e->NUnGuide = e->NUnTarget = 0;
    // ObjName pointers are set only now, because build.names is never resized after assign and its
    // buffer moves to the engine by swap.
    for (size_t k = 0; k < size; ++k) {
        CONFIG_TargetInfo &t = build.targets[k];
        t.ObjName = &build.names[k * CONFIG_NAME_LEN];
        // Entries whose OriginalIndex is not -1 are counted, with type 'F' counted as guides.
        if (t.OriginalIndex != -1) ++(t.Type == 'F' ? e->NUnGuide : e->NUnTarget);
        // A target off the field gets priority 100, which the why routines read as "outside".
        if (!GantryOnField(inst, t.X, t.Y)) t.Priority = 100;
    }
    // Swapping hands the buffers, and with them the ObjName pointers, to the engine without
    // copying.
    e->targets.swap(build.targets);
    e->names.swap(build.names);
}

}  // namespace

// Loads the target table for a plate that has already been built, from a Cask structure when
// configId is nonzero, or otherwise from a file. The routines record is then viewed onto the
// result.
void ConfigSetTargets(const char *file, CaskIdType configId, int field,
                      CONFIG_ReportFunction, void *, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    // Only a built plate within CONFIG_MAX_FIELDS can take targets.
    if (field < 0 || field >= CONFIG_MAX_FIELDS || !e->plates[field].built) {
        *status = CONFIG__INVAL_CONFIG;
        WoeRep(0, status, "Field plate %d does not exist", field);
        return;
    }
    if (configId) {
        // A structure that is not there would read as one without targets.
        CaskCodeType code = 0;
        CaskInfo(configId, nullptr, &code, nullptr, nullptr, status);
        if (!*status && code != CASK_STRUCT) *status = CASK__NOTSTRUCT;
        if (*status) {
            WoeRep(0, status, "Configuration structure %ld cannot be read", static_cast<long>(configId));
            return;
        }
        Config__initTargets(e, configId, "Cask structure", field, status);
    } else {
        CaskIdType top = 0;
        // A null file name is read as an empty name.
        CaskRead(file ? file : "", &top, status);
        if (*status) {
            WoeRep(0, status, "Error reading target allocation file '%s'", file ? file : "");
            return;
        }
        char source[256];
        snprintf(source, sizeof source, "target information file %s", file);
        Config__initTargets(e, top, source, field, status);
        // The file's structure is released once the table is built, whatever the outcome, ignoring
        // errors.
        StatusType ignore = 0;
        CaskReadFree(top, &ignore);
        CaskFreeId(top, &ignore);
    }
    // The view is refreshed even after a failure, so the record never keeps pointers into the
    // discarded table.
    Config__viewPlate(e);
    // A cancelled status has its pending reports flushed before returning.
    if (*status == CONFIG__CANCELLED) WoeFlush(status);
}

unsigned long Config__targetsGeneration(const CONFIG_MethodInfo *info)
{
    // The generation is bumped on each rebuild attempt, so a caller can compare two readings to
    // tell whether the table may have changed.
    return Config__engine(const_cast<CONFIG_MethodInfoPtr>(info))->targetsGeneration;
}
