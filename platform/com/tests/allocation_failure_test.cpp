#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace com;

// A record built the way component methods build out-parameters: a task-allocated array that
// grows, a BSTR per entry. On any failure everything made so far is freed and E_OUTOFMEMORY
// answered, so that a failure at any position leaks nothing.
struct Names {
    BSTR* items = nullptr;
    uint32_t count = 0;
};

void freeNames(Names& n) {
    for (uint32_t i = 0; i < n.count; ++i) SysFreeString(n.items[i]);
    CoTaskMemFree(n.items);
    n = Names{};
}

HRESULT buildNames(const std::vector<const char*>& texts, Names& out) {
    Names n;
    n.items = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR)));
    if (!n.items) return E_OUTOFMEMORY;
    for (const char* text : texts) {
        if (n.count > 0) {
            void* grown = CoTaskMemRealloc(n.items, (n.count + 1) * sizeof(BSTR));
            if (!grown) {
                freeNames(n);
                return E_OUTOFMEMORY;
            }
            n.items = static_cast<BSTR*>(grown);
        }
        BSTR s = SysAllocString(text);
        if (!s) {
            freeNames(n);
            return E_OUTOFMEMORY;
        }
        n.items[n.count++] = s;
    }
    out = n;
    return S_OK;
}

const std::vector<const char*> kTexts = {"東京", "Osaka", "名古屋"};

TEST(AllocationFailure, WalksEveryAllocationOfABuilder) {
    uint64_t total = 0;
    {
        AllocationFailure counting(0);
        Names n;
        ASSERT_EQ(buildNames(kTexts, n), S_OK);
        total = counting.allocations();
        EXPECT_FALSE(counting.failed());
        freeNames(n);
    }
    // One array, two growths, three strings: both kinds in one sequence.
    ASSERT_EQ(total, 6u);
    for (uint64_t at = 1; at <= total; ++at) {
        AllocationFailure failure(at);
        Names n;
        EXPECT_EQ(buildNames(kTexts, n), E_OUTOFMEMORY) << at;
        EXPECT_TRUE(failure.failed()) << at;
        EXPECT_EQ(failure.allocations(), at) << at;  // the builder stopped at the failure
        EXPECT_EQ(n.items, nullptr);
        // Only that one fails: the same builder succeeds at once within the same scope.
        ASSERT_EQ(buildNames(kTexts, n), S_OK) << at;
        EXPECT_EQ(std::strcmp(n.items[2], "名古屋"), 0);
        freeNames(n);
    }
    AllocationFailure pastTheEnd(total + 1);
    Names n;
    EXPECT_EQ(buildNames(kTexts, n), S_OK);
    EXPECT_FALSE(pastTheEnd.failed());
    freeNames(n);
}

TEST(AllocationFailure, EachKindFailsAtItsPositionAndAFailedReallocationKeepsTheBlock) {
    // Four calls in this order: task alloc, string, task realloc, string of a view.
    struct Case {
        uint64_t failAt;
        std::vector<bool> made;
    };
    const Case cases[] = {
        {0, {true, true, true, true}},  {1, {false, true, true, true}}, {2, {true, false, true, true}},
        {3, {true, true, false, true}}, {4, {true, true, true, false}}, {5, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        AllocationFailure failure(c.failAt);
        std::vector<bool> made;
        auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(16));
        made.push_back(block != nullptr);
        if (block) std::memset(block, 0x5A, 16);
        Bstr text = Bstr::adopt(SysAllocString("x"));
        made.push_back(!text.isNull());
        void* grown = CoTaskMemRealloc(block, 64);  // from null it allocates anew
        made.push_back(grown != nullptr);
        if (grown) {
            block = static_cast<unsigned char*>(grown);
        } else {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block[15], 0x5A);  // still there, still the caller's
        }
        Bstr view = Bstr::adopt(SysAllocStringView("view"));
        made.push_back(!view.isNull());
        EXPECT_EQ(made, c.made) << c.failAt;
        EXPECT_EQ(failure.allocations(), 4u);
        EXPECT_EQ(failure.failed(), c.failAt >= 1 && c.failAt <= 4) << c.failAt;
        CoTaskMemFree(block);
    }
}

TEST(AllocationFailure, OtherThreadsAndCodeWithoutTheScopeAreUntouched) {
    {
        AllocationFailure failure(1);
        std::atomic<int> nulls = 0;
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i) {
                void* p = CoTaskMemAlloc(8);
                BSTR s = SysAllocString("worker");
                if (!p) ++nulls;
                if (!s) ++nulls;
                CoTaskMemFree(p);
                SysFreeString(s);
            }
        });
        worker.join();
        EXPECT_EQ(nulls, 0);
        EXPECT_EQ(failure.allocations(), 0u);  // the worker's allocations were not counted here
        EXPECT_EQ(SysAllocString("main"), nullptr);
        EXPECT_TRUE(failure.failed());
    }
    // Scopes nest; after the last one ends nothing fails.
    {
        AllocationFailure outer(2);
        void* a = CoTaskMemAlloc(4);
        EXPECT_NE(a, nullptr);
        {
            AllocationFailure inner(1);
            EXPECT_EQ(CoTaskMemAlloc(4), nullptr);
        }
        EXPECT_EQ(outer.allocations(), 1u);
        EXPECT_EQ(CoTaskMemAlloc(4), nullptr);  // the outer scope's second
        CoTaskMemFree(a);
    }
    Bstr s("after");
    EXPECT_EQ(s, "after");
    void* p = CoTaskMemAlloc(4);
    EXPECT_NE(p, nullptr);
    CoTaskMemFree(p);
}

}  // namespace
