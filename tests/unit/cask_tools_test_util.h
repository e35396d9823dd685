// Fixture of the Cask tools tests (lookup, listing, Arg): the Cask tests'
// fixture (nothing left behind) that also collects the Woe reports a test
// makes.
#ifndef TESTS_UNIT_CASK_TOOLS_TEST_UTIL_H
#define TESTS_UNIT_CASK_TOOLS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "cask/cask_tools.h"
#include "cask_test_util.h"
#include "woe/woe.h"

class CaskToolsTest : public CaskTest {
protected:
    void SetUp() override
    {
        CaskTest::SetUp();
        StatusType s = 0;
        WoeStart(Capture, &reports_, nullptr, nullptr, &s);
    }
    void TearDown() override
    {
        StatusType s = 0;
        WoeStop(&s);
        CaskTest::TearDown();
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

    // depth structures "d" nested under top; returns the identifier of the
    // innermost (the caller releases it), the others are released.
    static CaskIdType Nest(CaskIdType top, int depth)
    {
        CaskIdType at = top;
        for (int i = 0; i < depth; ++i) {
            CaskIdType next = Make(at, "d", CASK_STRUCT);
            if (at != top) Free(at);
            at = next;
        }
        return at;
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
};

#endif
