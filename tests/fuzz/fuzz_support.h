// What the fuzz harnesses share: the failing check that stops a run with
// its reason, and the capture of the error reports a run makes.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "woe/woe.h"

// Ends the run (a finding for libFuzzer) when ok is false.
inline void FuzzCheck(const char *harness, bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "%s: %s\n", harness, what);
        abort();
    }
}

// The reports delivered since the caller last cleared them.
inline std::vector<std::string> &FuzzReports()
{
    static std::vector<std::string> reports;
    return reports;
}

// The output routine for WoeStart that keeps every report.
inline void FuzzCapture(void *, uint32_t n, const WoeMessageType *m, StatusType *)
{
    for (uint32_t i = 0; i < n; ++i) FuzzReports().emplace_back(m[i].message);
}

#endif
