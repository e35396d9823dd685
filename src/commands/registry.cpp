// The command registry and the interpreter's application initialisation.
#include "commands.h"

#include <exception>
#include <new>
#include <string>

#include <tk.h>

#include "cask/cask_tools.h"

namespace {
// The head of a singly linked list of command tables. Each table is pushed at the front, so the
// last one constructed is visited first.
ConfCommandTable *RegisteredTables = nullptr;

// Runs at interpreter exit and stops the Woe layer, ignoring its status.
void Conf__atExit(ClientData)
{
    StatusType status = 0;
    WoeStop(&status);
}
}  // namespace

// Runs during static initialisation for each table and links it at the head of RegisteredTables.
ConfCommandTable::ConfCommandTable(const ConfCommandDef *d, int n) : defs(d), count(n)
{
    next = RegisteredTables;
    RegisteredTables = this;
}

namespace {

// Every application command runs through this guard, so that no C++
// exception (std::bad_alloc, say) unwinds into the interpreter: it becomes an
// ERROR result "<command>:<what went wrong>".
int Conf__guarded(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The client data is the ConfCommandDef that ConfCreateCommands registered with this command.
    const ConfCommandDef *def = static_cast<const ConfCommandDef *>(cd);
    // Errors use the name the command was invoked by, falling back to the registered name.
    const char *name = (argc > 0 && argv[0]) ? argv[0] : def->name;
    const char *what = nullptr;
    std::string detail;
    try {
        return def->proc(def->clientData, interp, argc, argv);
    } catch (const std::bad_alloc &) {
        what = "Out of memory";
    } catch (const std::exception &e) {
        what = "Internal error: ";
        // what() itself may throw, and then the detail is simply left empty.
        try {
            detail = e.what();
        } catch (...) {
        }
    } catch (...) {
        what = "Internal error";
    }
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, name, ":", what, detail.c_str(), static_cast<char *>(nullptr));
    return TCL_ERROR;
}

}  // namespace

int ConfCreateCommands(Tcl_Interp *interp, const ConfCommandDef *defs, int count)
{
    for (int i = 0; i < count; ++i) {
        Tcl_CmdInfo info;
        // Any name that already exists, whether a Tcl, Tk, Cask or earlier application command,
        // stops registration. Commands created before it in the same table remain.
        if (Tcl_GetCommandInfo(interp, defs[i].name, &info)) {
            Tcl_ResetResult(interp);
            Tcl_AppendResult(interp, "ConfAddCommands:Command \"", defs[i].name,
                             "\" is registered twice", static_cast<char *>(nullptr));
            return TCL_ERROR;
        }
        Tcl_CreateCommand(interp, defs[i].name, Conf__guarded,
                          const_cast<ConfCommandDef *>(&defs[i]), nullptr);
    }
    return TCL_OK;
}

int ConfWrongArgs(Tcl_Interp *interp, const char *cmd)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, cmd, ":wrong # args", static_cast<char *>(nullptr));
    return TCL_ERROR;
}

int ConfAddCommands(Tcl_Interp *interp)
{
    if (Tcl_Init(interp) == TCL_ERROR) return TCL_ERROR;
    if (!ConfApp.Modes.batchMode) {
        if (Tk_Init(interp) == TCL_ERROR) return TCL_ERROR;
        Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);
    }
    (void)CaskAddCommands(interp);

    // Registration stops at the first table that fails.
    for (const ConfCommandTable *t = RegisteredTables; t; t = t->next)
        if (ConfCreateCommands(interp, t->defs, t->count) != TCL_OK) return TCL_ERROR;

    if (!ConfApp.Modes.batchMode) ConfInstallXHandlers(interp);

    // Neither Tcl_Main nor Tk_MainEx returns: the end-of-run work is done
    // when the interpreter library exits.
    static bool exitHandlerSet = false;
    // The static flag installs the exit handler only once, however many times ConfAddCommands is
    // called.
    if (!exitHandlerSet) {
        Tcl_CreateExitHandler(Conf__atExit, nullptr);
        exitHandlerSet = true;
    }
    return TCL_OK;
}
