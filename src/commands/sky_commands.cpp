// Sky positions: a sky position added by hand, the sky grid, CBS pairs,
// removing every sky allocation and the per-fibre-type sky counts.
//
// Every addition is one change (ConfAppendTargets): the items are looked up,
// the names checked and the list grown before anything is written, and a
// failure leaves the configuration as it was.
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cask/cask_tools.h"
#include "field/config_view.h"
#include "field/field.h"

// Places a target's CBS pair: with only an RA offset the pair keeps the declination and its RA
// moves by dRa / cos(cdec), cdec being the field centre's declination, so dRa 0.0001 at cdec 60
// degrees gives ra + 0.0002; with no offset at all it returns false and no pair is placed.
bool ConfCbsPairPlace(double ra, double dec, double cra, double cdec, double dRa, double dDec,
                      bool raGiven, bool decGiven, double *pairRa, double *pairDec)
{
    if (!decGiven) {
        if (!raGiven) return false;
        *pairRa = ra + dRa / cos(cdec);
        *pairDec = dec;
        return true;
    }
    // With a declination offset, the shifted RA fixes the angle theta, and the pair is moved by
    // dDec along that direction, its RA part scaled by 1 / cos(dec).
    const double t = ra + dRa / cos(cdec);
    // Plain double arithmetic: a zero denominator gives an infinite
    // quotient and theta = +-pi/2.
    const double theta = atan(1.0 / (-tan(fabs(t - cra)) * sin(cdec)));
    *pairRa = t - dDec * cos(theta) / cos(dec);
    *pairDec = dec - dDec * sin(theta);
    return true;
}

namespace {

CaskIdType Conf__id(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// Null when no instrument is selected.
GantryType Conf__inst() { return ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr; }

// A plate position (microns) cut toward zero to the integer it is held as.
void Conf__platePosition(double v, int32_t *out, StatusType *status)
{
    // Does nothing after an earlier failure, so several conversions can run in a row and only the
    // first failure is reported.
    if (*status) return;
    // Values that are not finite or whose truncation would leave the int32 range fail with
    // CONF__CNVERR; within range 12.7 becomes 12 and -12.7 becomes -12.
    if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) {
        *status = CONF__CNVERR;
        WoeRep(0, status, "Plate position %g is out of range", v);
        return;
    }
    *out = static_cast<int32_t>(std::trunc(v));
}

// The sky entries of one place: one of the instrument's user sky type, or,
// for the Kestrel family observing at two different wavelengths, "_s1" of
// type "B" and "_s2" of type "C".
struct Conf__skyEntry {
    std::string suffix;
    char type;
};
std::vector<Conf__skyEntry> Conf__skyEntries(GantryType inst)
{
    // Any instrument name beginning with Kestrel qualifies, and only while the two observing
    // wavelengths differ; each place then gets two entries.
    if (strncmp(GantryGetInstName(inst), "Kestrel", 7) == 0 &&
        ConfApp.Obs.gwave != ConfApp.Obs.gwave2)
        return {{"_s1", 'B'}, {"_s2", 'C'}};
    char type = 'S', spect = 0;
    GantryTargetSkyType(inst, &type, &spect);
    return {{"", type}};
}

// The number the next added sky position's name carries:
// unallocSky + allocSky + 1 (a missing allocSky counts 0).
int Conf__skyNumberStart(CaskIdType config, StatusType *status)
{
    if (*status) return 0;
    ConfIdHolder fieldData;
    ConfFindStruct(config, "fieldData", &fieldData, status);
    int16_t unalloc = 0, alloc = 0;
    ArgGets(fieldData.get(), "unallocSky", &unalloc, status);
    if (*status) return 0;
    WoeLevel level;
    ArgGets(fieldData.get(), "allocSky", &alloc, status);
    // allocSky may be absent: CASK__NOITEM is then annulled and the count taken as 0, while any
    // other failure stays in status.
    if (*status == CASK__NOITEM) {
        WoeAnnul(status);
        alloc = 0;
    }
    // For example 4 unallocated and no allocSky item give 5, so the next position is named
    // User_Sky_5 or Grid_Sky_5.
    return unalloc + alloc + 1;
}

// Appends the sky entries 'entries' named base + suffix at plate x, y as
// one change noted in undo; *counter (unallocSky) is for the caller to
// raise by entries.size(), *last is the last element added.
void Conf__addSky(CaskIdType config, double x, double y, const std::string &base,
                  const std::vector<Conf__skyEntry> &entries, ConfIdHolder *list,
                  ConfChangeUndo *undo, ConfCounter *counter, long *last, StatusType *status)
{
    if (*status) return;
    GantryType inst = Conf__inst();
    ConfNewTarget t;
    // The mean RA and Dec come from the position as passed in, while the stored x and y are its
    // truncated integers.
    ConfPlateToMean(inst, config, x, y, &t.ra, &t.dec, status);
    Conf__platePosition(x, &t.x, status);
    Conf__platePosition(y, &t.y, status);
    if (*status) return;
    // Every added sky entry gets the same fixed priority, magnitude, wavelength index, pId and
    // comment; only name and type differ per entry.
    t.priority = 9;
    t.magnitude = 23.0;
    t.wlenIndex = -1;
    t.pId = 0;
    t.comment = "Additional Sky Position";
    std::vector<ConfNewTarget> targets;
    for (const Conf__skyEntry &e : entries) {
        t.name = base + e.suffix;
        t.type = e.type;
        targets.push_back(t);
    }
    uint32_t first = 0;
    // The counter is only bound here, not raised, so the caller raises it after committing; first
    // is the index of the first appended element, so first 10 with two entries makes *last 11.
    ConfAppendTargets(config, "unallocObject", true, targets, "unallocSky", list, undo, counter,
                      &first, status);
    *last = static_cast<long>(first + targets.size()) - 1;
}

// Adds the sky entries of one place at once; returns how many were added.
int Conf__addSkyPlace(CaskIdType config, double x, double y, const std::string &base,
                      const std::vector<Conf__skyEntry> &entries, long *last, StatusType *status)
{
    ConfIdHolder list;
    ConfChangeUndo undo;
    ConfCounter counter;
    Conf__addSky(config, x, y, base, entries, &list, &undo, &counter, last, status);
    if (*status) return 0;
    // The commit comes only after every step succeeded; without it the change is taken back, so a
    // failure leaves no partial place.
    undo.commit();
    *counter.p = static_cast<int16_t>(*counter.p + static_cast<int>(entries.size()));
    return static_cast<int>(entries.size());
}

// Appends the CBS pairs 'pairs' to the program list (or the guide list) as
// one change, their plate positions converted as ConvertXy converts.
void Conf__addPairs(CaskIdType config, bool guide, const std::vector<ConfNewTarget> &pairs,
                    StatusType *status)
{
    // An empty pair list returns without touching the configuration or the status.
    if (*status || pairs.empty()) return;
    const char *listName = guide ? "unallocGuide" : "unallocObject";
    ConfIdHolder list;
    ConfChangeUndo undo;
    ConfCounter counter;
    uint32_t first = 0;
    ConfAppendTargets(config, listName, !guide, pairs, guide ? "unallocGui" : "unallocObj", &list,
                      &undo, &counter, &first, status);
    // The appended pairs are converted from index first on; a conversion failure leaves the change
    // uncommitted, so the appended pairs are not kept either.
    ConfConvertFrom(Conf__inst(), config, list.get(), first, status);
    if (*status) return;
    undo.commit();
    *counter.p = static_cast<int16_t>(*counter.p + static_cast<int>(pairs.size()));
}

// Appended to a target's name to name its pair.
const char *const Conf__pairSuffix = "-cbspair";

}  // namespace

void ConfDoAddSkyPosition(CaskIdType config, double x, double y, const char *name, char type,
                          long *index, StatusType *status)
{
    if (*status) return;
    // A single entry of the given type and name with no suffix; index receives the position of the
    // added element.
    Conf__addSkyPlace(config, x, y, name, {{"", type}}, index, status);
}

void ConfDoAddCBSPair(CaskIdType config, const char *name, double ra, double dec, char type,
                      int16_t priority, double magnitude, int16_t pId, int16_t wlenIndex,
                      const char *comment, StatusType *status)
{
    // Types other than 'P' (program list) and 'F' (guide list) add nothing and leave status
    // unchanged.
    if (*status || (type != 'P' && type != 'F')) return;
    ConfNewTarget t;
    t.name = std::string(name) + Conf__pairSuffix;
    t.comment = comment;
    t.ra = ra;
    t.dec = dec;
    t.type = type;
    t.priority = priority;
    t.magnitude = magnitude;
    t.pId = pId;
    // Only program pairs carry a wavelength index; guide pairs get -1, as in Conf__makePairs.
    t.wlenIndex = type == 'P' ? wlenIndex : -1;
    Conf__addPairs(config, type == 'F', {t}, status);
}

void ConfMakeSkyvals(CaskIdType config, StatusType *status)
{
    // A configuration without an objects item is left as it is, with status unchanged.
    if (*status || !ConfHasItem(config, "objects")) return;
    GantryType inst = Conf__inst();
    ConfIdHolder objects, fieldData;
    ConfFindStruct(config, "objects", &objects, status);
    ConfFindStruct(config, "fieldData", &fieldData, status);
    ConfSpan<char> type;
    ConfBindArray(objects.get(), "type", true, &type, status);
    if (*status) return;
    std::vector<int16_t> count(ConfApp.Sel.InstNumFibreTypes, 0);
    // Only pivots that both the instrument and the type array cover are counted.
    const uint32_t n = std::min<uint32_t>(GantryGetNumPivots(inst), type.n);
    for (uint32_t p = 0; p < n && !*status; ++p) {
        if (!GantryIsTargetSky(inst, type[p])) continue;
        const int f = ConfWhichSpec(static_cast<long>(p), nullptr, status);
        // Fibre types outside 0 to InstNumFibreTypes - 1 are skipped rather than counted.
        if (!*status && f >= 0 && static_cast<size_t>(f) < count.size()) ++count[f];
    }
    for (size_t f = 0; f < count.size(); ++f) {
        // Counts are written as allocSky1, allocSky2 and so on, one per fibre type with zeros
        // included, so two fibre types and three sky pivots all of the first type give 3 and 0.
        const std::string name = "allocSky" + std::to_string(f + 1);
        ArgPuts(fieldData.get(), name.c_str(), count[f], status);
    }
}

namespace {

// Reports go to the script; the result is the command's line and the
// status's message (at most 200 characters).
int Conf__failure(Tcl_Interp *interp, const char *prefix, StatusType status)
{
    // A separate status lets the pending reports be flushed without disturbing the failure status
    // being turned into the result.
    StatusType flush = 0;
    WoeFlush(&flush);
    return ConfStatusError(interp, prefix, status, 201);
}

// AddSkyPosition configId xPixel yPixel varName zoom xOffset yOffset
int ConfAddSkyPosition(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 8) return ConfError(interp, "Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    double xPixel = 0, yPixel = 0, zoom = 0, xOffset = 0, yOffset = 0;
    if (!ConfGetFiniteDouble(interp, argv[2], &xPixel) ||
        !ConfGetFiniteDouble(interp, argv[3], &yPixel) ||
        !ConfGetFiniteDouble(interp, argv[5], &zoom) ||
        !ConfGetFiniteDouble(interp, argv[6], &xOffset) ||
        !ConfGetFiniteDouble(interp, argv[7], &yOffset))
        return TCL_ERROR;
    // Both are rejected before any conversion, with the command name leading the message.
    if (zoom == 0.0 || ConfDisplayScale() == 0.0)
        return ConfError(interp, std::string(argv[0]) + ":zoom and display scale must not be 0");
    const double window = ConfApp.Display.MimicWindowSize;
    StatusType status = 0;
    int32_t x = 0, y = 0;
    // Each axis adds its offset, scaled by window size and zoom, to the pixel position before
    // ConfDispToPlate turns it into a plate position; the first argument picks the axis.
    Conf__platePosition(ConfDispToPlate(false, xPixel + xOffset * window * zoom, zoom), &x,
                        &status);
    Conf__platePosition(ConfDispToPlate(true, yPixel + yOffset * window * zoom, zoom), &y,
                        &status);
    const CaskIdType config = Conf__id(argv[1]);
    // A conversion failure makes this return 0 without reading, and Conf__addSky then does
    // nothing, so the failure surfaces at the status check.
    const int k = Conf__skyNumberStart(config, &status);
    const std::string base = "User_Sky_" + std::to_string(k);
    ConfIdHolder list;
    ConfChangeUndo undo;
    ConfCounter counter;
    long last = 0;
    const std::vector<Conf__skyEntry> entries = Conf__skyEntries(inst);
    Conf__addSky(config, x, y, base, entries, &list, &undo, &counter, &last, &status);
    if (status) return Conf__failure(interp, "\nError Setting Sky Position\n", status);
    // last is 0-based, so the variable gets a 1-based number: first element 10 with one entry
    // gives "11".
    const std::string number = std::to_string(last + 1);
    if (!Tcl_SetVar(interp, argv[4], number.c_str(), TCL_LEAVE_ERR_MSG))
        return TCL_ERROR;  // undo takes the entries back
    // The counter is raised only once the change is committed.
    undo.commit();
    *counter.p = static_cast<int16_t>(*counter.p + static_cast<int>(entries.size()));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetSkyGrid configId
int ConfSetSkyGrid(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType config = Conf__id(argv[1]);
    StatusType status = 0;
    uint32_t pivots = 0;
    {
        ConfIdHolder objects;
        ConfSpan<double> ra;
        ConfFindStruct(config, "objects", &objects, &status);
        ConfBindArray(objects.get(), "ra", true, &ra, &status);
        pivots = ra.n;
    }
    if (status) return Conf__failure(interp, "\nError Setting Sky Grid\n", status);
    const int n = static_cast<int>(pivots);
    // The pivot count is the length of the objects ra array; it sets the angular step of the grid.
    ConfMessage(interp, ("SkyGrid: " + std::to_string(n)).c_str());

    const double radius = GantryGetFieldRadius(inst);
    // With n pivots the step phi is 2 pi / n; an n of 0 leaves the loop below without a pass.
    const double phi = 6.28318530718 / n;
    const double r1 = 0.87 * radius, r2 = 0.64 * radius, r3 = 0.37 * radius;
    int k = Conf__skyNumberStart(config, &status);
    const std::vector<Conf__skyEntry> entries = Conf__skyEntries(inst);
    int places = 0, added = 0;
    double c = 0.0, s = 0.0;
    // Each point is its own committed change and takes the next grid number; a failed point leaves
    // k, places and added unchanged, and places committed before it stay in the configuration.
    auto point = [&](double r) {
        long last = 0;
        const int got = Conf__addSkyPlace(config, r * c, r * s, "Grid_Sky_" + std::to_string(k),
                                          entries, &last, &status);
        if (!got) return;
        added += got;
        ++places;
        ++k;
    };
    for (int i = 0; i < n && !status; ++i) {
        // Only every fifth index recomputes the angle, half a step past i * phi; the middle and
        // inner rings reuse the last one, so with n = 40 the point at i = 8 lies at 5.5 phi, and i
        // = 0 puts all three rings on one angle.
        if (i % 5 == 0) {
            const double theta = i * phi + phi / 2;
            c = cos(theta);
            s = sin(theta);
            point(r1);
        }
        // For n = 40 this gives 8 outer places, 5 middle ones (i = 0, 8, 16, 24, 32) and 4 inner
        // ones (0, 13, 26, 39).
        if (i % 8 == 0) point(r2);
        if (i % 13 == 0) point(r3);
    }
    // The summary is sent even after a failure, so the script sees how many places were kept.
    char line[120];
    snprintf(line, sizeof line, "Sky grid: %d sky positions added (%d entries)", places, added);
    ConfMessage(interp, line);
    if (status) return Conf__failure(interp, "\nError Setting Sky Grid\n", status);
    ConfResult(interp, "OK");
    return TCL_OK;
}

// The CBS pairs of the elements of one list present now, for the targets
// of type 'want' (program or guide).
void Conf__makePairs(CaskIdType config, bool guide, double dRa, double dDec, bool raGiven,
                     bool decGiven, int *added, StatusType *status)
{
    if (*status) return;
    const char *listName = guide ? "unallocGuide" : "unallocObject";
    ConfIdHolder list, fieldData;
    ConfListView v;
    ConfFindStruct(config, listName, &list, status);
    ConfFindStruct(config, "fieldData", &fieldData, status);
    ConfBindList(list.get(), listName, &v, status);
    // Every item the pairs copy must be present before any pair is built; the wavelength index is
    // needed only for the program list.
    if (!*status && (!v.priority || !v.magnitude || !v.pId || !v.comment ||
                     (!guide && !v.wlenIndex))) {
        *status = CASK__NOITEM;
        WoeRep(0, status, "The %s list lacks an item its CBS pairs copy", listName);
    }
    double cra = 0, cdec = 0;
    ArgGetd(fieldData.get(), "appRa", &cra, status);
    ArgGetd(fieldData.get(), "appDec", &cdec, status);
    if (*status) return;
    const char want = guide ? 'F' : 'P';
    std::vector<ConfNewTarget> pairs;
    // Only elements present when the list was bound are visited, so the pairs appended below are
    // not themselves paired in this call.
    for (uint32_t i = 0; i < v.n; ++i) {
        if (v.type[i] != want) continue;
        ConfNewTarget t;
        if (!ConfCbsPairPlace(v.ra[i], v.dec[i], cra, cdec, dRa, dDec, raGiven, decGiven, &t.ra,
                              &t.dec))
            continue;
        const std::string_view name = v.name.at(i);
        t.name = std::string(name) + Conf__pairSuffix;
        // name.width counts the terminating character, so a pair name of width characters or more
        // would not fit; the first such target stops the call with nothing added.
        if (t.name.size() >= v.name.width) {
            *status = CASK__TOOLONG;
            WoeRep(0, status, "Target %u (%.*s) of %s: its CBS pair's name would not fit in %u "
                   "characters", i + 1, static_cast<int>(name.size()), name.data(), listName,
                   v.name.width - 1);
            return;
        }
        t.comment = std::string(v.comment.at(i));
        t.type = want;
        t.priority = v.priority[i];
        t.magnitude = v.magnitude[i];
        t.pId = v.pId[i];
        t.wlenIndex = guide ? -1 : v.wlenIndex[i];
        pairs.push_back(std::move(t));
    }
    // All pairs of the list are appended as one change, so added only grows when that change is
    // kept.
    Conf__addPairs(config, guide, pairs, status);
    if (!*status) *added += static_cast<int>(pairs.size());
}

// SetCBSPairs configId deltaRaArcsec deltaDecArcsec includeFid
int ConfSetCBSPairs(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 5) return ConfError(interp, "Wrong # args");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    int dRaArcsec = 0, dDecArcsec = 0, includeFid = 0;
    if (Tcl_GetInt(interp, argv[2], &dRaArcsec) != TCL_OK ||
        Tcl_GetInt(interp, argv[3], &dDecArcsec) != TCL_OK ||
        Tcl_GetInt(interp, argv[4], &includeFid) != TCL_OK)
        return TCL_ERROR;
    // 648000 arcseconds make pi radians, so 10 arcseconds give about 4.85e-5 radians; a zero
    // offset marks that axis as not given.
    const double dRa = dRaArcsec * 3.14159265359 / 648000;
    const double dDec = dDecArcsec * 3.14159265359 / 648000;
    printf("IncludeFid %d\n", includeFid);
    fflush(stdout);
    const CaskIdType config = Conf__id(argv[1]);
    StatusType status = 0;
    int added = 0;
    Conf__makePairs(config, false, dRa, dDec, dRaArcsec != 0, dDecArcsec != 0, &added, &status);
    // Guide pairs are made only when includeFid is exactly 1, and not after the program pairs
    // failed, since Conf__makePairs returns at once on a set status.
    if (includeFid == 1)
        Conf__makePairs(config, true, dRa, dDec, dRaArcsec != 0, dDecArcsec != 0, &added,
                        &status);
    // The count is reported even on failure; it holds only the lists whose change was kept.
    ConfMessage(interp, ("CBS pairs: " + std::to_string(added) + " added").c_str());
    if (status) return Conf__failure(interp, "\nError Generating CBS Pairs\n", status);
    ConfResult(interp, "OK");
    return TCL_OK;
}

// RemoveSky pivotsId configId
int ConfRemoveSky(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 3) return ConfError(interp, "Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    // Only pivots whose inUse is exactly 1 and whose type is a sky type for the instrument are
    // deallocated; argv[1] names the pivots structure and argv[2] the configuration.
    const auto sky = [inst](int inUse, char type) {
        return inUse == 1 && GantryIsTargetSky(inst, type);
    };
    // The result is that of the last script evaluation.
    return ConfDeallocateWhere(interp, inst, Conf__id(argv[1]), Conf__id(argv[2]), sky,
                               "Deassigning Allocated Sky Fibre %ld",
                               "No Allocated Sky Fibres were found",
                               "\n(Error deallocating sky fibre)");
}

}  // namespace

// Has external linkage, unlike the command handlers, and turns the status of ConfMakeSkyvals into
// the interpreter result.
int ConfMakeSkyvalsResult(Tcl_Interp *interp, const char *config)
{
    StatusType status = 0;
    ConfMakeSkyvals(Conf__id(config), &status);
    if (status) return Conf__failure(interp, "\nError Counting Sky Fibres\n", status);
    ConfResult(interp, "OK");
    return TCL_OK;
}

namespace {

// MakeSkyvals configId
int ConfMakeSkyvalsCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "Wrong # args");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    return ConfMakeSkyvalsResult(interp, argv[1]);
}

// Script command names with their handlers, handed to CONF_REGISTER_COMMANDS.
const ConfCommandDef SkyCommands[] = {
    {"AddSkyPosition", ConfAddSkyPosition, nullptr},
    {"SetSkyGrid", ConfSetSkyGrid, nullptr},
    {"SetCBSPairs", ConfSetCBSPairs, nullptr},
    {"RemoveSky", ConfRemoveSky, nullptr},
    {"MakeSkyvals", ConfMakeSkyvalsCmd, nullptr},
};
CONF_REGISTER_COMMANDS(SkyCommands);

}  // namespace
