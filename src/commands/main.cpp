// The program's entry point: reads options and environment, locates the
// executable, the interpreter libraries and the interface script, prepares
// the built-in instruments and hands control to the interpreter.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tk.h>

int main(int argc, char *argv[])
{
    // The program's own notes on standard output come in order with the
    // script's lines, also when the output is a file or a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    MessRegisterSystemFacilities();

    const char *invocation = argc > 0 && argv[0] ? argv[0] : "configure";
    ConfApp.Modes.batchMode = 0;
    if (strstr(invocation, "expert")) ConfApp.Modes.ExpertAllowed = 1;

    ConfStartOptions opts;
    ConfScanOptions(argc, argv, &opts);
    ConfApp.Modes.batchMode = static_cast<short>(opts.batch);
    ConfApp.Modes.sysgenMode = static_cast<short>(opts.sysgen);
    if (opts.printTkVersion) printf("8.4\n");
    if (opts.useAllFibres) {
        if (!ConfApp.Modes.ExpertAllowed) {
            printf("-use_all_fibres is only allowed if expert mode is enabled\n");
            return 0;
        }
        ConfApp.Modes.EnableAllFibres = 1;
        printf("All fibres will be treated as in use\n");
    }

    int known = 0;
    int err = ImpZExeDir(invocation, ConfApp.ExecutableDir, CONF_PATH_LEN, &known);
    if (err == ENAMETOOLONG)
        fprintf(stderr, "%s:Path of the executable is longer than %d characters, not used\n",
                invocation, CONF_PATH_LEN - 1);
    if (err) ConfApp.ExecutableDir[0] = '\0';

    if (const char *files = getenv("CONFIG_FILES")) {
        if (strlen(files) >= CONF_PATH_LEN) {
            fprintf(stderr, "%s:CONFIG_FILES is longer than %d characters, not used\n",
                    invocation, CONF_PATH_LEN - 1);
        } else {
            strcpy(ConfApp.ConfigFilesDir, files);
        }
    }

    ConfSetLibraryEnvironment(ConfApp.ExecutableDir);

    if (ConfScriptPath(invocation, ConfApp.ExecutableDir, ConfApp.ScriptPath, CONF_PATH_LEN)) {
        fprintf(stderr, "%s:Path of the interface script is longer than %d characters\n",
                invocation, CONF_PATH_LEN - 1);
        return 1;
    }

    // argv[0], the script, then the program's own arguments unchanged.
    std::vector<char *> args;
    args.reserve(static_cast<size_t>(argc) + 2);
    args.push_back(argv[0]);
    args.push_back(ConfApp.ScriptPath);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    int nargs = argc + 1;

    // Our own lines must come before anything the script writes through
    // the interpreter's channels.
    fflush(stdout);
    ConfApp.FileTime = time(nullptr);

    if (!ConfApp.Modes.sysgenMode) InstrumentBuildAll();

    // Neither main loop returns on Tcl/Tk 8.6; WoeStop runs in the exit
    // handler that ConfAddCommands installs.
    if (ConfApp.Modes.batchMode) {
        Tcl_Main(nargs, args.data(), ConfAddCommands);
    } else {
        Tcl_FindExecutable(argv[0]);
        Tcl_Interp *interp = Tcl_CreateInterp();
        Tk_MainEx(nargs, args.data(), ConfAddCommands, interp);
    }
    StatusType status = 0;
    WoeStop(&status);
    return 0;
}
