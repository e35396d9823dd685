// Start-up helpers: locating the executable, options, script path, and the
// routines that carry reports to the interface script.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "commands/commands.h"

namespace {

// A scratch tree under the temporary directory, removed afterwards.
class Scratch : public ::testing::Test {
protected:
    // The tests change PATH and the working directory, so both are saved here and restored in
    // TearDown; mkdtemp gives each test its own fresh tree.
    void SetUp() override
    {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable
        // array rather than a pointer to a literal.
        char tmpl[] = "/tmp/conf-startup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        const char *p = getenv("PATH");
        savedPath = p ? p : "";
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        // Returning to the saved directory comes before the removal, because a test may have left
        // the process inside the tree being deleted.
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // EXPECT rather than ASSERT is used because gtest's ASSERT macros can only appear in functions
    // returning void.
    std::string mkdirs(const std::string &rel)
    {
        std::string cmd = "mkdir -p '" + root + "/" + rel + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        return root + "/" + rel;
    }
    std::string mkexe(const std::string &rel, bool executable = true)
    {
        std::string path = root + "/" + rel;
        // The temporary stream closes the file at the end of this statement, so the file exists
        // before chmod sets its mode.
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }
    // The buffer starts as "unchanged" so a test can see that a failed lookup left it alone; the
    // known flag must be 1 exactly when the call returns 0. Passing a smaller length tests the
    // size refusal while the real buffer stays full size.
    std::string exeDir(const char *name, int *err = nullptr, int length = CONF_PATH_LEN)
    {
        char buf[CONF_PATH_LEN] = "unchanged";
        int known = -1;
        int e = ImpZExeDir(name, buf, length, &known);
        if (err) *err = e;
        EXPECT_EQ(known, e == 0 ? 1 : 0);
        return buf;
    }
    std::string root, savedPath, savedCwd;
};

TEST_F(Scratch, ExeDirFromAbsoluteRelativeAndPath)
{
    mkdirs("a/b/c");
    mkdirs("a/b/d");
    mkexe("a/b/d/prog");
    // "." and ".." components are resolved, and the result is the directory with a trailing slash.
    EXPECT_EQ(exeDir((root + "/a/b/./c/../d/prog").c_str()), root + "/a/b/d/");

    ASSERT_EQ(chdir((root + "/a").c_str()), 0);
    EXPECT_EQ(exeDir("b/d/prog"), root + "/a/b/d/");

    mkdirs("bin1");
    // This copy comes first on PATH but has mode 0644, so the search must skip it and take the one
    // in a/b/d.
    mkexe("bin1/prog", false);  // not executable: passed over
    setenv("PATH", (root + "/bin1:" + root + "/a/b/d").c_str(), 1);
    EXPECT_EQ(exeDir("prog"), root + "/a/b/d/");

    // A relative PATH entry is taken from the current directory, which is root/a after the chdir
    // above.
    setenv("PATH", "b/d", 1);  // relative component: from the working directory
    EXPECT_EQ(exeDir("prog"), root + "/a/b/d/");

    int err = 0;
    setenv("PATH", (root + "/bin1").c_str(), 1);
    EXPECT_EQ(exeDir("prog", &err), "unchanged");
    // With only the non-executable match on PATH, the call reports ENOENT and leaves the buffer
    // untouched.
    EXPECT_EQ(err, ENOENT);
}

TEST_F(Scratch, ExeDirFollowsSymbolicLinks)
{
    mkdirs("real/bin");
    mkdirs("links");
    mkexe("real/bin/prog");
    ASSERT_EQ(symlink((root + "/real/bin/prog").c_str(), (root + "/links/abs").c_str()), 0);
    // A relative target is resolved against the link's own directory, links/, and "chain" reaches
    // the file through "rel", so all three names give real/bin/.
    ASSERT_EQ(symlink("../real/bin/prog", (root + "/links/rel").c_str()), 0);
    ASSERT_EQ(symlink("rel", (root + "/links/chain").c_str()), 0);
    for (const char *name : {"abs", "rel", "chain"})
        EXPECT_EQ(exeDir((root + "/links/" + name).c_str()), root + "/real/bin/") << name;

    // Two links naming each other never reach a file; only a nonzero error is required.
    ASSERT_EQ(symlink("loop2", (root + "/links/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (root + "/links/loop2").c_str()), 0);
    int err = 0;
    exeDir((root + "/links/loop1").c_str(), &err);
    EXPECT_NE(err, 0);
}

TEST_F(Scratch, ExeDirKeepsDirectoriesWhoseNamesEndInDots)
{
    // Names such as "x." and "v1.." are ordinary directories and must not be treated as "." or
    // "..".
    mkdirs("v1../x.");
    mkexe("v1../x./prog");
    EXPECT_EQ(exeDir((root + "/v1../x./prog").c_str()), root + "/v1../x./");
}

TEST_F(Scratch, ExeDirRefusesTooLongResults)
{
    std::string deep = "d";
    while (deep.size() < 1100) deep += "/ddddddddddddddddddddddddddddddddddddddddddd";
    mkdirs(deep);
    mkexe(deep + "/prog");
    int err = 0;
    EXPECT_EQ(exeDir((root + "/" + deep + "/prog").c_str(), &err), "unchanged");
    EXPECT_EQ(err, ENAMETOOLONG);

    mkdirs("short");
    mkexe("short/prog");
    // A length of 10 is shorter than root plus "/short/", so the call refuses even though the
    // actual buffer is large.
    EXPECT_EQ(exeDir((root + "/short/prog").c_str(), &err, 10), "unchanged");
    EXPECT_EQ(err, ENAMETOOLONG);
}

TEST(ConfScanOptions, PrefixesSelectModesIndependently)
{
    // Each row gives an argument list and the expected batch, sysgen, printTkVersion and
    // useAllFibres. Per the table, "-tk_version" sets both sysgen and printTkVersion while
    // "-tcl_version" sets only sysgen, "-use_all_fibres" counts even after the script name, and
    // "-b a" sets none of them.
    struct {
        std::vector<const char *> args;
        int batch, sysgen, tkver, allFibres;
    } cases[] = {
        {{"configure"}, 0, 0, 0, 0},
        {{"configure", "-abc"}, 1, 0, 0, 0},
        {{"configure", "-debug"}, 1, 0, 0, 0},
        {{"configure", "-tk_version"}, 0, 1, 1, 0},
        {{"configure", "-tcl_version", "-a", "x.tcl"}, 1, 1, 0, 0},
        {{"configure", "-tk_libraryXYZ"}, 0, 1, 0, 0},
        {{"configure", "x.tcl", "-use_all_fibres"}, 0, 0, 0, 1},
        {{"configure", "-b", "a"}, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        ConfStartOptions o;
        ConfScanOptions(static_cast<int>(c.args.size()), c.args.data(), &o);
        EXPECT_EQ(o.batch, c.batch) << c.args.size();
        EXPECT_EQ(o.sysgen, c.sysgen);
        EXPECT_EQ(o.printTkVersion, c.tkver);
        EXPECT_EQ(o.useAllFibres, c.allFibres);
    }
}

// The environment is consulted in order: CONFIGURE_SCRIPT is used verbatim and announced on
// standard output; otherwise CONFIGURE_DIR plus "/configure.tcl"; otherwise the executable
// directory, which already ends in "/", plus "configure.tcl".
TEST(ConfScriptPath, ScriptVariableWinsThenDirectoryThenExecutable)
{
    char buf[CONF_PATH_LEN];
    setenv("CONFIGURE_SCRIPT", "/x/my.tcl", 1);
    setenv("CONFIGURE_DIR", "/y", 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(ConfScriptPath("prog", "/exe/", buf, sizeof buf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "prog:Using script file \"/x/my.tcl\"\n");
    EXPECT_STREQ(buf, "/x/my.tcl");
    unsetenv("CONFIGURE_SCRIPT");
    ASSERT_EQ(ConfScriptPath("prog", "/exe/", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/y/configure.tcl");
    unsetenv("CONFIGURE_DIR");
    ASSERT_EQ(ConfScriptPath("prog", "/exe/", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/exe/configure.tcl");
    // 1100 characters plus "/configure.tcl" is expected to be refused with ENAMETOOLONG, with the
    // buffer emptied.
    setenv("CONFIGURE_DIR", std::string(1100, 'x').c_str(), 1);
    EXPECT_EQ(ConfScriptPath("prog", "/exe/", buf, sizeof buf), ENAMETOOLONG);
    EXPECT_STREQ(buf, "");
    unsetenv("CONFIGURE_DIR");
}

TEST(RCSVersion, CopiesTheNumberBounded)
{
    char buf[16];
    RCSVersion(buf, sizeof buf);
    EXPECT_STREQ(buf, "11.15");
    // A size of 3 leaves room for two characters and the terminator, giving "11"; a size of 1
    // holds only the terminator.
    RCSVersion(buf, 3);
    EXPECT_STREQ(buf, "11");
    RCSVersion(buf, 1);
    EXPECT_STREQ(buf, "");
}

// The report routines against a real interpreter.
class ScriptRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = Tcl_CreateInterp();
        // WoeOut records its text and any flag words in ::got and returns "bad", so the tests can
        // check that this return never replaces the interpreter's result; MsgOut records "msg" and
        // its text.
        Tcl_Eval(interp,
                 "set ::got {}\n"
                 "proc WoeOut {text args} { lappend ::got [list $text {*}$args]; return bad }\n"
                 "proc MsgOut {text} { lappend ::got [list msg $text] }\n");
        StatusType s = 0;
        // The handler gets the interpreter as its context, which is why TearDown stops reporting
        // before the interpreter is deleted.
        WoeStart(WoeHandler, interp, nullptr, nullptr, &s);
    }
    void TearDown() override
    {
        StatusType s = 0;
        WoeStop(&s);
        Tcl_DeleteInterp(interp);
    }
    std::string var(const char *name) { return Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY); }
    Tcl_Interp *interp = nullptr;
};

TEST_F(ScriptRoutes, FlushJoinsReportsIntoOneWoeOutCall)
{
    Tcl_SetResult(interp, const_cast<char *>("command result"), TCL_STATIC);
    StatusType s = 0;
    // Both reports are held until the flush and then delivered as a single WoeOut argument joined
    // by a newline, with braces, $ and [] passed through literally.
    WoeRep(0, &s, "first {brace");
    WoeRep(0, &s, "second $x [y]");
    WoeFlush(&s);
    Tcl_Eval(interp, "list [llength $::got] [llength [lindex $::got 0]]");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1 1");
    Tcl_Eval(interp, "lindex $::got 0 0");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "first {brace\nsecond $x [y]");
    Tcl_SetResult(interp, const_cast<char *>("command result"), TCL_STATIC);
    WoeRep(0, &s, "again");
    WoeFlush(&s);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "command result");
}

TEST_F(ScriptRoutes, FlagsBecomeWordsInFixedOrder)
{
    WoeMessageType m[2] = {};
    snprintf(m[0].message, sizeof m[0].message, "a");
    m[0].flags = WOE_M_BELL;
    snprintf(m[1].message, sizeof m[1].message, "b");
    m[1].flags = WOE_M_ALARM | WOE_M_HIGHLIGHT;
    StatusType s = 0;
    WoeHandler(interp, 2, m, &s);
    EXPECT_EQ(var("got"), "{{a\nb} -alarm -highlight -bell}");
    // Once the status is already set, the handler does nothing, so ::got is unchanged.
    s = CASK__NOMEM;
    WoeHandler(interp, 2, m, &s);
    EXPECT_EQ(var("got"), "{{a\nb} -alarm -highlight -bell}") << "a set status does nothing";
}

// Twenty 199-character texts with 19 joining newlines would make 3999 characters; the handler cuts
// the joined text to 1998.
TEST_F(ScriptRoutes, JoinedTextIsCutAt1998Characters)
{
    std::vector<WoeMessageType> m(20);
    for (auto &x : m) {
        memset(x.message, 'q', 199);
        x.message[199] = '\0';
        x.flags = 0;
    }
    StatusType s = 0;
    WoeHandler(interp, static_cast<uint32_t>(m.size()), m.data(), &s);
    Tcl_Eval(interp, "string length [lindex $::got 0 0]");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1998");
}

TEST_F(ScriptRoutes, FailingWoeOutGoesToTkerrorOrStandardError)
{
    // When WoeOut fails, the error goes to tkerror if it exists, and the command result "kept"
    // survives.
    Tcl_Eval(interp, "proc WoeOut {args} { error boom }\n"
                     "proc tkerror {m} { set ::tk $m }");
    Tcl_SetResult(interp, const_cast<char *>("kept"), TCL_STATIC);
    StatusType s = 0;
    WoeRep(0, &s, "x");
    WoeFlush(&s);
    EXPECT_EQ(var("tk"), "boom");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "kept");

    // Renaming to the empty name deletes tkerror, so the error falls back to standard error.
    Tcl_Eval(interp, "rename tkerror {}");
    testing::internal::CaptureStderr();
    WoeRep(0, &s, "y");
    WoeFlush(&s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boom"), std::string::npos);
    EXPECT_NE(err.find("(Zevoriviv Woe Handler)"), std::string::npos);

    // When tkerror itself fails, both the original error and tkerror's own error are printed.
    Tcl_Eval(interp, "proc tkerror {m} { error worse }");
    testing::internal::CaptureStderr();
    WoeRep(0, &s, "z");
    WoeFlush(&s);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tkerror failed to handle background error.\n    Original error: boom"),
              std::string::npos);
    EXPECT_NE(err.find("    Error in tkerror: worse\n"), std::string::npos);
}

TEST_F(ScriptRoutes, ConfMessageCallsMsgOutAndKeepsTheResult)
{
    Tcl_SetResult(interp, const_cast<char *>("kept"), TCL_STATIC);
    // The text arrives as one MsgOut argument with its braces and quotes intact.
    ConfMessage(interp, "Opened {x} \"y\"");
    EXPECT_EQ(var("got"), "{msg {Opened {x} \"y\"}}");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "kept");

    StatusType ok = 0, bad = CASK__FOPEN;
    ConfRptTelModelFile(interp, "model.cask", &ok);
    // With a failing status nothing is reported, so only the first file name is added.
    ConfRptTelModelFile(interp, "ignored.cask", &bad);
    EXPECT_EQ(var("got"), "{msg {Opened {x} \"y\"}} {msg {Opened telescope model file \"model.cask\"}}");

    // A failing MsgOut becomes a background error, not a failure here.
    Tcl_Eval(interp, "proc MsgOut {t} { error nope }\n"
                     "proc bgerror {m} { set ::bg $m }");
    ConfMessage(interp, "z");
    // The background error is only dispatched once the event loop runs, so update is needed before
    // bgerror has stored ::bg.
    Tcl_Eval(interp, "update");
    EXPECT_EQ(var("bg"), "nope");
    Tcl_Eval(interp, "set ::errorInfo");
    EXPECT_NE(std::string(Tcl_GetStringResult(interp))
                  .find("(Zevoriviv InfoMessage routine for string \"z\")"),
              std::string::npos);
}

}  // namespace
