// Fixture of the Cask tools tests (lookup, listing, Arg): collects the Woe
// reports a test makes and checks that it leaves no identifier or item
// behind.
#ifndef TESTS_UNIT_CASK_TOOLS_TEST_UTIL_H
#define TESTS_UNIT_CASK_TOOLS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "cask/cask_tools.h"
#include "woe/woe.h"

class CaskToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ids0_ = CaskLiveIds();
        items0_ = CaskLiveItems();
        StatusType s = 0;
        WoeStart(Capture, &reports_, nullptr, nullptr, &s);
    }
    void TearDown() override
    {
        StatusType s = 0;
        WoeStop(&s);
        EXPECT_EQ(CaskLiveIds(), ids0_) << "identifiers leaked";
        EXPECT_EQ(CaskLiveItems(), items0_) << "items leaked";
    }

    // The reports made since the last call, oldest first.
    std::vector<std::string> Reports()
    {
        StatusType s = 0;
        WoeFlush(&s);
        std::vector<std::string> r;
        r.swap(reports_);
        return r;
    }

    static void Drop(CaskIdType id)
    {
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
    // A new item under parent (0: top level); its identifier is released
    // unless keep.
    static CaskIdType Make(CaskIdType parent, const char *name, CaskCodeType code,
                           std::vector<uint32_t> dims = {}, bool keep = true)
    {
        StatusType s = 0;
        CaskIdType id = 0;
        CaskNew(parent, name, 0, nullptr, code, static_cast<int32_t>(dims.size()),
                dims.empty() ? nullptr : dims.data(), &id, &s);
        EXPECT_EQ(s, 0) << name;
        if (!keep) {
            Free(id);
            return 0;
        }
        return id;
    }
    template <class T>
    static void Put(CaskIdType id, const std::vector<T> &values)
    {
        StatusType s = 0;
        CaskPut(id, values.size() * sizeof(T), 0, values.data(), &s);
        EXPECT_EQ(s, 0);
    }

    // A new item holding values (identifier released).
    template <class T>
    static void MakeWith(CaskIdType parent, const char *name, CaskCodeType code,
                         std::vector<uint32_t> dims, const std::vector<T> &values)
    {
        CaskIdType id = Make(parent, name, code, dims);
        Put(id, values);
        Free(id);
    }

private:
    static void Capture(void *arg, uint32_t count, const WoeMessageType *m, StatusType *)
    {
        auto *v = static_cast<std::vector<std::string> *>(arg);
        for (uint32_t i = 0; i < count; ++i) v->emplace_back(m[i].message);
    }
    std::vector<std::string> reports_;
    int32_t ids0_ = 0;
    int64_t items0_ = 0;
};

#endif
