#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xmldom/element.h"
#include "xmldom/id_map.h"

using namespace uDOX;

namespace {

std::u16string Value(const char* prefix, int i) {
    std::string text = prefix + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// Enough values to grow the table many times, and enough removals to have the key buffer made
// again: every value must still be found under its own node, and removed ones not at all.
TEST(IdMapTest, ValuesStayFoundThroughGrowthRemovalAndReuse) {
    constexpr int kCount = 6000;
    std::vector<std::unique_ptr<Element>> nodes;
    for (int i = 0; i < kCount; ++i) nodes.push_back(std::make_unique<Element>(u"e"));
    IdMap map;
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(map.Add(Value("v", i), nodes[i].get()));
    EXPECT_FALSE(map.Add(u"v17", nodes[0].get()));
    for (int i = 0; i < kCount; i += 2) map.Remove(Value("v", i));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(map.Find(Value("v", i)), i % 2 ? nodes[i].get() : nullptr) << i;
    for (int i = 0; i < kCount; i += 2) ASSERT_TRUE(map.Add(Value("w", i), nodes[i].get()));
    int seen = 0;
    map.ForEach([&](std::u16string_view value, const CompactNodeList& held) {
        ++seen;
        ASSERT_EQ(held.size(), 1u);
        int i = std::stoi(std::string(value.begin() + 1, value.end()));
        EXPECT_EQ(value[0], i % 2 ? u'v' : u'w');
        EXPECT_EQ(held.front(), nodes[i].get());
    });
    EXPECT_EQ(seen, kCount);
    for (int i = 0; i < kCount; ++i) map.Remove(Value(i % 2 ? "v" : "w", i));
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Find(u"v1"), nullptr);
}

// Values beyond one byte a unit, and the empty value, are values like any other.
TEST(IdMapTest, WideAndEmptyValues) {
    Element a(u"a"), b(u"b"), c(u"c");
    IdMap map;
    EXPECT_TRUE(map.Add(u"\u6771\u4eac", &a));
    EXPECT_TRUE(map.Add(u"\u6771", &b));
    EXPECT_TRUE(map.Add(u"", &c));
    EXPECT_EQ(map.Find(u"\u6771\u4eac"), &a);
    EXPECT_EQ(map.Find(u"\u6771"), &b);
    EXPECT_EQ(map.Find(u""), &c);
    EXPECT_EQ(map.Find(u"\u4eac"), nullptr);
}

}  // namespace
