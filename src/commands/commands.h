// The application shell: process-wide application state, the observation
// context, the command registry, and the routines through which information
// and error reports reach the interface script.  The instrument table is in
// instruments/instrument.h.
#ifndef COMMANDS_COMMANDS_H
#define COMMANDS_COMMANDS_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <tcl.h>

#include "alloc/alloc.h"
#include "cask/cask.h"
#include "gantry/gantry.h"
#include "instruments/instrument.h"
#include "woe/woe.h"

// ---------------------------------------------------------------------------
// Fixed sizes of the texts of the application state.
enum { CONF_PATH_LEN = 1024, CONF_STAT_NAME_LEN = 80 };

// Allocation statistics of one fibre type.
struct FibreStatStruct {
    char Name[CONF_STAT_NAME_LEN];
    int32_t Fibres, AllocToSky, AllocToGuide, AllocToObject, Unallocated, FibreSkyCount,
        Targets, Skies, NotInUse;
};

// The process-wide application state, in named parts.  Touched only from
// the interpreter's thread.

// The selection: the instrument, its constants, the current plate with its
// details and telescope model, the per-fibre-type arrays and the engine
// state.  Initialise builds a whole new one aside and switches it in at
// once; SetPlate replaces the plate's part the same way.
struct ConfSelection {
    InstrumentEntry *Instrument = nullptr;  // selected instrument, none until Initialise
    CaskIdType InstConstDetails = 0;        // the instrument's constants (GantryConsAccess)
    CaskIdType InstFieldDetails = 0;        // the current plate's details in them
    unsigned CurrentField = 0;              // current plate, from 0
    GantryModelType *TelModel = nullptr;    // telescope model of the current plate
    unsigned InstNumFibreTypes = 0;
    std::vector<int> UseFibreType;              // 1: fibres of the type may be used
    std::vector<FibreStatStruct> FibreTypeStats;
    ConfigEngineState Engine;               // the allocation engine's state
};

// The observation conditions and the model parameters the conversions use
// (see the observation context below).
struct ConfObservation {
    unsigned TelModelNumParams = 0;
    std::vector<double> TelModelParams;      // for the next conversion
    std::vector<double> TelModelParamsUsed;  // by the last conversion
    double gtemp = 285.0;                   // ambient temperature, kelvin
    double gpress = 900.0;                  // pressure, millibar
    double ghumid = 0.5;                    // relative humidity, 0-1
    double gwave = 0.6;                     // observing wavelength, micrometres
    double gwave2 = 0.6;                    // second wavelength, micrometres
};

// The plate display.
struct ConfDisplay {
    unsigned MimicWindowSize = 0, MimicCircleRadius = 0, MimicCircleOffset = 0;  // pixels
    short useGrey = 0;
    int XErrorCount = 0;
};

// The modes the program runs in.
struct ConfModes {
    int ExpertAllowed = 0;
    int EnableAllFibres = 0;
    int ImportOnlyMode = 0;
    std::string ImportFile;  // allocations to import, given to every new engine state
    short batchMode = 0;
    short sysgenMode = 0;  // instruments not prepared (-tk_version and friends)
    // Non-zero while an allocation or a check runs: its progress call-backs
    // may process interface events, and no command may change what it works
    // on meanwhile (ConfRefuseWhenBusy).
    int Busy = 0;
    // Non-zero while the engine's report routine runs the script's AllocRpt:
    // the script then records the engine's allocations with AllocateFibre
    // and DeallocateFibre, which Busy otherwise refuses.
    int Reporting = 0;
};

struct ConfAppState {
    ConfSelection Sel;
    ConfObservation Obs;
    ConfDisplay Display;
    ConfModes Modes;
    time_t FileTime = 0;                     // time stamp for parameter files
    char ExecutableDir[CONF_PATH_LEN] = "";  // ends in "/", or empty
    char ConfigFilesDir[CONF_PATH_LEN] = "";
    char ScriptPath[CONF_PATH_LEN] = "";
};
extern ConfAppState ConfApp;

// ---------------------------------------------------------------------------
// Command registry.  Each subsystem keeps a table of its commands in its own
// file and registers it with one CONF_REGISTER_COMMANDS line there;
// ConfAddCommands creates every registered command in the interpreter.
struct ConfCommandDef {
    const char *name;
    Tcl_CmdProc *proc;
    ClientData clientData;
};

class ConfCommandTable {
public:
    ConfCommandTable(const ConfCommandDef *defs, int count);
    const ConfCommandDef *defs;
    int count;
    ConfCommandTable *next;
};
#define CONF_CMD_CAT2(a, b) a##b
#define CONF_CMD_CAT(a, b) CONF_CMD_CAT2(a, b)
#define CONF_REGISTER_COMMANDS(table)                                                    \
    static ConfCommandTable CONF_CMD_CAT(ConfCommandTable_, __LINE__)(                  \
        table, static_cast<int>(sizeof(table) / sizeof((table)[0])))

// Creates the count commands of defs, each run through the guard that turns
// a C++ exception into an ERROR result.  A name the interpreter already
// knows (a command registered twice, or one of the Cask level's) is refused:
// TCL_ERROR with the result naming it, and the commands before it stay.
int ConfCreateCommands(Tcl_Interp *interp, const ConfCommandDef *defs, int count);

// The interpreter's application initialisation procedure.
int ConfAddCommands(Tcl_Interp *interp);

// Sets the "wrong # args"-style ERROR result "<cmd>:wrong # args" and returns
// TCL_ERROR.
int ConfWrongArgs(Tcl_Interp *interp, const char *cmd);

// ---------------------------------------------------------------------------
// Start-up.
struct ConfStartOptions {
    int batch = 0;
    int sysgen = 0;
    int printTkVersion = 0;
    int useAllFibres = 0;
};
// Scans argv[1..argc-1] (each argument against every option, by prefix).
void ConfScanOptions(int argc, const char *const argv[], ConfStartOptions *opts);

// Locates the directory of the executable named 'name' (argv[0]) into
// buffer (capacity length), ending in "/": PATH search, symbolic links
// followed, "." and ".." components removed.  Returns 0 on success or an
// errno value (ENOENT, ENAMETOOLONG, EINVAL); buffer is unchanged on failure.
// *known is 1 when the result fitted.
int ImpZExeDir(const char *name, char *buffer, int length, int *known);

// Chooses the interface script path into buffer (capacity length):
// CONFIGURE_SCRIPT, else CONFIGURE_DIR/configure.tcl, else
// ExecutableDir + configure.tcl.  Returns 0, or ENAMETOOLONG when the path
// does not fit (the buffer is then empty).
int ConfScriptPath(const char *invocation, const char *exeDir, char *buffer, int length);

// Points TCL_LIBRARY / TK_LIBRARY at tcl_dir / tk_dir beside the executable
// when those directories exist.
void ConfSetLibraryEnvironment(const char *exeDir);

// ---------------------------------------------------------------------------
// Report routines.
void ConfMessage(void *argument, const char *string);
void ConfRptConstFile(void *argument, const char *string, StatusType *status);
void ConfRptTelModelFile(void *argument, const char *string, StatusType *status);
void RCSVersion(char *buffer, int length);
void WoeHandler(void *outArg, uint32_t count, const WoeMessageType *messages,
                StatusType *status);

// The selected instrument's family record; the selection must exist.
const InstrumentRecord &ConfRecord();

// The plate number as the user counts it, for a plate index from 0.
int ConfUserPlate(unsigned field);

// The selected instrument's handle, or null (with the ERROR result
// "<cmd>:Zevoriviv not yet initialised" set) when none is selected.
GantryType ConfSelected(Tcl_Interp *interp, const char *cmd);

// Sets the interpreter result to text; ConfError also returns TCL_ERROR.
void ConfResult(Tcl_Interp *interp, const std::string &text);
int ConfError(Tcl_Interp *interp, const std::string &text);

// Reads an integer leniently: leading blanks, an optional sign and the
// leading digits; 0 when there are none.
long ConfLenientInt(const char *text);

// Reads a decimal with the interpreter's strict parsing and refuses one
// that is not finite ("inf" passes the interpreter's own check); false with
// the interpreter result set on failure.
bool ConfGetFiniteDouble(Tcl_Interp *interp, const char *text, double *value);

// True when the whole plate (its radius including the park area, both
// sides) drawn at 'zoom' lies within display coordinates an int holds;
// otherwise ERROR "<cmd>:zoom out of range" and false.
bool ConfZoomOk(Tcl_Interp *interp, const char *cmd, double zoom);

// Checks a pivot number (from 1) against the instrument's pivots; 'low' is
// the lowest number allowed (1, or 0 where 0 means "no pivot").  Otherwise
// ERROR "Illegal Pivot Number %ld\nMust be between %ld and %d" and false.
bool ConfPivotOk(Tcl_Interp *interp, GantryType inst, long pivot, long low = 1);

// Sets the interpreter result to "<prefix>" followed by the message of the
// status (at most msgLen-1 characters) and returns TCL_ERROR.
int ConfStatusError(Tcl_Interp *interp, const char *prefix, StatusType status, int msgLen = 101);

// The refusals that scripts expect as the result "Error" with a normal
// return (no instrument, a file that cannot be written): the message
// 'format' with 'text' goes out at once through WoeOut.  Returns TCL_OK.
int ConfRefuseOut(Tcl_Interp *interp, const char *format, const char *text);

// Composes a file's text in memory with 'write' and, when that succeeded,
// makes it the whole of 'fileName' (CaskWriteFileSafely): the file is
// complete or untouched.  A failed composition gives ERROR "Error in
// <command>" and a newline followed by the status's message; a file that
// cannot be written ConfRefuseOut "Error Opening File %s".
int ConfWriteComposed(Tcl_Interp *interp, const char *command, const char *fileName,
                      const std::function<void(FILE *, StatusType *)> &write);

// Adds 'objects' to a configuration with every pivot parked (the plate's
// details 'pivots'), unless it has one.
void DoMakeAllocated(CaskIdType top, CaskIdType pivots, StatusType *status);

// The fibre type (from 0) of a pivot (from 0) of the current plate and its
// description (may be null); a selection must exist.
int ConfWhichSpec(long pivot, const char **description, StatusType *status);

// Evaluates the script's "DummyDeallocateFib N" for every pivot N (from 1,
// up to the instrument's count) of a fibre type in use for which
// pick(inUse, type) holds (its inUse element in the plate's details
// 'pivots', its objects type in 'top'), reading both afresh for each pivot:
// the procedure changes the structure.  The info line 'each' (formatted
// with N as a long) goes before each call, 'none' when there was none.  A
// failing call ends it with TCL_ERROR, 'errorInfo' added to the error
// information; the result is otherwise left as the last call left it.
int ConfDeallocateWhere(Tcl_Interp *interp, GantryType inst, CaskIdType pivots, CaskIdType top,
                        const std::function<bool(int inUse, char type)> &pick, const char *each,
                        const char *none, const char *errorInfo);

// Composes a listing in memory: 'write' writes it on a stream; on success
// *text holds it all (to be written whole with CaskWriteFileSafely).  A
// stream without memory is CONF__MALLOC, reported.
void ConfComposeText(const std::function<void(FILE *, StatusType *)> &write, std::string *text,
                     StatusType *status);

// True when fibres of type f (from 0) may be allocated and deallocated.
bool ConfFibreTypeInUse(int f);

// Keeps FibreTypeStats current for one allocation (sign +1) or
// deallocation (-1) of a pivot of fibre type f to a target of type code
// 'type', spectrograph code 'spect' at plate position x, y (microns).  As
// UpdateFibreStats counts them, Unallocated changes only for a usable pivot
// and the per-type target counts only for a target on the field.
void ConfStatsNote(GantryType inst, int f, bool usable, char type, char spect, int32_t x,
                   int32_t y, int sign);

// Plate microns to display pixels (and back) at a zoom, before the final
// truncation toward zero; ConfCvtX/ConfCvtY are the truncated forms the
// instruments' drawing routines take (held to the int range: a caller
// checks the zoom with ConfZoomOk first).
double ConfDisplayScale();
double ConfPlateToDisp(bool yAxis, double microns, double zoom);
double ConfDispToPlate(bool yAxis, double pixels, double zoom);
int ConfCvtX(void *data, double microns, double zoom);
int ConfCvtY(void *data, double microns, double zoom);

// While an allocation or check runs (ConfApp.Modes.Busy), sets the ERROR
// result "<cmd>:Not possible while an allocation or check is running" and
// returns true; the commands that change the selection, the plate, a
// configuration or the observation parameters call it first.
bool ConfRefuseWhenBusy(Tcl_Interp *interp, const char *cmd);

// Raises one of the ConfApp.Modes counters (Busy, Reporting) for a scope.
struct ConfModeScope {
    int &mode;
    explicit ConfModeScope(int &counter) : mode(counter) { ++mode; }
    ~ConfModeScope() { --mode; }
    ConfModeScope(const ConfModeScope &) = delete;
    ConfModeScope &operator=(const ConfModeScope &) = delete;
};

// ---------------------------------------------------------------------------
// The observation context: conversions between sky and plate with the
// current telescope model, observation conditions and model parameters.
// Sky positions are apparent RA, Dec (radians) about the field centre
// (cra, cdec, apparent); "field" positions are the model's focal-plane x, y
// and "plate" positions the positioner's (microns); mjd is the UTC of the
// observation.  Status conventions as everywhere; a selection must exist.

// Prepares the model for a pointing (cenWave) and observing (obsWave)
// wavelength, micrometres.  ConfObsPrepareGeneral: both the general
// observing wavelength.
void ConfObsPrepare(double mjd, double cenWave, double obsWave, StatusType *status);
void ConfObsPrepareGeneral(double mjd, StatusType *status);
// The inputs of the model's last preparation (model null: none yet), and
// their replay, which puts the model back in the state that preparation
// left (its reports are annulled: one that failed fails again alike).
// Conversions between preparations take their own mjd, so these inputs are
// the whole of the prepared state.
struct ConfObsPrepared {
    GantryModelType *model = nullptr;
    double mjd = 0, temp = 0, pres = 0, humid = 0, cenWave = 0, obsWave = 0;
    std::vector<double> params;
};
ConfObsPrepared ConfObsLastPrepared();
void ConfObsRestorePrepared(const ConfObsPrepared &prepared);
// Sky to field and plate position (field may be null).
void ConfObsSkyToPlate(double cra, double cdec, double ra, double dec, double mjd,
                       double *xp, double *yp, double field[2], StatusType *status);
// Field position to sky.
void ConfObsFieldToSky(double cra, double cdec, double xf, double yf, double mjd, double *ra,
                       double *dec, StatusType *status);
// Plate position to sky.
void ConfObsPlateToSky(double cra, double cdec, double xp, double yp, double mjd, double *ra,
                       double *dec, StatusType *status);
// Apparent to observed place: hour angle and zenith distance (radians).
void ConfObsAppToObserved(double ra, double dec, double *ha, double *zd, StatusType *status);
// Records the model parameters as those of the positions now held
// (ParamsChanged compares against them).
void ConfObsParamsUsed();

// The mean J2000 place (radians) of a plate position (microns) of the
// configuration 'config' (its fieldData's appRa, appDec and configMjd), as
// PlateXYtoRaDec gives it: the model prepared for the pointing wavelength.
void ConfPlateToMean(GantryType inst, CaskIdType config, double xp, double yp, double *ra,
                     double *dec, StatusType *status);
struct wavelensType;
// The observing wavelength (micrometres) of a target of fibre type 'type'
// whose field wavelength slot is wlenIndex (-1: none): the slot's when it
// has one, else the fibre type's; 0 (which the model refuses) for an empty
// slot or a value that is not finite.
double ConfElementWavelength(GantryType inst, char type, int wlenIndex, const wavelensType &wlens);
// The plate position (microns; field: the model's focal-plane x, y, may be
// null) of a target at mean J2000 (ra, dec) (radians) with the proper
// motions its comment gives, through the star-independent parameters amprms
// of mjd (slaMappa) and the model as last prepared.
void ConfMeanToPlate(double cra, double cdec, double ra, double dec, const char *comment,
                     double mjd, const double amprms[21], double *xp, double *yp,
                     double field[2], StatusType *status);
// Converts the elements from 'from' on of the target structure 'structure'
// of 'config' to plate positions exactly as ConvertXy does (the same
// wavelengths, proper motions and guide derivatives).
void ConfConvertFrom(GantryType inst, CaskIdType config, CaskIdType structure, uint32_t from,
                     StatusType *status);

// Sky positions and CBS pairs (sky_commands.cpp).  Both append as one
// change: on failure the configuration is left as it was.
// One sky position at plate x, y (microns) of type 'type' in unallocObject;
// *index: its element.  A selection must exist.
void ConfDoAddSkyPosition(CaskIdType config, double x, double y, const char *name, char type,
                          long *index, StatusType *status);
// The CBS pair of a target named 'name' ("-cbspair" is appended) at mean
// place ra, dec: to unallocObject for type "P", unallocGuide for "F", and
// nothing for any other type.
void ConfDoAddCBSPair(CaskIdType config, const char *name, double ra, double dec, char type,
                      int16_t priority, double magnitude, int16_t pId, int16_t wlenIndex,
                      const char *comment, StatusType *status);
// The place of the CBS pair of a target at mean ra, dec (radians) for the
// offsets dRa, dDec (radians; raGiven/decGiven: each non-zero) about the
// field centre cra, cdec: the RA offset is a distance on the sky at the
// centre's declination.  False when both offsets are zero (no pair).
bool ConfCbsPairPlace(double ra, double dec, double cra, double cdec, double dRa, double dDec,
                      bool raGiven, bool decGiven, double *pairRa, double *pairDec);
// Sets fieldData's "allocSky%d" of every fibre type to the number of its
// fibres allocated to sky; a configuration without objects is left alone.
void ConfMakeSkyvals(CaskIdType config, StatusType *status);
// The work of the MakeSkyvals command for the configuration identifier
// text 'config': "OK", or ERROR with "\nError Counting Sky Fibres\n" and
// the status's message once the reports have been delivered.
int ConfMakeSkyvalsResult(Tcl_Interp *interp, const char *config);

// Lantern (integral-field unit) settings: in use, position angle (degrees),
// scale text and the angle offset added to the field's angle.  The scale
// is "1:1" or "1:1.67" (any text other than "1:1" is taken as "1:1.67").
struct ConfLanternData {
    int inUse = 0;
    double angle = 0.0;
    char scale[16] = "1:1";
    double offset = -90.0;
};
ConfLanternData ConfCGetLanternData();
// A new field's Lantern settings (in use, position angle, scale), as
// ConvertAscii sets them from the field it reads.
void ConfLanternFromField(int inUse, double posangle, const char *scale);
// The result of a command that made a new configuration 'top': its
// identifier, with fracVar (when given) set to 1 when the date had a time
// of day; the structure is deleted when the variable cannot be set.
int ConfNewFieldResult(Tcl_Interp *interp, CaskIdType top, const char *fracVar, int fracDay);
// The time of day (fraction of a day, UT) of a field whose date has none:
// local midnight at the instrument's telescope (0 when the site is unknown).
double ConfFieldTimeOfDay(GantryType inst);
// Stores the settings.  A change of the angle of a unit in use, or the unit
// coming into use, sets the Egret telescope model's position angle (for the
// next conversion); the unit going out of use puts the default back.
void ConfCSetLanternData(const ConfLanternData &data);
// Gives a new instrument's model parameters (its defaults) the position
// angle of a Lantern unit in use, so that settings made before the
// instrument was chosen are the ones its conversions use.
void ConfApplyLantern(GantryType inst, std::vector<double> &params);

// ---------------------------------------------------------------------------
// The allocation engine's report routines (alloc_reports.cpp); 'argument' is
// the interpreter.  Each report becomes one call of a script procedure,
// evaluated at global level as a list of words, so no text of the engine
// or of a target is ever read as script.  Pivots and targets arrive from 0
// and go to the script from 1; numbers as "%d" and "%f".

// Evaluates the words as one command at global level; the interpreter's
// code.
int ConfCallScript(Tcl_Interp *interp, const std::vector<std::string> &words);

// Progress of an interactive run or a check: AllUpdate description percent.
// Progress of a batch run: AllUpdateBatch type pivot target uguide|uobj
// theta description percent.  Both answer 1 (cancel) exactly when the
// procedure returned "1".  A failing call is counted, shown as a background
// error while there are few, and the tenth answers 1 after reporting
// "Allocation Aborted due to too many (10) errors".
int ReportRoutine(void *argument, char type, const char *description, int pivot, int guide,
                  int target, int32_t x, int32_t y, double theta, double percent);
int ReportRoutineBatch(void *argument, char type, const char *description, int pivot, int guide,
                       int target, int32_t x, int32_t y, double theta, double percent);

// An allocation (allocated 1) or deallocation (0) the engine recorded:
// AllocRpt 1|0 pivot target uguide|uobj theta, run with
// ConfApp.Modes.Reporting set so that the procedure may record it with
// AllocateFibre or DeallocateFibre.  Nothing is done when the status is
// bad.  A failing call is counted as above and as a lost report; the tenth
// failure sets CONF__RPTERR.
void ConfAllocRpt(void *argument, int allocated, int pivot, int guide, int target, int32_t x,
                  int32_t y, double theta, StatusType *status);

// The failure counts of the current run: every failed script call, and the
// failed AllocRpt calls among them.  An allocation run resets both; at
// CONF_MAX_REPORT_ERRORS failures the run is cancelled.
enum { CONF_MAX_REPORT_ERRORS = 10 };
void ConfReportCountersReset();
int ConfReportFailures();
int ConfLostReports();

// X error handling and bitmaps (interactive mode only).
void ConfInstallXHandlers(Tcl_Interp *interp);

// Build identification texts.
extern const char *ConfigVersion;
extern const char *ConfigSystemVersion;
extern const char *ConfigDate;

#endif
