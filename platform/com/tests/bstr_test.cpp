/*
 * Exercises a string wrapper that tells null from "" and owns its raw string. The cases go from
 * construction and copying through map order and lengths to handing the raw pointer over.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Bstr, NullAndEmptyAreDifferent) {
    com::Bstr null;
    com::Bstr empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(null.empty());
    EXPECT_TRUE(empty.empty());
    EXPECT_NE(null, empty);
    EXPECT_LT(null, empty);
    EXPECT_EQ(com::Bstr(static_cast<const char*>(nullptr)).get(), nullptr);
    // Copies keep the distinction.
    com::Bstr nullCopy = null, emptyCopy = empty;
    EXPECT_TRUE(nullCopy.isNull());
    EXPECT_FALSE(emptyCopy.isNull());
    EXPECT_EQ(com::SysAllocString(nullptr), nullptr);
}

TEST(Bstr, NullSortsBeforeEveryKey) {
    std::map<com::Bstr, int> keys;
    // The mapped values reveal the order: null (1), "" (2), "a" (4), "b" (3).
    keys[com::Bstr("b")] = 3;
    keys[com::Bstr("")] = 2;
    keys[com::Bstr()] = 1;
    keys[com::Bstr("a")] = 4;
    std::vector<int> order;
    for (auto& [k, v] : keys) order.push_back(v);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
}

TEST(Bstr, LengthCountsCodePointsAndKeepsEmbeddedNul) {
    com::Bstr jp("東京タワー");
    EXPECT_EQ(jp.length(), 5u);
    EXPECT_EQ(jp.byteLength(), 15u);
    EXPECT_EQ(jp.utf16(), u"東京タワー");
    EXPECT_EQ(com::Bstr::fromUtf16(u"地図"), "地図");
    // The explicit length carries the NUL through; a terminated copy would stop after "a".
    com::BSTR raw = com::SysAllocStringLen("a\0b", 3);
    EXPECT_EQ(com::SysStringByteLen(raw), 3u);
    EXPECT_EQ(com::bstrView(raw), std::string_view("a\0b", 3));
    com::SysFreeString(raw);
    EXPECT_EQ(com::SysStringLen(nullptr), 0u);
}

TEST(Bstr, PutAndDetachTransferOwnership) {
    com::Bstr s("first");
    // put() empties s first, then exposes its slot, so the next write lands in s itself.
    com::BSTR* slot = s.put();
    EXPECT_TRUE(s.isNull());
    *slot = com::SysAllocString("second");
    EXPECT_EQ(s, "second");
    // After detach() the test owns raw; adopt() takes it over, so nothing is freed by hand.
    com::BSTR raw = s.detach();
    EXPECT_TRUE(s.isNull());
    com::Bstr back = com::Bstr::adopt(raw);
    EXPECT_EQ(back.str(), "second");
}

}  // namespace
