// Status codes, the facility registry and MessGetMsg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "woe/woe.h"

namespace {

// Registers the facilities once for the whole test binary, before any test runs.
struct MessEnv : ::testing::Environment {
    void SetUp() override { MessRegisterSystemFacilities(); }
};
const auto *const env = ::testing::AddGlobalTestEnvironment(new MessEnv);

// Fills the buffer with 'Z' so that an unterminated result would show. It passes buflen to
// MessGetMsg, and found receives the return value (1 for a known message, 0 otherwise). A buflen
// of zero or less returns "<untouched>" instead of reading the buffer.
std::string msg(StatusType code, int flags = 0, int buflen = 200, int *found = nullptr)
{
    char buf[400];
    memset(buf, 'Z', sizeof buf);
    int r = MessGetMsg(code, flags, buflen, buf);
    if (found) *found = r;
    return buflen > 0 ? std::string(buf) : std::string("<untouched>");
}

// The shifts below fix the layout. Severity sits in bits 0-2, the number in bits 3-14, notsystem
// in bit 15, the facility in bits 16-26 and userfac in bit 27. The top four bits are zero.
TEST(MessCode, PacksFieldsAsDocumented)
{
    EXPECT_EQ(static_cast<uint32_t>(MessCode(1824, 101)), 0x0F20832Au);
    EXPECT_EQ(CASK__NOMEM, MessCode(1824, 101));
    EXPECT_EQ(MessFacility(CASK__NOMEM), 1824);
    EXPECT_EQ(MessNumber(CASK__NOMEM), 101);
    EXPECT_EQ(MessSeverity(CASK__NOMEM), MESS_SEV_ERROR);
    // An error severity maps to exit status 2.
    EXPECT_EQ(MessStatusToSysExit(CASK__NOMEM), 2);
    // The fields sit where the layout puts them (bit 31 most significant).
    const uint32_t u = static_cast<uint32_t>(CONFIG__CANCELLED);
    EXPECT_EQ((u >> 16) & 0x7FFu, 1852u);  // facility
    EXPECT_EQ((u >> 3) & 0xFFFu, 1u);      // number
    EXPECT_EQ(u & 7u, 2u);                 // severity
    EXPECT_EQ((u >> 27) & 1u, 1u);         // userfac
    EXPECT_EQ((u >> 15) & 1u, 1u);         // notsystem
    EXPECT_EQ(u >> 28, 0u);                // cntrl
    EXPECT_EQ(MessFacility(CONFIG__CANCELLED), 1852);
    EXPECT_EQ(MessNumber(CONFIG__CANCELLED), 1);
    EXPECT_EQ(MessSeverity(CONFIG__CANCELLED), 2);
}

// Messages take the form "&FACILITY-S-IDENT, text". A number missing from a known facility gives
// NOMSG with the code in hex, and an unknown facility gives NONAME; both return 0. The severity
// letter comes from the code, so fatal gives F and 6 gives X.
TEST(MessGetMsg, MessagesOfSeveralFacilities)
{
    struct {
        StatusType code;
        const char *want;
        int found;
    } cases[] = {
        {0, "&ALL-S-OK, Status OK", 1},
        {CASK__NOMEM, "&CASK-E-NOMEM, Insufficient Memory", 1},
        {ARG__NOTSCALAR, "&ARG-E-NOTSCALAR, Object is not a scalar", 1},
        {CONF__RPTERR, "&CONF-E-RPTERR, Errors reporing allocation/dealloation", 1},
        {CONFIG__METHOD_ERR, "&CONFIG-E-METHOD_ERR, Programming error in method allocation code",
         1},
        {KESTRELXY__ZDERR, "&KESTRELXY-E-ZDERR, ZD greater than 70 degrees", 1},
        {MERLIN_UTIL__GRAPSTRLEN,
         "&MERLIN_UTIL-E-GRAPSTRLEN, Button graphics string length exceeds available space", 1},
        {GANTRY__NOWHICHSPEC,
         "&GANTRY-E-NOWHICHSPEC, GANTRY does not provide a Which Spectrograph routine for this "
         "instrument",
         1},
        {static_cast<StatusType>(0x0F2084FA), "&CASK-E-NOMSG, Message Number 0F2084FA", 0},
        {MessCode(OSPREY__FACNUM, 3), "&NONAME-E-NOMSG, Message Number 0F61801A", 0},
        {MessCode(1824, 101, MESS_SEV_FATAL), "&CASK-F-NOMEM, Insufficient Memory", 1},
        {MessCode(1824, 101, 6), "&CASK-X-NOMEM, Insufficient Memory", 1},
    };
    for (const auto &c : cases) {
        int found = -1;
        EXPECT_EQ(msg(c.code, 0, 200, &found), c.want) << std::hex << c.code;
        EXPECT_EQ(found, c.found) << c.want;
    }
}

TEST(MessGetMsg, FlagsSelectPiecesAndBufferBounds)
{
    // The flags pick pieces of the message. A buflen of 1 leaves only the terminator, 10 keeps
    // nine characters, and 0 leaves the buffer unwritten.
    EXPECT_EQ(msg(CASK__NOMEM, MESS_M_TEXT), "&Insufficient Memory");
    EXPECT_EQ(msg(CASK__NOMEM, MESS_M_IDENT | MESS_M_TEXT), "&NOMEM, Insufficient Memory");
    EXPECT_EQ(msg(CASK__NOMEM, MESS_M_SEVERITY | MESS_M_IDENT), "&E-NOMEM");
    EXPECT_EQ(msg(CASK__NOMEM, 0, 1), "");
    EXPECT_EQ(msg(CASK__NOMEM, 0, 10), "&CASK-E-N");
    EXPECT_EQ(msg(CASK__NOMEM, 0, 0), "<untouched>");

    // MessPutFlags sets the flags used when a call passes 0. Putting 0 back restores the full form
    // for the later tests.
    MessPutFlags(MESS_M_TEXT);
    EXPECT_EQ(msg(CASK__NOMEM), "&Insufficient Memory");
    MessPutFlags(0);
    EXPECT_EQ(msg(CASK__NOMEM), "&CASK-E-NOMEM, Insufficient Memory");
}

TEST(MessPutFacility, SecondRecordWithSameNumberIsIgnored)
{
    // Kept static because MessPutFacility is handed their addresses.
    static const MessTabType table[] = {{101, "OTHER", "Other text"}, {0, nullptr, nullptr}};
    static MessFacType impostor = {1824, "IMPOSTOR", table, nullptr};
    MessPutFacility(&impostor);
    // The impostor shares number 1824, yet CASK's text still comes back, and facility 0 and OSPREY
    // stay unknown.
    EXPECT_EQ(msg(CASK__NOMEM), "&CASK-E-NOMEM, Insufficient Memory");
    EXPECT_EQ(MessFacilityKnown(1824), 1);
    EXPECT_EQ(MessFacilityKnown(0), 0);
    EXPECT_EQ(MessFacilityKnown(OSPREY__FACNUM), 0);
}

TEST(MessTables, EveryTableRowIsReachableByItsConstant)
{
    const MessFacType *facs[] = {&MessFac_CASK,      &MessFac_ARG,         &MessFac_CONF,
                                 &MessFac_CONFIG,    &MessFac_KESTRELXY,   &MessFac_MERLIN_UTIL,
                                 &MessFac_GANTRY};
    for (const MessFacType *f : facs) {
        int rows = 0;
        // Walks each table up to its zero-numbered row. Each expected message is cut to 399
        // characters because the buffer is 400 with a terminator.
        for (const MessTabType *e = f->mestable; e->number; ++e, ++rows) {
            std::string want = std::string("&") + f->facname + "-E-" + e->name + ", " + e->text;
            EXPECT_EQ(msg(MessCode(f->facnum, e->number), 0, 400), want.substr(0, 399));
        }
        EXPECT_GT(rows, 0) << f->facname;
    }
    EXPECT_EQ(msg(CASK__INVITEM, MESS_M_IDENT), "&INVITEM");
    EXPECT_EQ(msg(CONFIG__CANCELLED, MESS_M_TEXT), "&Allocation operation cancelled");
}

}  // namespace
