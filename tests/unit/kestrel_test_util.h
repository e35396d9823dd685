// Helpers shared by the Kestrel unit tests.
#ifndef TESTS_UNIT_KESTREL_TEST_UTIL_H
#define TESTS_UNIT_KESTREL_TEST_UTIL_H

#include <gtest/gtest.h>

#include "gantry/gantry.h"
#include "instruments/kestrel/kestrel.h"

// A Kestrel instrument object for one test, released after it.
struct KestrelTestInstrument {
    GantryType inst = nullptr;
    explicit KestrelTestInstrument(KestrelVariantType v)
    {
        EXPECT_EQ(KestrelGantryInit(v, &inst), 1);
    }
    ~KestrelTestInstrument() { GantryFree(inst); }
    KestrelTestInstrument(const KestrelTestInstrument &) = delete;
    KestrelTestInstrument &operator=(const KestrelTestInstrument &) = delete;
};

#endif
