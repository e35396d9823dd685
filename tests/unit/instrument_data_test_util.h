// Helpers shared by the checkers of the generated instrument data.
#ifndef TESTS_UNIT_INSTRUMENT_DATA_TEST_UTIL_H
#define TESTS_UNIT_INSTRUMENT_DATA_TEST_UTIL_H

#include <gtest/gtest.h>

#include <vector>

#include "cask/cask.h"

// Reads the one-dimensional array 'item' of a structure, expecting its type
// and length.
template <typename T>
void ReadArray(CaskIdType field, const char *item, CaskCodeType code, size_t n,
               std::vector<T> *out, StatusType *s)
{
    CaskIdType id = 0;
    CaskFind(field, item, &id, s);
    CaskCodeType got = -1;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(id, nullptr, &got, &ndims, dims, s);
    if (*s == 0) {
        EXPECT_EQ(got, code) << item;
        EXPECT_EQ(ndims, 1) << item;
        EXPECT_EQ(dims[0], n) << item;
    }
    out->assign(n, T());
    CaskGet(id, n * sizeof(T), 0, out->data(), nullptr, s);
    if (id) {
        StatusType ignore = 0;
        CaskFreeId(id, &ignore);
    }
    EXPECT_EQ(*s, 0) << item;
}

#endif
