// The error-report stack: one per process, single-threaded.
//
// Reports are kept in slots 0..count-1 with the level (context) at which they
// were made.  Flush and annul take the reports at or above the current level;
// pop moves deeper reports into the enclosing level.
#include "woe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

struct Slot {
    char *address;  // private heap copy of the text, or null when empty
    int32_t context;
};

struct ReportStack {
    Slot slots[WOE_MAX_REPORTS];
    int32_t current_context;
    int32_t count;
    WoeOutRoutineType outRoutine;
    void *outArg;
    bool started;
};

ReportStack Stack;  // zero-initialised: not started, no reports

void Woe__format(int flags, const char *fmt, va_list ap, char *text)
{
    if (!fmt) {
        text[0] = '\0';
    } else if (flags & WOE_M_NOFMT) {
        strncpy(text, fmt, WOE_REPORT_LEN - 1);
        text[WOE_REPORT_LEN - 1] = '\0';
    } else {
        vsnprintf(text, WOE_REPORT_LEN, fmt, ap);
    }
}

void Woe__fillMessage(WoeMessageType &m, const char *text)
{
    m.mesStatus = 0;
    m.context = 0;
    m.flags = 0;
    strncpy(m.message, text, WOE_MESSAGE_LEN - 1);
    m.message[WOE_MESSAGE_LEN - 1] = '\0';
}

// Output of one literal text, through the output routine when one is
// installed, else on standard error with the UTC time.
void Woe__outText(const char *text, StatusType *status)
{
    if (!text[0]) return;
    if (Stack.started && Stack.outRoutine) {
        WoeMessageType m;
        Woe__fillMessage(m, text);
        Stack.outRoutine(Stack.outArg, 1, &m, status);
        return;
    }
    time_t now = time(nullptr);
    struct tm utc;
    char stamp[32];
    if (gmtime_r(&now, &utc) && strftime(stamp, sizeof stamp, "%T", &utc) > 0)
        fprintf(stderr, "%s [ERROR] %s\n", stamp, text);
    else
        fprintf(stderr, "[ERROR] %s\n", text);
}

// Frees the slots at or above the current level, handing each non-empty
// text to 'take' first; recomputes count as one past the highest kept slot.
template <typename Take>
void Woe__drain(Take take)
{
    int32_t highestKept = -1;
    for (int32_t i = 0; i < Stack.count; ++i) {
        Slot &s = Stack.slots[i];
        if (!s.address) continue;
        if (s.context < Stack.current_context) {
            highestKept = i;
            continue;
        }
        if (s.address[0]) take(s.address);
        free(s.address);
        s.address = nullptr;
    }
    Stack.count = highestKept + 1;
}

void Woe__freeAll()
{
    for (int32_t i = 0; i < WOE_MAX_REPORTS; ++i) {
        free(Stack.slots[i].address);
        Stack.slots[i].address = nullptr;
    }
    Stack.count = 0;
}

}  // namespace

void WoeStart(WoeOutRoutineType outRoutine, void *outArg, WoeLogRoutineType, void *,
              StatusType *)
{
    Woe__freeAll();
    Stack.current_context = 0;
    Stack.outRoutine = outRoutine;
    Stack.outArg = outArg;
    Stack.started = true;
}

void WoeStop(StatusType *status)
{
    WoeClear(status);
    Woe__freeAll();
    Stack.started = false;
}

void WoeRep(int flags, StatusType *, const char *fmt, ...)
{
    char text[WOE_REPORT_LEN];
    va_list ap;
    va_start(ap, fmt);
    Woe__format(flags, fmt, ap, text);
    va_end(ap);

    if (!Stack.started) {
        fprintf(stderr, "[ERROR] %s\n", text);
        return;
    }
    if (Stack.count >= WOE_MAX_REPORTS) return;  // full: the report is lost
    char *copy = strdup(text);
    if (!copy) return;
    Stack.slots[Stack.count].address = copy;
    Stack.slots[Stack.count].context = Stack.current_context;
    ++Stack.count;
}

void WoeOut(int flags, StatusType *status, const char *fmt, ...)
{
    char text[WOE_REPORT_LEN];
    va_list ap;
    va_start(ap, fmt);
    Woe__format(flags, fmt, ap, text);
    va_end(ap);
    StatusType local = 0;
    Woe__outText(text, status ? status : &local);
}

void WoeFlush(StatusType *status)
{
    if (status) *status = 0;
    if (!Stack.started || Stack.count == 0) return;

    WoeMessageType *batch = nullptr;
    if (Stack.outRoutine)
        batch = new (std::nothrow) WoeMessageType[static_cast<size_t>(Stack.count)];
    if (batch) {
        uint32_t n = 0;
        Woe__drain([&](const char *text) { Woe__fillMessage(batch[n++], text); });
        if (n > 0) {
            StatusType ignored = 0;
            Stack.outRoutine(Stack.outArg, n, batch, &ignored);
        }
        delete[] batch;
    } else {
        // One by one: the routine's own failures must not stop the walk.
        Woe__drain([](const char *text) {
            StatusType ignored = 0;
            Woe__outText(text, &ignored);
        });
    }
}

void WoeTake(void (*take)(void *arg, const char *text), void *arg)
{
    if (!Stack.started || Stack.count == 0) return;
    Woe__drain([&](const char *text) { take(arg, text); });
}

void WoeAnnul(StatusType *status)
{
    if (status) *status = 0;
    if (!Stack.started || Stack.count == 0) return;
    Woe__drain([](const char *) {});
}

void WoeClear(StatusType *status)
{
    if (status) *status = 0;
    if (!Stack.started) return;
    Stack.current_context = 0;
    WoeFlush(status);
}

void WoePush()
{
    if (Stack.started) ++Stack.current_context;
}

void WoePop(StatusType *)
{
    if (!Stack.started) return;
    if (Stack.current_context > 0) --Stack.current_context;
    for (int32_t i = 0; i < Stack.count; ++i)
        if (Stack.slots[i].address && Stack.slots[i].context > Stack.current_context)
            Stack.slots[i].context = Stack.current_context;
}

int WoeStarted() { return Stack.started ? 1 : 0; }
int WoeCount() { return Stack.count; }
int WoeContext() { return Stack.current_context; }
