// The command registry and the interpreter's application initialisation.
#include "commands.h"

#include <cstring>

#include <tk.h>

namespace {
ConfCommandTable *RegisteredTables = nullptr;

void Conf__atExit(ClientData)
{
    StatusType status = 0;
    WoeStop(&status);
}
}  // namespace

int (*ConfCaskInitHook)(Tcl_Interp *interp) = nullptr;

ConfCommandTable::ConfCommandTable(const ConfCommandDef *d, int n) : defs(d), count(n)
{
    next = RegisteredTables;
    RegisteredTables = this;
}

int ConfRegisteredCommandCount()
{
    int n = 0;
    for (const ConfCommandTable *t = RegisteredTables; t; t = t->next) n += t->count;
    return n;
}

const ConfCommandDef *ConfFindRegisteredCommand(const char *name)
{
    for (const ConfCommandTable *t = RegisteredTables; t; t = t->next)
        for (int i = 0; i < t->count; ++i)
            if (strcmp(t->defs[i].name, name) == 0) return &t->defs[i];
    return nullptr;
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
    if (ConfCaskInitHook) (void)ConfCaskInitHook(interp);

    for (const ConfCommandTable *t = RegisteredTables; t; t = t->next)
        for (int i = 0; i < t->count; ++i)
            Tcl_CreateCommand(interp, t->defs[i].name, t->defs[i].proc, t->defs[i].clientData,
                              nullptr);

    if (!ConfApp.Modes.batchMode) ConfInstallXHandlers(interp);

    // Neither Tcl_Main nor Tk_MainEx returns: the end-of-run work is done
    // when the interpreter library exits.
    static bool exitHandlerSet = false;
    if (!exitHandlerSet) {
        Tcl_CreateExitHandler(Conf__atExit, nullptr);
        exitHandlerSet = true;
    }
    return TCL_OK;
}
