// Status values, message facilities, the error-report stack and bounded
// formatting: the one header of the woe subsystem.
//
// Every operation of the system takes a StatusType by reference as its last
// argument, does nothing when it is already non-zero, and sets it on failure.
// Reports for a person go on the report stack with WoeRep and are delivered
// with WoeFlush to the output routine installed by WoeStart.
#ifndef WOE_WOE_H
#define WOE_WOE_H

#include <cstdarg>
#include <cstdint>

typedef int32_t StatusType;

// ---------------------------------------------------------------------------
// Status code layout (bit 31 most significant):
//   cntrl 31-28 (0) | userfac 27 (1) | facility 26-16 | notsystem 15 (1) |
//   number 14-3 | severity 2-0
// MessCode composes a code and MessFacility, MessNumber and MessSeverity
// take it apart, with shifts and masks.

enum MessSeverityCode {
    MESS_SEV_WARNING = 0,
    MESS_SEV_SUCCESS = 1,
    MESS_SEV_ERROR = 2,
    MESS_SEV_INFO = 3,
    MESS_SEV_FATAL = 4
};

// Compose a status code from facility number, message number and severity.
constexpr StatusType MessCode(int facility, int number, int severity = MESS_SEV_ERROR)
{
    return static_cast<StatusType>((1u << 27) | (static_cast<uint32_t>(facility & 0x7FF) << 16) |
                                   0x8000u | (static_cast<uint32_t>(number & 0xFFF) << 3) |
                                   static_cast<uint32_t>(severity & 7));
}

int MessFacility(StatusType code);
int MessNumber(StatusType code);
int MessSeverity(StatusType code);
int MessStatusToSysExit(StatusType code);

// ---------------------------------------------------------------------------
// Message facilities.  Records and tables are static data of the module that
// defines them; the registry links them and never copies or frees them.
struct MessTabStruct {
    int32_t number;    // message number, 0 ends the table
    const char *name;  // identifier, upper case ("NOMEM")
    const char *text;  // message text
};
typedef MessTabStruct MessTabType;

struct MessFacStruct {
    int32_t facnum;
    const char *facname;
    const MessTabType *mestable;
    MessFacStruct *next;
};
typedef MessFacStruct MessFacType;

enum {
    MESS_M_TEXT = 1,
    MESS_M_IDENT = 2,
    MESS_M_SEVERITY = 4,
    MESS_M_FACILITY = 8
};

void MessPutFacility(MessFacType *facility);
int MessFacilityKnown(int facnum);
void MessPutFlags(int flags);
// Composes the message of 'code' into buffer (capacity buflen incl. NUL).
// flags 0 means the default flags. Returns 1 when code is 0 or its message
// was found in a registered table, else 0.
int MessGetMsg(StatusType code, int flags, int buflen, char *buffer);

// The facilities of the system, registered by main in this order.
extern MessFacType MessFac_CASK;
extern MessFacType MessFac_ARG;
extern MessFacType MessFac_CONF;
extern MessFacType MessFac_CONFIG;
extern MessFacType MessFac_KESTRELXY;
extern MessFacType MessFac_MERLIN_UTIL;
extern MessFacType MessFac_GANTRY;
// Registers the seven facilities above in their start-up order.
void MessRegisterSystemFacilities();

// Facility numbers.
enum {
    CASK__FACNUM = 1824,
    ARG__FACNUM = 1825,
    CONF__FACNUM = 1850,
    KESTRELXY__FACNUM = 1851,
    CONFIG__FACNUM = 1852,
    MERLIN_UTIL__FACNUM = 1876,
    GANTRY__FACNUM = 1886,
    OSPREY__FACNUM = 1889  // no message table: codes read "&NONAME-E-NOMSG"
};

#include "woe_codes.h"

// ---------------------------------------------------------------------------
// Error-report stack.
enum {
    WOE_M_NOFMT = 1,
    WOE_M_HIGHLIGHT = 2,
    WOE_M_BELL = 4,
    WOE_M_ALARM = 8
};

enum { WOE_MAX_REPORTS = 1024, WOE_REPORT_LEN = 1024, WOE_MESSAGE_LEN = 200 };

struct WoeMessageType {
    int32_t mesStatus;              // always 0
    uint32_t context;               // always 0
    int32_t flags;                  // always 0: stored reports carry no flags
    char message[WOE_MESSAGE_LEN];  // at most 199 characters, NUL ended
};

typedef void (*WoeOutRoutineType)(void *outArg, uint32_t count, const WoeMessageType *messages,
                                  StatusType *status);
typedef void (*WoeLogRoutineType)(void *logArg, uint32_t count, const WoeMessageType *messages,
                                  StatusType *status);

void WoeStart(WoeOutRoutineType outRoutine, void *outArg, WoeLogRoutineType logRoutine,
              void *logArg, StatusType *status);
void WoeStop(StatusType *status);
// With WOE_M_NOFMT, fmt is the text itself (texts from files and from the
// interpreter go this way, never as a format).  No printf-format attribute:
// the literal-text form would draw format-security warnings.
void WoeRep(int flags, StatusType *status, const char *fmt, ...);
void WoeOut(int flags, StatusType *status, const char *fmt, ...);
void WoeFlush(StatusType *status);
// Takes the pending reports of the current level off the stack, in order,
// handing each text whole to 'take' instead of the out routine (which joins
// and cuts them).
void WoeTake(void (*take)(void *arg, const char *text), void *arg);
void WoeAnnul(StatusType *status);
void WoeClear(StatusType *status);
void WoePush();
void WoePop(StatusType *status);

// Test and diagnostic probes of the stack state.
int WoeStarted();
int WoeCount();
int WoeContext();

// Pairs a WoePush with its WoePop for the lifetime of a scope.
class WoeLevel {
public:
    WoeLevel() { WoePush(); }
    ~WoeLevel()
    {
        StatusType ignore = 0;
        WoePop(&ignore);
    }
    WoeLevel(const WoeLevel &) = delete;
    WoeLevel &operator=(const WoeLevel &) = delete;
};

// ---------------------------------------------------------------------------
// Bounded formatting: at most maxlen-1 characters plus NUL are stored.
// Returns the number of characters produced, or -1 when the text did not fit
// (the buffer then holds the part that fitted), maxlen < 0 or buf is null.
// This is the system's own engine ("Inf"/"NaN", precision cap 39, %D/%O/%U),
// not the C library's printf.
int WoeSPrintf(int maxlen, char *buf, const char *fmt, ...);
int WoeVSPrintf(int maxlen, char *buf, const char *fmt, va_list ap);

#endif
