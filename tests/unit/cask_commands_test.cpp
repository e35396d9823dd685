// The status texts of the Cask commands and the error routine's errorCode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tcl.h>

#include "cask/cask_tools.h"
#include "woe/woe.h"

namespace {

// Each listed code must map to its fixed text with its facility prefix. Every other status gets
// the generic unknown text: CASK codes outside the list, other facilities' codes (a MessCode value
// among them) and zero.
TEST(CaskCommandTexts, GetErrorString)
{
    // Called before the lookups below so that the facility message texts are registered.
    MessRegisterSystemFacilities();
    struct Case {
        StatusType status;
        const char *text;
    } cases[] = {
        {CASK__BADID, "CASK:Illegal Identifier"},
        {CASK__NOINPUT, "CASK:Empty input file"},
        {CASK__INVCODE, "CASK:Invalid type cod"},
        {CASK__NOTTOP, "CASK:Not a top level object "},
        {CASK__TCL_ARGERR, "ARG:Error in command arguments"},
        {CASK__TCL_CMDERR, "ARG:Unspecified error in Tcl command"},
        {ARG__CNVERR, "ARG:Type Conversion Error"},
        {ARG__NOTSTRING, "ARG:Object is not a strin"},
        {ARG__MALLOCERR, "ARG:Malloc failed"},
    };
    for (const Case &c : cases) EXPECT_STREQ(GetErrorString(c.status), c.text);
    // Everything else, the facilities' other numbers included.
    for (StatusType s : {CASK__TCL_CMD, CASK__INVITEM, CONF__MALLOC, MessCode(1825, 104), 0}) {
        // The expected text gives the code in decimal, then a literal "%x", then the code in hex;
        // for s = 0 it ends "code = 0 (%x0)".
        char want[200];
        snprintf(want, sizeof want,
                 "Uknown error code (not CASK or ARG) return from an Cask or Arg routine, code = "
                 "%d (%%x%x)",
                 s, static_cast<unsigned>(s));
        EXPECT_STREQ(GetErrorString(s), want);
    }
}

TEST(CaskCommandTexts, ErrorRoutineSetsResultAndErrorCode)
{
    // Without a command name, TclCmdError leaves the result it finds ("kept") in place, yet still
    // returns TCL_ERROR and sets -errorcode, which is read here from the return options
    // dictionary.
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_SetResult(interp, const_cast<char *>("kept"), TCL_STATIC);
    EXPECT_EQ(TclCmdError(interp, nullptr, CASK__TCL_ARGERR), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "kept");
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    // options and key are reference-counted objects, held across the dictionary lookup and
    // released afterwards.
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1), *code = nullptr;
    Tcl_IncrRefCount(key);
    // A null interpreter means a missing key leaves no error message; code then stays null and the
    // ASSERT stops the test.
    Tcl_DictObjGet(nullptr, options, key, &code);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(Tcl_GetString(code), "CASK 253789250");
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    // With a command name, the result is replaced by the name, a colon and the status text.
    EXPECT_EQ(TclCmdError(interp, "cask::CaskFind", CASK__NOITEM), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "cask::CaskFind:CASK:No such item");
    Tcl_DeleteInterp(interp);
}

TEST(CaskCommandTexts, ReportsEachLineOfTheResult)
{
    std::vector<std::string> got;
    StatusType s = 0;
    WoeStart(
        [](void *arg, uint32_t n, const WoeMessageType *m, StatusType *) {
            for (uint32_t i = 0; i < n; ++i)
                static_cast<std::vector<std::string> *>(arg)->emplace_back(m[i].message);
        },
        &got, nullptr, nullptr, &s);
    Tcl_Interp *interp = Tcl_CreateInterp();
    // The result holds an empty line and a printf directive; the expected output shows that empty
    // lines are dropped and "%s" is passed through verbatim.
    Tcl_SetResult(interp, const_cast<char *>("first 100%s\n\nsecond\ntail"), TCL_STATIC);
    StatusType status = CASK__TCL_CMD;
    CaskTclWoeRep(interp, &status);
    // The status passed in comes back unchanged.
    EXPECT_EQ(status, CASK__TCL_CMD);
    // Flushing delivers the queued messages to the callback before they are compared.
    WoeFlush(&s);
    EXPECT_EQ(got, (std::vector<std::string>{"first 100%s", "second", "tail"}));
    Tcl_DeleteInterp(interp);
    WoeStop(&s);
}

}  // namespace
