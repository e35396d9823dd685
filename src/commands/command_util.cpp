// Helpers shared by the command handlers: the selected-instrument check,
// lenient integer reading and status results.
#include "commands.h"

#include <cctype>
#include <vector>

GantryType ConfSelected(Tcl_Interp *interp, const char *cmd)
{
    if (ConfApp.Instrument && ConfApp.Instrument->Info) return ConfApp.Instrument->Info;
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, cmd, ":Zevoriviv not yet initialised", static_cast<char *>(nullptr));
    return nullptr;
}

long ConfLenientInt(const char *text)
{
    if (!text) return 0;
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
        if (value > (0x7FFFFFFFL - 9) / 10) break;  // stays within 32 bits
        value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

int ConfStatusError(Tcl_Interp *interp, const char *prefix, StatusType status, int msgLen)
{
    std::vector<char> msg(static_cast<size_t>(msgLen > 1 ? msgLen : 2));
    MessGetMsg(status, 0, static_cast<int>(msg.size()), msg.data());
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, prefix, msg.data(), static_cast<char *>(nullptr));
    return TCL_ERROR;
}
