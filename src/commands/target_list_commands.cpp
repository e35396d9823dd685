// The target lists and the allocations: compressing the lists for saving
// (CompressUnalloc) and giving the allocated targets back to them
// (AllocToUnalloc, AllocAddToUnalloc).
#include "commands.h"

#include <string>

#include "field/config_view.h"
#include "field/field.h"

namespace {

CaskIdType Conf__id(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// CompressUnalloc configId
int ConfCompressUnalloc(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "wrong # args");
    const CaskIdType top = Conf__id(argv[1]);
    StatusType status = 0;
    ConfIdHolder guides, others, objects;
    ConfFindStruct(top, "unallocGuide", &guides, &status);
    ConfFindStruct(top, "unallocObject", &others, &status);
    // Both lists go to ConfRemoveAlloc with the shared status, so a failure in finding either list
    // reaches the final check.
    ConfRemoveAlloc(guides.get(), &status);
    ConfRemoveAlloc(others.get(), &status);
    // The objects index is deleted only when objects and its index item are present; missing items
    // are not errors.
    if (!status && ConfHasItem(top, "objects")) {
        ConfFindStruct(top, "objects", &objects, &status);
        if (!status && ConfHasItem(objects.get(), "index")) {
            ConfIdHolder index;
            CaskFind(objects.get(), "index", index.out(), &status);
            CaskDelete(index.get(), &status);
        }
    }
    // Pending reports are flushed with a separate status, and the script gets one fixed message
    // whatever step failed.
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfError(interp, "Error Compressing the Unallocated Object Structures");
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// AllocToUnalloc configId, AllocAddToUnalloc configId (append set)
int Conf__moveTargets(Tcl_Interp *interp, int argc, const char *argv[], bool append)
{
    // Copied first so the command name can lead every error message.
    const std::string cmd = argv[0];
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, cmd + ":Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    StatusType status = 0;
    // append selects the AllocAddToUnalloc behaviour; the move is given the selected instrument's
    // number of fibre types.
    const ConfMoveResult r =
        ConfAllocToUnalloc(Conf__id(argv[1]), inst, append, ConfApp.Sel.InstNumFibreTypes, &status);
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfStatusError(interp, (cmd + ":Bad status failure\n").c_str(), status, 201);
    }
    // A good status can still end as an error: nothing allocated, or an uncompressed structure,
    // each with its own message.
    if (r == CONF_MOVE_NOTHING)
        return ConfError(interp, cmd + ":This makes no sense, there are no allocated objects");
    if (r == CONF_MOVE_UNCOMPRESSED)
        return ConfError(interp, cmd + ":You have tried to run this command un an uncompressed "
                                       "structure, this does not work");
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int ConfAllocToUnallocCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Conf__moveTargets(interp, argc, argv, false);
}

int ConfAllocAddToUnalloc(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Conf__moveTargets(interp, argc, argv, true);
}

// Script command names with their handlers; both move commands share Conf__moveTargets.
const ConfCommandDef TargetListCommands[] = {
    {"CompressUnalloc", ConfCompressUnalloc, nullptr},
    {"AllocToUnalloc", ConfAllocToUnallocCmd, nullptr},
    {"AllocAddToUnalloc", ConfAllocAddToUnalloc, nullptr},
};
CONF_REGISTER_COMMANDS(TargetListCommands);

}  // namespace
