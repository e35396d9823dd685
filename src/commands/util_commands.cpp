// Small utility commands: environment lookup, executable directory, the
// report flush, version texts, display and expert flags, debugger hook.
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>


// TranslateName name ?-file file? ?-default value?
static int TranslateName(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // With fewer than two arguments there is no variable name to look up.
    if (argc < 2) return ConfWrongArgs(interp, argv[0]);
    const char *file = nullptr;
    const char *defaultValue = nullptr;
    // Options come as name/value pairs from argv[2] onward; if an option is repeated, its last
    // value wins.
    for (int i = 2; i < argc; i += 2) {
        const char **target = nullptr;
        if (strcmp(argv[i], "-file") == 0) target = &file;
        if (strcmp(argv[i], "-default") == 0) target = &defaultValue;
        if (!target) {
            Tcl_ResetResult(interp);
            Tcl_AppendResult(interp, argv[0], ":Unknown option - \"", argv[i], "\"\n",
                             static_cast<char *>(nullptr));
            return TCL_ERROR;
        }
        // An option given as the last word, with no value after it, is reported as a wrong
        // argument count.
        if (i + 1 >= argc) return ConfWrongArgs(interp, argv[0]);
        *target = argv[i + 1];
    }
    // When the variable is unset, the -default value is returned exactly as given, with no -file
    // part added; without a default the command fails.
    const char *value = getenv(argv[1]);
    if (!value) {
        if (defaultValue) {
            ConfResult(interp, defaultValue);
            return TCL_OK;
        }
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, argv[0], ":No translation for \"", argv[1], "\"",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    std::string result = value;
    // For example, with HOME set to /home/u and -file x.cfg, the result is /home/u/x.cfg.
    if (file) result += std::string("/") + file;
    ConfResult(interp, result);
    return TCL_OK;
}

// ExeDir
static int ExeDir(ClientData, Tcl_Interp *interp, int, const char *[])
{
    ConfResult(interp, ConfApp.ExecutableDir);
    return TCL_OK;
}

// WoeFlush
static int ConfigWoeFlush(ClientData, Tcl_Interp *interp, int, const char *[])
{
    // The status starts at zero so that WoeFlush does its work; whatever status it sets is
    // ignored, and the command always leaves an empty result.
    StatusType status = 0;
    WoeFlush(&status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ConfigVerNum
static int ConfigVerNum(ClientData, Tcl_Interp *interp, int, const char *[])
{
    ConfResult(interp, ConfigVersion);
    return TCL_OK;
}

// ConfigSystemVer
static int ConfigSystemVer(ClientData, Tcl_Interp *interp, int, const char *[])
{
    ConfResult(interp, ConfigSystemVersion);
    return TCL_OK;
}

// ConfigVerDate: "Version <release>  <build date>"
static int ConfigVerDate(ClientData, Tcl_Interp *interp, int, const char *[])
{
    // The release is the fourth whitespace-separated word of ConfigSystemVersion: "a b c 2.1 d"
    // gives "2.1", and fewer than four words leave "Unknown".
    std::istringstream words(ConfigSystemVersion);
    std::string word, release = "Unknown";
    for (int n = 1; words >> word; ++n)
        if (n == 4) release = word;
    ConfResult(interp, "Version " + release + "  " + ConfigDate);
    return TCL_OK;
}

// UseGrey
static int ConfUseGrey(ClientData, Tcl_Interp *interp, int, const char *[])
{
    ConfResult(interp, ConfApp.Display.useGrey ? "1" : "0");
    return TCL_OK;
}

// SetGrey ?flag?
static int ConfSetGrey(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Only a missing flag or one flag is accepted.
    if (argc > 2) {
        Tcl_SetResult(interp, const_cast<char *>("wrong # args"), TCL_STATIC);
        return TCL_ERROR;
    }
    // With no flag, grey is turned on; any nonzero integer is stored as 1.
    int flag = 1;
    // On a bad integer, Tcl_GetInt has already put its own message in the result.
    if (argc == 2 && Tcl_GetInt(interp, argv[1], &flag) != TCL_OK) return TCL_ERROR;
    ConfApp.Display.useGrey = flag ? 1 : 0;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ExpertAllowed
static int ConfExpertAllowed(ClientData, Tcl_Interp *interp, int, const char *[])
{
    ConfResult(interp, ConfApp.Modes.ExpertAllowed ? "1" : "0");
    return TCL_OK;
}

// InvokeDebugger: a place to stop the program under a debugger.
static int ConfInvokeDebugger(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    // The output is flushed at once, so the line shows even when stdout is buffered and the
    // program stops here.
    printf("%s invoked\n", argv[0]);
    fflush(stdout);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Maps each Tcl command name to its handler; CONF_REGISTER_COMMANDS registers the whole table.
static const ConfCommandDef UtilCommands[] = {
    {"TranslateName", TranslateName, nullptr},
    {"ExeDir", ExeDir, nullptr},
    {"WoeFlush", ConfigWoeFlush, nullptr},
    {"ConfigVerNum", ConfigVerNum, nullptr},
    {"ConfigSystemVer", ConfigSystemVer, nullptr},
    {"ConfigVerDate", ConfigVerDate, nullptr},
    {"UseGrey", ConfUseGrey, nullptr},
    {"SetGrey", ConfSetGrey, nullptr},
    {"ExpertAllowed", ConfExpertAllowed, nullptr},
    {"InvokeDebugger", ConfInvokeDebugger, nullptr},
};
CONF_REGISTER_COMMANDS(UtilCommands);
