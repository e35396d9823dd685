// Manual allocation and bookkeeping: the per-pivot part of a configuration.
#include "commands.h"

#include <string>

#include "field/field.h"

void DoMakeAllocated(CaskIdType top, CaskIdType pivots, StatusType *status)
{
    if (*status) return;
    GantryType inst = ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr;
    ConfMakeObjects(top, pivots, inst ? GantryUnallocatedType(inst) : 'U', status);
}

namespace {

// MakeAllocated configId pivotsId
int ConfMakeAllocated(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 3) {
        Tcl_SetResult(interp, const_cast<char *>("wrong # args"), TCL_STATIC);
        return TCL_ERROR;
    }
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    StatusType status = 0;
    DoMakeAllocated(static_cast<CaskIdType>(ConfLenientInt(argv[1])),
                    static_cast<CaskIdType>(ConfLenientInt(argv[2])), &status);
    if (status) return ConfStatusError(interp, "\nError Making Allocated Objects Structure\n", status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

const ConfCommandDef ManualAllocCommands[] = {
    {"MakeAllocated", ConfMakeAllocated, nullptr},
};
CONF_REGISTER_COMMANDS(ManualAllocCommands);

}  // namespace
