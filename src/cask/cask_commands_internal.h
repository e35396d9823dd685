// Helpers shared by the files of the Cask interpreter commands.  Internal to
// src/cask.
#ifndef CASK_CASK_COMMANDS_INTERNAL_H
#define CASK_CASK_COMMANDS_INTERNAL_H

#include <string>

#include <tcl.h>

#include "cask/cask_tools.h"

// Most values one CaskGet or CaskArrayGet hands to the script: each becomes
// an interpreter object of some tens of bytes, so an array of thousands of
// millions of elements must be read in parts (CaskGet -offset/-max).
constexpr uint64_t CASK_COMMAND_MAX_VALUES = uint64_t(1) << 22;

// "%s:Too many values (%llu), at most %llu are returned at once" as an
// argument error.
int Cask__TooManyValues(ClientData cd, Tcl_Interp *interp, const char *cmd, uint64_t count);

// The handler form of every command (the interpreter's string commands).
typedef int Cask__CmdProc(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[]);

// The identifier-leak probes (cask_leak_commands.cpp), created as global
// commands by CaskAddCommands.
Cask__CmdProc TclLeakPrep;
Cask__CmdProc TclLeakCheck;

// Lenient number reading: optional blanks and sign, then the leading decimal
// digits; a word without digits reads as 0.  Saturates at the int32 range,
// so an absurd identifier fails in Cask as CASK__BADID.
int32_t Cask__Lenient(const char *word);

// printf-style formatting into a string (arguments are never formats).
std::string Cask__Format(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Sets the interpreter result.
void Cask__SetResult(Tcl_Interp *interp, const std::string &text);
void Cask__SetResultId(Tcl_Interp *interp, CaskIdType id);

// The error routine a command received as client data.
CaskTclErrorRoutineType Cask__ErrorRoutine(ClientData cd);

// An argument error: the result becomes text, then the error routine runs
// without command name and with CASK__TCL_ARGERR.
int Cask__ArgError(ClientData cd, Tcl_Interp *interp, const std::string &text);

// A failed Cask or Arg operation: the error routine with the command word.
int Cask__Fail(ClientData cd, Tcl_Interp *interp, const char *cmd, StatusType status);

// "%s:wrong # args" as an argument error.
int Cask__WrongArgs(ClientData cd, Tcl_Interp *interp, const char *cmd);

// Reads the Tcl list word of 1 to 7 integers (strict) into values; a
// negative value is CASK__INVDIMS for dimensions and becomes 0 (refused by
// Cask as CASK__INDEXERR) for indices.  A wrong count is an argument error
// naming 'shown'.  Returns TCL_OK, or TCL_ERROR with the result set (and
// the error routine called for the count and negative dimensions).
int Cask__IntList(ClientData cd, Tcl_Interp *interp, const char *cmd, const char *word,
                  const char *shown, bool dimensions, int32_t *n, uint32_t *values);

// The handlers, by file.
Cask__CmdProc Cask__ArgNewCmd, Cask__ArgGetCmd, Cask__ArgGetTypeCmd, Cask__ArgPutStringCmd,
    Cask__ArgPutiCmd, Cask__ArgPutcCmd, Cask__ArgPutsCmd, Cask__ArgPutusCmd, Cask__ArgPutuCmd,
    Cask__ArgPutfCmd, Cask__ArgPutdCmd, Cask__ArgDeleteCmd, Cask__ArgsCmd;
Cask__CmdProc Cask__ArrayCellCmd, Cask__ArrayGetCmd, Cask__ListCmd;
Cask__CmdProc Cask__ReadCmd, Cask__ReadFreeCmd, Cask__WriteCmd, Cask__FindCmd, Cask__CopyCmd,
    Cask__InsertCmd, Cask__ExtractCmd, Cask__RenameCmd, Cask__InfoCmd, Cask__IndexCmd,
    Cask__FreeIdCmd, Cask__DeleteCmd, Cask__FindByPathCmd, Cask__NewCmd, Cask__CellCmd,
    Cask__InsertCellCmd, Cask__FillArrayCmd, Cask__ResizeCmd, Cask__GetExtraCmd,
    Cask__PutExtraCmd, Cask__PutCmd, Cask__GetCmd;

#endif
