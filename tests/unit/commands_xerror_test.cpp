// The X error handler and the bitmaps, against a real display.  Runs only
// where DISPLAY is set (the interface test runs it under a virtual display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <tk.h>

#include "commands/commands.h"

namespace {

// Each test gets a new interpreter carrying the program's commands, plus the display of its Tk
// main window; without DISPLAY the test is skipped before anything is created, so TearDown then
// finds interp still null.
class XDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ConfApp.Modes.batchMode = 0;
        // The error count is shared program state; zeroing it here makes the first provoked error
        // hit number 1 in every test.
        ConfApp.Display.XErrorCount = 0;
        interp = Tcl_CreateInterp();
        ASSERT_EQ(ConfAddCommands(interp), TCL_OK) << Tcl_GetStringResult(interp);
        display = Tk_Display(Tk_MainWindow(interp));
    }
    void TearDown() override
    {
        if (interp) Tcl_DeleteInterp(interp);
        ConfApp.Modes.batchMode = 0;
    }
    // A request on a resource that does not exist: BadPixmap.
    void provoke()
    {
        XFreePixmap(display, static_cast<Pixmap>(0x3ffff1));
        // XSync waits for the server, so the error from the free is handled before provoke returns
        // and the counter can be checked right after.
        XSync(display, False);
    }
    Tcl_Interp *interp = nullptr;
    Display *display = nullptr;
};

TEST_F(XDisplay, ErrorsAreCountedReportedAndSecondTurnsSynchronous)
{
    testing::internal::CaptureStderr();
    provoke();
    std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ConfApp.Display.XErrorCount, 1);
    EXPECT_NE(first.find(std::string(55, '+') + "\nZevoriviv:X error handler hit\a (hit number 1)\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("Error detected:\n BadPixmap"), std::string::npos) << first;
    EXPECT_NE(first.find("  Resource ID:      0x3ffff1\n"), std::string::npos);
    EXPECT_NE(first.find("Error occured at global level"), std::string::npos);
    EXPECT_NE(first.find("Attempting to continue\n"), std::string::npos);
    // The first hit only reports; the switch to synchronous requests comes with the second.
    EXPECT_EQ(first.find("Synchronous"), std::string::npos);

    testing::internal::CaptureStderr();
    provoke();
    std::string second = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ConfApp.Display.XErrorCount, 2);
    EXPECT_NE(second.find("Setting X protocol to Synchronous\n"), std::string::npos);
}

// The threadsafe style re-runs the test binary for the child, which repeats SetUp and so opens its
// own display connection with a count starting at zero.
TEST_F(XDisplay, TenthErrorEndsTheProgram)
{
    // The child must own its X connection: re-executed, not forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 10; ++i) provoke();
            Tcl_Eval(interp, "update idletasks");
        },
        ::testing::ExitedWithCode(1), "too many errors, am exiting");
}

TEST_F(XDisplay, BitmapsAreDefined)
{
    // Both labels can only be created if Tk knows arrow and tick as bitmap names; cget then hands
    // the names back.
    ASSERT_EQ(Tcl_Eval(interp, "label .a -bitmap arrow; label .t -bitmap tick; "
                               "list [.a cget -bitmap] [.t cget -bitmap]"),
              TCL_OK)
        << Tcl_GetStringResult(interp);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "arrow tick");
}

}  // namespace
