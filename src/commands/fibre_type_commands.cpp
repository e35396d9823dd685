// Fibre types and target criteria chosen by the user: which fibre types
// may be allocated (MarkFibreType) and whether a target meets the ticked
// selection criteria (CheckTargetCriteria).
#include "commands.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads name(0) .. name(count - 1) as booleans; false with the
// interpreter's message as the result.
bool Conf__readFlags(Tcl_Interp *interp, const char *name, size_t count, std::vector<int> &flags)
{
    for (size_t i = 0; i < count; ++i) {
        const std::string element = std::to_string(i);
        const char *value = Tcl_GetVar2(interp, name, element.c_str(), TCL_LEAVE_ERR_MSG);
        if (!value || Tcl_GetBoolean(interp, value, &flags[i]) != TCL_OK) return false;
    }
    return true;
}

// MarkFibreType arrayName
int ConfMarkFibreType(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":Wrong # args");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    std::vector<int> flags(ConfApp.Sel.InstNumFibreTypes, 0);
    if (!Conf__readFlags(interp, argv[1], flags.size(), flags)) return TCL_ERROR;
    for (int &f : flags) f = f ? 1 : 0;
    ConfApp.Sel.UseFibreType = flags;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// CheckTargetCriteria count arrayName type spect spectKnown
int ConfCheckTargetCriteria(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 6) return ConfError(interp, std::string(argv[0]) + ":Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const long count = ConfLenientInt(argv[1]);
    Tcl_ResetResult(interp);
    if (count <= 0) return TCL_OK;
    std::vector<int> flags;
    try {
        flags.resize(static_cast<size_t>(count));
    } catch (const std::exception &) {  // bad_alloc or length_error
        return ConfError(interp, std::string(argv[0]) + ": Unable to malloc flag memory");
    }
    if (!Conf__readFlags(interp, argv[2], flags.size(), flags)) return TCL_ERROR;
    const int met = GantryTargetCriteriaMet(inst, flags.data(), static_cast<unsigned>(count),
                                            argv[3][0], argv[4][0],
                                            static_cast<int>(ConfLenientInt(argv[5])));
    ConfResult(interp, met ? "1" : "0");
    return TCL_OK;
}

const ConfCommandDef FibreTypeCommands[] = {
    {"MarkFibreType", ConfMarkFibreType, nullptr},
    {"CheckTargetCriteria", ConfCheckTargetCriteria, nullptr},
};
CONF_REGISTER_COMMANDS(FibreTypeCommands);

}  // namespace
