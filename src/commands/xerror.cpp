// The X error handler and the two bitmaps the interface script uses.
//
// X errors are counted; the second switches the display to synchronous mode
// so later errors are reported at the request that caused them, and the
// tenth ends the program.
#include "commands.h"

#include <cstdio>
#include <string>

#include <X11/Xlib.h>
#include <tk.h>

namespace {

const std::string PlusLine(55, '+');

// Writes the interpreter's procedure call stack, innermost first.
const char CallStackScript[] =
    "if {[info level] > 0} {\n"
    "    puts stderr \"Error location is \"\n"
    "    for {set _l [info level]} {$_l > 0} {incr _l -1} {\n"
    "        puts stderr \"Level $_l: [info level $_l]\"\n"
    "    }\n"
    "    unset _l\n"
    "} else {\n"
    "    puts stderr \"Error occured at global level\"\n"
    "}";

// "exit 1" evaluated from inside the handler would re-enter Xlib (Tk
// destroys its windows on exit) while Xlib is still handling the error, and
// the program hangs instead of ending; so the exit runs once the handler
// has returned.
void Conf__exitOnIdle(ClientData clientData)
{
    Tcl_Eval(static_cast<Tcl_Interp *>(clientData), "exit 1");
}

void Conf__write(Tcl_Channel chan, const std::string &text)
{
    Tcl_WriteChars(chan, text.c_str(), static_cast<int>(text.size()));
}

int XError(ClientData clientData, XErrorEvent *event)
{
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(clientData);
    Tcl_Channel chan = Tcl_GetStdChannel(TCL_STDERR);
    if (!chan) return 1;

    char errorText[81];
    XGetErrorText(event->display, event->error_code, errorText, sizeof errorText);
    errorText[sizeof errorText - 1] = '\0';
    ++ConfApp.Display.XErrorCount;

    char line[200];
    Conf__write(chan, PlusLine + "\n");
    snprintf(line, sizeof line, "Zevoriviv:X error handler hit\a (hit number %d)\n",
             ConfApp.Display.XErrorCount);
    Conf__write(chan, line);
    Conf__write(chan, std::string("Error detected:\n ") + errorText + "\n");
    snprintf(line, sizeof line, "  Protocol request: %d\n", event->request_code);
    Conf__write(chan, line);
    snprintf(line, sizeof line, "  Resource ID:      0x%lx\n", event->resourceid);
    Conf__write(chan, line);
    snprintf(line, sizeof line, "  Minor Op code:    %d\n", event->minor_code);
    Conf__write(chan, line);
    snprintf(line, sizeof line, "  Serial Number:    %ld\n",
             static_cast<long>(event->serial));
    Conf__write(chan, line);
    Tcl_Flush(chan);

    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Eval(interp, CallStackScript);
    Tcl_RestoreInterpState(interp, saved);

    if (ConfApp.Display.XErrorCount == 2) {
        Conf__write(chan, "Setting X protocol to Synchronous\n");
        XSynchronize(event->display, True);
    }
    if (ConfApp.Display.XErrorCount <= 9) {
        Conf__write(chan, "Attempting to continue\n" + PlusLine + "\n");
        Tcl_Flush(chan);
        return 0;
    }
    Conf__write(chan, "ZEVORIVIV:too many errors, am exiting\n");
    Tcl_Flush(chan);
    Tcl_DoWhenIdle(Conf__exitOnIdle, interp);
    return 1;
}

// 16x16 X bitmaps: two bytes a row, the first byte the left eight pixels,
// least significant bit leftmost.
const unsigned char ArrowBits[] = {
    0x00, 0xc0, 0x00, 0xe0, 0x00, 0xf0, 0x04, 0x78, 0x0c, 0x3c, 0x0c, 0x1e, 0x0c, 0x0f, 0x8c, 0x07,
    0xcc, 0x03, 0xec, 0x01, 0xfc, 0x00, 0x7c, 0x00, 0xfc, 0x0f, 0xfc, 0x1f, 0x00, 0x00, 0x00, 0x00};
const unsigned char TickBits[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x30, 0x00, 0x18, 0x00, 0x0c, 0x00, 0x06, 0x00, 0x03,
    0x80, 0x01, 0xc0, 0x00, 0x62, 0x00, 0x36, 0x00, 0x1c, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

void ConfInstallXHandlers(Tcl_Interp *interp)
{
    Tk_Window main = Tk_MainWindow(interp);
    if (!main) return;
    Tk_CreateErrorHandler(Tk_Display(main), -1, -1, -1, XError, interp);
    Tk_DefineBitmap(interp, Tk_GetUid("arrow"), reinterpret_cast<const char *>(ArrowBits), 16,
                    16);
    Tk_DefineBitmap(interp, Tk_GetUid("tick"), reinterpret_cast<const char *>(TickBits), 16, 16);
}
