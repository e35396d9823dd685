// Choosing the allocation method: the engine registers several (the
// default one first, selected); the parameter commands address whichever is
// selected.  Not among the program's published commands, hence the
// namespace.
#include "commands.h"

#include <cstring>
#include <string>

namespace {

// The names of the registered methods, in registry order.
std::vector<std::string> MethodNames()
{
    std::vector<std::string> names;
    unsigned count = 0;
    StatusType status = 0;
    ConfigNumMethods(&count, &status);
    for (unsigned k = 0; k < count && !status; ++k) {
        char name[CONFIG_METHOD_NAME_LEN] = "";
        ConfigGetMethodName(static_cast<int>(k), sizeof name, name, &status);
        if (!status) names.emplace_back(name);
    }
    return names;
}

// conf::AllocationMethod ?-list | name?: the name of the selected method;
// with -list the names of every registered method (a Tcl list); with a
// name, that method is selected first (the name exactly as listed).
// Errors: "No allocation method is named \"NAME\"", and the selection's
// own refusal while an allocation or check runs.
int ConfAllocationMethod(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc > 2) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    const std::vector<std::string> names = MethodNames();
    if (argc == 2 && std::strcmp(argv[1], "-list") == 0) {
        Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
        for (const std::string &n : names)
            Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(n.c_str(), -1));
        Tcl_SetObjResult(interp, list);
        return TCL_OK;
    }
    if (argc == 2) {
        size_t k = 0;
        while (k < names.size() && names[k] != argv[1]) ++k;
        if (k == names.size())
            return ConfError(interp, std::string("No allocation method is named \"") + argv[1] + "\"");
        StatusType status = 0;
        ConfigSelectMethod(static_cast<int>(k), &status);
        if (status) {
            char message[200] = "";
            MessGetMsg(status, 0, sizeof message, message);
            WoeAnnul(&status);
            return ConfError(interp, std::string("Error Selecting Allocation Method\n") + message);
        }
    }
    const int current = ConfigCurrentMethod();
    ConfResult(interp, current >= 0 && static_cast<size_t>(current) < names.size() ? names[static_cast<size_t>(current)] : "");
    return TCL_OK;
}

const ConfCommandDef MethodCommands[] = {
    {"conf::AllocationMethod", ConfAllocationMethod, nullptr},
};
CONF_REGISTER_COMMANDS(MethodCommands);

}  // namespace
