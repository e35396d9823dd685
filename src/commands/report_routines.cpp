// The routines through which information lines and error reports reach the
// interface script (MsgOut, WoeOut), and the file-opened reports.
//
// A failing script procedure never fails the command that reported: the
// failure becomes a background error or a tkerror call, and the command's
// own interpreter result is kept.
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// RCSVersion reads the characters between the first colon and the next '$' of this text, so the
// text must keep that shape.
const char RevisionText[] = "$Revision: 11.15 $";

// Evaluates cmd (a list) at global level, returning the code; the caller's
// interpreter result is restored by the caller's saved state.
int Conf__evalGlobal(Tcl_Interp *interp, Tcl_Obj *cmd)
{
    // Holding a reference across the evaluation keeps the new list, whose count starts at zero,
    // alive while it runs; the decrement then frees it.
    Tcl_IncrRefCount(cmd);
    int code = Tcl_EvalObjEx(interp, cmd, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(cmd);
    return code;
}
}  // namespace

void ConfMessage(void *argument, const char *string)
{
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(argument);
    if (!interp) return;
    if (!string) string = "";
    // Saving the state first lets MsgOut set any result or error without changing what the
    // reporting command has left in the interpreter.
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("MsgOut", -1));
    Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj(string, -1));
    if (Conf__evalGlobal(interp, cmd) != TCL_OK) {
        std::string trace = std::string("\n(Zevoriviv InfoMessage routine for string \"") +
                            string + "\")";
        Tcl_AddErrorInfo(interp, trace.c_str());
        // The background error is raised before the state is restored, since the restore puts back
        // the saved result and would lose the message it reports.
        Tcl_BackgroundError(interp);
    }
    Tcl_RestoreInterpState(interp, saved);
}

void ConfRptConstFile(void *, const char *string, StatusType *status)
{
    // Nothing is printed once the status shows an earlier failure; the first argument is ignored
    // and the line always goes to standard output.
    if (status && *status != 0) return;
    printf("Opened constants file \"%s\"\n", string ? string : "");
    fflush(stdout);
}

void ConfRptTelModelFile(void *argument, const char *string, StatusType *status)
{
    if (status && *status != 0) return;
    if (!string) string = "";
    // With an interpreter the line reaches the script through ConfMessage and MsgOut; with none it
    // goes to standard output.
    if (argument) {
        char line[300];
        WoeSPrintf(sizeof line, line, "Opened telescope model file \"%s\"", string);
        ConfMessage(argument, line);
    } else {
        printf("Opened telescope model file \"%s\"\n", string);
        fflush(stdout);
    }
}

void RCSVersion(char *buffer, int length)
{
    if (!buffer || length <= 0) return;
    buffer[0] = '\0';
    const char *colon = strchr(RevisionText, ':');
    if (!colon) return;
    int n = 0;
    // Spaces are skipped and at most length - 1 characters are kept: from "$Revision: 11.15 $" a
    // length of 16 gives "11.15" and a length of 3 gives "11".
    for (const char *c = colon + 1; *c && *c != '$' && n < length - 1; ++c)
        if (*c != ' ') buffer[n++] = *c;
    buffer[n] = '\0';
}

void WoeHandler(void *outArg, uint32_t count, const WoeMessageType *messages,
                StatusType *status)
{
    if (status && *status != 0) return;
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(outArg);
    if (!interp) return;

    // The joined text holds at most 1998 characters; a report that does
    // not fit is cut.
    const size_t maxText = 1998;
    std::string text;
    bool alarm = false, highlight = false, bell = false;
    for (uint32_t i = 0; i < count; ++i) {
        // Separators stop once the text is full: with 1990 characters held and a 20-character
        // message next, the newline makes 1991 and only 7 of the 20 are appended.
        if (i > 0 && text.size() < maxText) text += '\n';
        // strnlen bounds the read, so a message that fills WOE_MESSAGE_LEN without a terminating
        // null is read only to that length.
        size_t len = strnlen(messages[i].message, WOE_MESSAGE_LEN);
        text.append(messages[i].message, std::min(len, maxText - text.size()));
        // Flags are gathered from every message, including those whose text was cut, so WoeOut
        // gets an option if any message asked for it.
        alarm |= (messages[i].flags & WOE_M_ALARM) != 0;
        highlight |= (messages[i].flags & WOE_M_HIGHLIGHT) != 0;
        bell |= (messages[i].flags & WOE_M_BELL) != 0;
    }

    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("WoeOut", -1));
    Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj(text.c_str(), -1));
    if (alarm) Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("-alarm", -1));
    if (highlight) Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("-highlight", -1));
    if (bell) Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("-bell", -1));

    if (Conf__evalGlobal(interp, cmd) != TCL_OK) {
        Tcl_AddErrorInfo(interp, "\n(Zevoriviv Woe Handler)");
        // The error message and errorInfo are copied before tkerror runs, because that call
        // replaces the interpreter result.
        std::string message = Tcl_GetStringResult(interp);
        const char *info = Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY);
        std::string errorInfo = info ? info : "";

        Tcl_Obj *handler = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(nullptr, handler, Tcl_NewStringObj("tkerror", -1));
        Tcl_ListObjAppendElement(nullptr, handler, Tcl_NewStringObj(message.c_str(), -1));
        if (Conf__evalGlobal(interp, handler) != TCL_OK) {
            std::string result = Tcl_GetStringResult(interp);
            // A missing tkerror is recognised in either wording of the error, and then only the
            // original errorInfo is printed.
            if (result == "invalid command name: \"tkerror\"" ||
                result == "invalid command name \"tkerror\"") {
                fprintf(stderr, "%s\n", errorInfo.c_str());
            } else {
                fprintf(stderr, "tkerror failed to handle background error.\n");
                fprintf(stderr, "    Original error: %s\n\n", errorInfo.c_str());
                fprintf(stderr, "    Error in tkerror: %s\n", result.c_str());
            }
        }
    }
    Tcl_RestoreInterpState(interp, saved);
}
