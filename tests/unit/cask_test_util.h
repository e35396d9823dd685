// Helpers shared by the Cask unit tests.
#ifndef TESTS_UNIT_CASK_TEST_UTIL_H
#define TESTS_UNIT_CASK_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "cask/cask_internal.h"

// Every Cask test checks that it leaves no identifier, item or buffer behind.
class CaskTest : public ::testing::Test {
protected:
    // Counts taken in SetUp and compared in TearDown. Any identifier, item or buffer a test leaves
    // behind raises one of them.
    int32_t ids0 = 0;
    int64_t items0 = 0;
    int32_t bufs0 = 0;
    void SetUp() override
    {
        ids0 = CaskLiveIds();
        items0 = CaskLiveItems();
        bufs0 = CaskLiveBuffers();
    }
    void TearDown() override
    {
        Cask__FailAllocAfter(0);
        EXPECT_EQ(CaskLiveIds(), ids0) << "identifiers leaked";
        EXPECT_EQ(CaskLiveItems(), items0) << "items leaked";
        EXPECT_EQ(CaskLiveBuffers(), bufs0) << "buffers leaked";
    }
    // Deletes a top-level item and releases its identifier.
    static void Drop(CaskIdType id)
    {
        // s is reset between the two calls, so the release is still tried when the delete failed,
        // and each failure is reported on its own.
        StatusType s = 0;
        CaskDelete(id, &s);
        EXPECT_EQ(s, 0);
        s = 0;
        CaskFreeId(id, &s);
        EXPECT_EQ(s, 0);
    }
    static void Free(CaskIdType id)
    {
        StatusType s = 0;
        CaskFreeId(id, &s);
        EXPECT_EQ(s, 0);
    }
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> CaskReadBytes(const std::string &path)
{
    std::vector<uint8_t> v;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return v;
    int c;
    while ((c = fgetc(f)) != EOF) v.push_back(uint8_t(c));
    fclose(f);
    return v;
}

// The size comes from the same variant as the export, whole or defined only, so the buffer matches
// what that export writes.
inline std::vector<uint8_t> CaskExportBytes(CaskIdType id, bool defined = false)
{
    StatusType s = 0;
    uint64_t n = 0;
    if (defined)
        CaskSizeDefined(id, &n, &s);
    else
        CaskSize(id, &n, &s);
    EXPECT_EQ(s, 0);
    std::vector<uint8_t> v(n);
    if (defined)
        CaskExportDefined(id, n, v.data(), &s);
    else
        CaskExport(id, n, v.data(), &s);
    EXPECT_EQ(s, 0);
    return v;
}

inline std::string CaskDataPath(const char *name)
{
    // TEST_DATA_DIR must be defined when the tests are compiled.
    return std::string(TEST_DATA_DIR) + "/cask/" + name;
}

#endif
