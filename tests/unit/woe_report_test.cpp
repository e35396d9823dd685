// The error-report stack: levels, flush, annul, delivery to the output
// routine and the fall-backs to standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "woe/woe.h"

namespace {

// Gathers what the output routine receives; calls counts deliveries, while texts and flags grow in
// step, one entry for each message of each delivery.
struct Delivery {
    std::vector<std::string> texts;
    std::vector<int> flags;
    int calls = 0;
};

// Output routine handed to WoeStart; arg is the fixture's Delivery, and each message of one
// delivery is appended in the order given; the status argument is not used.
void capture(void *arg, uint32_t count, const WoeMessageType *messages, StatusType *)
{
    auto *d = static_cast<Delivery *>(arg);
    ++d->calls;
    for (uint32_t i = 0; i < count; ++i) {
        d->texts.emplace_back(messages[i].message);
        d->flags.push_back(messages[i].flags);
    }
}

class WoeStack : public ::testing::Test {
protected:
    // Starting the stack with capture and &out sends every delivery of a test into this fixture's
    // out; TearDown stops it again so the next test starts with an empty stack.
    void SetUp() override
    {
        StatusType s = 0;
        WoeStart(capture, &out, nullptr, nullptr, &s);
    }
    void TearDown() override
    {
        StatusType s = 0;
        WoeStop(&s);
    }
    Delivery out;
};

TEST_F(WoeStack, AnnulledInnerLevelLeavesOuterReportsInOrder)
{
    StatusType status = 0;
    WoeRep(0, &status, "first %d", 1);
    WoeRep(0, &status, "second");
    WoePush();
    // A nonzero status before the report lets the check after WoeAnnul show that annulling also
    // sets it back to 0.
    status = CASK__NOMEM;
    WoeRep(0, &status, "inner, to be annulled");
    WoeAnnul(&status);
    EXPECT_EQ(status, 0);
    WoePop(&status);
    WoeRep(0, &status, "third");
    // Nothing is delivered before the flush, and the flush hands over all three surviving reports
    // in a single call.
    EXPECT_EQ(out.calls, 0);
    WoeFlush(&status);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.texts, (std::vector<std::string>{"first 1", "second", "third"}));
    for (int f : out.flags) EXPECT_EQ(f, 0);
    EXPECT_EQ(WoeCount(), 0);
}

TEST_F(WoeStack, PoppedReportsJoinTheEnclosingLevel)
{
    StatusType status = 0;
    WoePush();
    WoeRep(0, &status, "made inside");
    WoePop(&status);
    EXPECT_EQ(WoeContext(), 0);
    WoeFlush(&status);
    EXPECT_EQ(out.texts, (std::vector<std::string>{"made inside"}));
}

// A flush delivers only the current level: the first one, with that level still empty, makes no
// call, and WoeCount stays at 1 for the outer report held below.
TEST_F(WoeStack, FlushAtInnerLevelKeepsOuterReports)
{
    StatusType status = 0;
    WoeRep(0, &status, "outer");
    WoePush();
    WoeFlush(&status);  // nothing of this level yet
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(WoeCount(), 1);
    WoeRep(0, &status, "inner");
    WoeFlush(&status);
    EXPECT_EQ(out.texts, (std::vector<std::string>{"inner"}));
    EXPECT_EQ(WoeCount(), 1);
    WoePop(&status);
    WoeFlush(&status);
    EXPECT_EQ(out.texts, (std::vector<std::string>{"inner", "outer"}));
}

// WoeTake passes each text of the current level to its own callback instead of capture, and leaves
// the level below untouched.
TEST_F(WoeStack, TakeHandsOverTheCurrentLevelWithoutTheOutRoutine)
{
    StatusType status = 0;
    WoeRep(0, &status, "outer");
    WoePush();
    WoeRep(0, &status, "first");
    WoeRep(0, &status, "second");
    std::vector<std::string> taken;
    WoeTake([](void *arg, const char *text) {
        static_cast<std::vector<std::string> *>(arg)->emplace_back(text);
    }, &taken);
    EXPECT_EQ(taken, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(WoeCount(), 1);
    WoePop(&status);
    WoeFlush(&status);
    EXPECT_EQ(out.texts, (std::vector<std::string>{"outer"}));
}

TEST_F(WoeStack, ClearFlushesEveryLevel)
{
    StatusType status = 0;
    WoeRep(0, &status, "a");
    WoePush();
    WoePush();
    WoeRep(0, &status, "b");
    WoeClear(&status);
    EXPECT_EQ(WoeContext(), 0);
    EXPECT_EQ(out.texts, (std::vector<std::string>{"a", "b"}));
}

// One report more than the stack holds: the last is lost, and the expected last text "r1023" ties
// the test to a WOE_MAX_REPORTS of 1024; after the flush the full capacity is free again.
TEST_F(WoeStack, FullStackLosesTheExtraReportAndEmptiesOnFlush)
{
    StatusType status = 0;
    for (int i = 0; i < WOE_MAX_REPORTS + 1; ++i) WoeRep(0, &status, "r%d", i);
    EXPECT_EQ(WoeCount(), WOE_MAX_REPORTS);
    WoeFlush(&status);
    ASSERT_EQ(out.texts.size(), static_cast<size_t>(WOE_MAX_REPORTS));
    EXPECT_EQ(out.texts.front(), "r0");
    EXPECT_EQ(out.texts.back(), "r1023");
    EXPECT_EQ(WoeCount(), 0);
    for (int i = 0; i < WOE_MAX_REPORTS; ++i) WoeRep(0, &status, "again");
    EXPECT_EQ(WoeCount(), WOE_MAX_REPORTS);
}

// The 1500 character text comes back cut to 199 characters, WOE_M_NOFMT keeps "%" literal,
// WOE_M_ALARM is not kept in the stored flags, and the empty text never reaches capture.
TEST_F(WoeStack, TextsAreCutAndNoFmtIsLiteral)
{
    StatusType status = 0;
    std::string longText(1500, 'x');
    WoeRep(WOE_M_NOFMT, &status, longText.c_str());
    const char *percent = "100% done %s";
    WoeRep(WOE_M_NOFMT | WOE_M_ALARM, &status, percent);
    WoeRep(0, &status, "%s", "");  // empty: dropped at delivery
    WoeFlush(&status);
    ASSERT_EQ(out.texts.size(), 2u);
    EXPECT_EQ(out.texts[0], std::string(199, 'x'));
    EXPECT_EQ(out.texts[1], "100% done %s");
    EXPECT_EQ(out.flags[1], 0) << "stored reports carry no flags";
}

// WoeOut delivers at once without storing, so the stored report stays and WoeCount is still 1; its
// empty text makes no call.
TEST_F(WoeStack, WoeOutBypassesTheStack)
{
    StatusType status = 0;
    WoeRep(0, &status, "stored");
    WoeOut(0, &status, "Error Opening File %s", "x.lis");
    WoeOut(0, &status, "%s", "");  // nothing
    EXPECT_EQ(out.texts, (std::vector<std::string>{"Error Opening File x.lis"}));
    EXPECT_EQ(WoeCount(), 1);
}

TEST(WoeNotStarted, ReportsGoToStandardError)
{
    // Without WoeStart, reports go to standard error marked "[ERROR]"; a nonzero status shows
    // WoeRep does not change it, while WoeFlush still sets it to 0.
    StatusType status = CONF__MALLOC;
    testing::internal::CaptureStderr();
    WoeRep(0, &status, "lost %s", "early");
    WoeOut(0, &status, "out early");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[ERROR] lost early\n"), std::string::npos);
    EXPECT_NE(err.find(" [ERROR] out early\n"), std::string::npos);
    EXPECT_EQ(WoeCount(), 0);
    EXPECT_EQ(status, CONF__MALLOC) << "WoeRep leaves the status alone";
    WoeFlush(&status);
    EXPECT_EQ(status, 0);
}

}  // namespace
