// The Cask interpreter commands ("cask::CaskNew", ...): registration, the
// shared error routine and the helpers of every handler.  The handlers are in
// cask_commands_arg.cpp and cask_commands_item.cpp.
//
// Every command is a thin layer: it reads its words, calls Cask or Arg
// operations with an inherited status and turns the outcome into a result or
// into an error through the error routine it receives as client data, which
// sets errorCode to {CASK status} and flushes the pending reports.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cask/cask_commands_internal.h"

// ---------------------------------------------------------------------------
// Helpers.

int32_t Cask__Lenient(const char *word)
{
    // A null word is read as empty text, so it gives 0. Leading spaces and tabs are skipped, then
    // one optional sign is read, and the first non-digit ends the scan without error, so "12abc"
    // gives 12.
    const char *p = word ? word : "";
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits past INT32_MAX are still consumed but no longer added, which keeps v well inside
        // int64. For example "-3000000000" stops growing at 3000000000, becomes -3000000000 and is
        // clamped to INT32_MIN, while "-2147483648" comes out exact.
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::string Cask__Format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    // The first pass only measures the output with a null buffer. It consumes ap, so the second
    // pass needs the copy. An empty output or a negative (error) count returns an empty string.
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s;
    if (n > 0) {
        // One extra byte holds the terminator that vsnprintf writes, and it is trimmed off again
        // afterwards.
        s.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&s[0], s.size(), fmt, again);
        s.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return s;
}

void Cask__SetResult(Tcl_Interp *interp, const std::string &text)
{
    // Tcl_NewStringObj takes an int length, so any text longer than INT_MAX bytes is cut at that
    // length.
    size_t n = text.size() > INT_MAX ? INT_MAX : text.size();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(n)));
}

void Cask__SetResultId(Tcl_Interp *interp, CaskIdType id)
{
    Cask__SetResult(interp, Cask__Format("%ld", static_cast<long>(id)));
}

// A command registered with null client data falls back to TclCmdError.
CaskTclErrorRoutineType Cask__ErrorRoutine(ClientData cd)
{
    // The client data of every command is its error routine.
    return cd ? reinterpret_cast<CaskTclErrorRoutineType>(cd) : TclCmdError;
}

int Cask__ArgError(ClientData cd, Tcl_Interp *interp, const std::string &text)
{
    Cask__SetResult(interp, text);
    // The text is set first and the name passed is null, so the error routine keeps this result
    // and only sets errorCode from CASK__TCL_ARGERR.
    return Cask__ErrorRoutine(cd)(interp, nullptr, CASK__TCL_ARGERR);
}

int Cask__Fail(ClientData cd, Tcl_Interp *interp, const char *cmd, StatusType status)
{
    // The command name is passed here, so the routine replaces the result with "name:" followed by
    // the status text.
    return Cask__ErrorRoutine(cd)(interp, cmd, status);
}

int Cask__WrongArgs(ClientData cd, Tcl_Interp *interp, const char *cmd)
{
    return Cask__ArgError(cd, interp, Cask__Format("%s:wrong # args", cmd));
}

int Cask__TooManyValues(ClientData cd, Tcl_Interp *interp, const char *cmd, uint64_t count)
{
    // Called with the count before any variable is touched, so an oversized array leaves the
    // script's variables as they were.
    return Cask__ArgError(
        cd, interp,
        Cask__Format("%s:Too many values (%llu), at most %llu are returned at once\n", cmd,
                     static_cast<unsigned long long>(count),
                     static_cast<unsigned long long>(CASK_COMMAND_MAX_VALUES)));
}

int Cask__IntList(ClientData cd, Tcl_Interp *interp, const char *cmd, const char *word,
                  const char *shown, bool dimensions, int32_t *n, uint32_t *values)
{
    int count = 0;
    const char **elems = nullptr;
    // On a malformed list Tcl has already left its own message, and the error routine is not
    // called.
    if (Tcl_SplitList(interp, word, &count, &elems) != TCL_OK) return TCL_ERROR;
    int rc = TCL_OK;
    // The count is checked before any value is written, so values needs room for CASK_MAX_DIMS
    // entries. elems is freed on this path because Tcl_SplitList allocated it.
    if (count < 1 || count > CASK_MAX_DIMS) {
        Tcl_Free(reinterpret_cast<char *>(elems));
        return Cask__ArgError(cd, interp,
                              Cask__Format("%s:Invalid number of dimensions, must be 1 to %d - "
                                           "\"%s\"\n",
                                           cmd, static_cast<int>(CASK_MAX_DIMS), shown));
    }
    bool negative = false;
    for (int i = 0; i < count && rc == TCL_OK; ++i) {
        int v = 0;
        // The loop stops at the first element that is not an integer and leaves Tcl's message as
        // the result. A negative element is stored as 0 and flagged. With "3 -1", a dimension list
        // fails with CASK__INVDIMS, while any other list silently gets {3,0}.
        rc = Tcl_GetInt(interp, elems[i], &v);
        if (v < 0) negative = true;
        values[i] = v < 0 ? 0 : static_cast<uint32_t>(v);
    }
    Tcl_Free(reinterpret_cast<char *>(elems));
    if (rc != TCL_OK) return rc;
    // A negative dimension would become a huge unsigned one: refuse it.
    if (negative && dimensions) return Cask__Fail(cd, interp, cmd, CASK__INVDIMS);
    *n = count;
    return TCL_OK;
}

// ---------------------------------------------------------------------------
// The error routine and texts.

int TclCmdError(Tcl_Interp *interp, const char *name, StatusType status)
{
    // Only a named call replaces the result. errorCode is always set to {CASK <status in
    // decimal>}, and TCL_ERROR is returned even when status is 0.
    if (name) Cask__SetResult(interp, std::string(name) + ":" + GetErrorString(status));
    char code[24];
    snprintf(code, sizeof code, "%ld", static_cast<long>(status));
    Tcl_SetErrorCode(interp, "CASK", code, static_cast<char *>(nullptr));
    if (status) {
        // Deliver the reports of the failing operation before the command
        // returns (WoeFlush clears its own status argument).
        StatusType flush = status;
        WoeFlush(&flush);
    }
    return TCL_ERROR;
}

const char *GetErrorString(StatusType status)
{
    // The text lives in one static buffer, so each call may overwrite the text an earlier call
    // returned.
    static char text[256];
    const int fac = MessFacility(status);
    const int num = MessNumber(status);
    // ours holds only when status equals the code rebuilt from its own facility and number.
    const bool ours = (status == MessCode(fac, num));
    if (ours && fac == CASK__FACNUM) {
        // Texts that scripts match on, kept as they have always read.
        if (num == 109) return "CASK:Invalid type cod";
        if (num == 115) return "CASK:Not a top level object ";
        if (num == 136) return "ARG:Error in command arguments";
        if (num == 137) return "ARG:Unspecified error in Tcl command";
    }
    if (ours && fac == ARG__FACNUM && num == 102) return "ARG:Object is not a strin";
    if (ours && ((fac == CASK__FACNUM && num >= 100 && num <= 135) ||
                 (fac == ARG__FACNUM && num >= 100 && num <= 103))) {
        char msg[200];
        // Only message texts beginning with '&' are used: the '&' is dropped and "CASK:" or "ARG:"
        // is put in front. Any other text falls through to the generic message below.
        if (MessGetMsg(status, MESS_M_TEXT, sizeof msg, msg) && msg[0] == '&') {
            snprintf(text, sizeof text, "%s:%s", fac == CASK__FACNUM ? "CASK" : "ARG", msg + 1);
            return text;
        }
    }
    // "%%x" prints a literal "%x" before the hex digits, so status 255 reads "code = 255 (%xff)".
    snprintf(text, sizeof text,
             "Uknown error code (not CASK or ARG) return from an Cask or Arg routine, code = %d "
             "(%%x%x)",
             static_cast<int>(status), static_cast<unsigned>(status));
    return text;
}

void CaskTclWoeRep(Tcl_Interp *interp, StatusType *status)
{
    // Each non-empty line of the interpreter result becomes its own report. Empty lines are
    // skipped, so "a\n\nb\n" reports "a" and then "b".
    std::string result = Tcl_GetStringResult(interp);
    size_t at = 0;
    while (at < result.size()) {
        size_t nl = result.find('\n', at);
        if (nl == std::string::npos) nl = result.size();
        // "%s" delivers the line unchanged, as WOE_M_NOFMT would.
        if (nl > at) WoeRep(0, status, "%s", result.substr(at, nl - at).c_str());
        at = nl + 1;
    }
}

// ---------------------------------------------------------------------------
// Registration.

namespace {

// This has the same signature as CreateCommand, so CaskTclAddCommands can be given any creator
// that takes a name without its prefix.
typedef void (*CaskTclCreateRoutineType)(Tcl_Interp *interp, const char *name, Tcl_CmdProc *proc,
                                         ClientData cd, Tcl_CmdDeleteProc *deleteProc);

// Runs a handler so that no exception reaches the interpreter.
template <Cask__CmdProc *Proc>
int Cask__Guarded(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // No exception crosses into the interpreter. bad_alloc maps to CASK__NOMEM and any other
    // exception to CASK__TCL_CMDERR, both reported under argv[0].
    try {
        return Proc(cd, interp, argc, argv);
    } catch (const std::bad_alloc &) {
        return Cask__ErrorRoutine(cd)(interp, argv[0], CASK__NOMEM);
    } catch (...) {
        return Cask__ErrorRoutine(cd)(interp, argv[0], CASK__TCL_CMDERR);
    }
}

struct CaskCommand {
    // The name carries no "cask::" prefix; the create routine adds it.
    const char *name;
    Tcl_CmdProc *proc;
};

// In registration order.
const CaskCommand CaskCommands[] = {
    {"ArgNew", Cask__Guarded<Cask__ArgNewCmd>},
    {"ArgGet", Cask__Guarded<Cask__ArgGetCmd>},
    {"ArgGetType", Cask__Guarded<Cask__ArgGetTypeCmd>},
    {"ArgPutString", Cask__Guarded<Cask__ArgPutStringCmd>},
    {"ArgPuti", Cask__Guarded<Cask__ArgPutiCmd>},
    {"ArgPutc", Cask__Guarded<Cask__ArgPutcCmd>},
    {"ArgPuts", Cask__Guarded<Cask__ArgPutsCmd>},
    {"ArgPutus", Cask__Guarded<Cask__ArgPutusCmd>},
    {"ArgPutu", Cask__Guarded<Cask__ArgPutuCmd>},
    {"ArgPutf", Cask__Guarded<Cask__ArgPutfCmd>},
    {"ArgPutd", Cask__Guarded<Cask__ArgPutdCmd>},
    {"ArgDelete", Cask__Guarded<Cask__ArgDeleteCmd>},
    {"CaskArrayCell", Cask__Guarded<Cask__ArrayCellCmd>},
    {"CaskArrayGet", Cask__Guarded<Cask__ArrayGetCmd>},
    {"args", Cask__Guarded<Cask__ArgsCmd>},
    {"CaskList", Cask__Guarded<Cask__ListCmd>},
    {"CaskRead", Cask__Guarded<Cask__ReadCmd>},
    {"CaskReadFree", Cask__Guarded<Cask__ReadFreeCmd>},
    {"CaskWrite", Cask__Guarded<Cask__WriteCmd>},
    {"CaskFind", Cask__Guarded<Cask__FindCmd>},
    {"CaskCopy", Cask__Guarded<Cask__CopyCmd>},
    {"CaskInsert", Cask__Guarded<Cask__InsertCmd>},
    {"CaskExtract", Cask__Guarded<Cask__ExtractCmd>},
    {"CaskRename", Cask__Guarded<Cask__RenameCmd>},
    {"CaskInfo", Cask__Guarded<Cask__InfoCmd>},
    {"CaskIndex", Cask__Guarded<Cask__IndexCmd>},
    {"CaskFreeId", Cask__Guarded<Cask__FreeIdCmd>},
    {"CaskDelete", Cask__Guarded<Cask__DeleteCmd>},
    {"CaskFindByPath", Cask__Guarded<Cask__FindByPathCmd>},
    {"CaskNew", Cask__Guarded<Cask__NewCmd>},
    {"CaskCell", Cask__Guarded<Cask__CellCmd>},
    {"CaskInsertCell", Cask__Guarded<Cask__InsertCellCmd>},
    {"CaskFillArray", Cask__Guarded<Cask__FillArrayCmd>},
    {"CaskResize", Cask__Guarded<Cask__ResizeCmd>},
    {"CaskGetExtra", Cask__Guarded<Cask__GetExtraCmd>},
    {"CaskPutExtra", Cask__Guarded<Cask__PutExtraCmd>},
    {"CaskPut", Cask__Guarded<Cask__PutCmd>},
    {"CaskGet", Cask__Guarded<Cask__GetCmd>},
};

// The global commands of the Cask level (no "cask::" prefix).
const CaskCommand CaskGlobalCommands[] = {
    {"LeakPrep", Cask__Guarded<TclLeakPrep>},
    {"LeakCheck", Cask__Guarded<TclLeakCheck>},
};

// Creates "cask::" followed by the name.
void CreateCommand(Tcl_Interp *interp, const char *name, Tcl_CmdProc *proc, ClientData cd,
                   Tcl_CmdDeleteProc *deleteProc)
{
    std::string full = std::string("cask::") + name;
    Tcl_CreateCommand(interp, full.c_str(), proc, cd, deleteProc);
}

void CaskTclAddCommands(Tcl_Interp *interp, CaskTclErrorRoutineType error,
                        CaskTclCreateRoutineType create)
{
    // Each command gets the error routine as its client data and no delete procedure.
    for (const CaskCommand &c : CaskCommands)
        create(interp, c.name, c.proc, reinterpret_cast<ClientData>(error), nullptr);
}

}  // namespace

int Cask_Init(Tcl_Interp *interp)
{
    // The package is provided before any command is created. A bad_alloc part way through the loop
    // returns TCL_ERROR with the earlier commands already created.
    if (Tcl_PkgProvide(interp, "Cask", "0.0") != TCL_OK) return TCL_ERROR;
    try {
        CaskTclAddCommands(interp, TclCmdError, CreateCommand);
    } catch (const std::bad_alloc &) {
        return TCL_ERROR;
    }
    // Scripts may call the commands with the prefix or import them.
    if (Tcl_Namespace *ns = Tcl_FindNamespace(interp, "cask", nullptr, 0))
        Tcl_Export(interp, ns, "*", 0);
    return TCL_OK;
}

int CaskAddCommands(Tcl_Interp *interp)
{
    (void)Cask_Init(interp);
    for (const CaskCommand &c : CaskGlobalCommands)
        Tcl_CreateCommand(interp, c.name, c.proc, reinterpret_cast<ClientData>(TclCmdError),
                          nullptr);
    return TCL_OK;
}
