// The sign-in table a directory keeps for its host.
#include "spotdirs/common/authentication_table.h"

#include <gtest/gtest.h>

using namespace spotdirs;

TEST(AuthenticationTable, TheFirstRegistrationOfANameIsKeptUntilItIsRemoved) {
    AuthenticationTable table;
    EXPECT_TRUE(table.add("web", "alice", "one"));
    // A second add under a taken name is refused and leaves the stored user and password alone; it
    // does not overwrite.
    EXPECT_FALSE(table.add("web", "bob", "two"));
    Credentials c;
    ASSERT_TRUE(table.lookup("web", c));
    EXPECT_EQ(c.userName, "alice");
    EXPECT_EQ(c.password, "one");

    table.remove("web");
    EXPECT_FALSE(table.lookup("web", c));
    EXPECT_TRUE(table.add("web", "bob", "two"));
    ASSERT_TRUE(table.lookup("web", c));
    EXPECT_EQ(c.userName, "bob");
    // Removing a name that was never registered changes nothing, so the count stays at 1.
    table.remove("unknown");
    EXPECT_EQ(table.count(), 1);
}

TEST(AuthenticationTable, WalksTheEntriesInByteOrderOfTheirNames) {
    AuthenticationTable table;
    std::string name;
    Credentials c;
    EXPECT_FALSE(table.first(name, c));
    // Added out of order on purpose: "B" (0x42) sorts before "b" (0x62), and the UTF-8 katakana
    // name, starting with 0xE3, comes last.
    table.add("タウン", "u3", "p3");
    table.add("b", "u2", "p2");
    table.add("B", "u1", "p1");
    std::vector<std::string> seen;
    for (bool more = table.first(name, c); more; more = table.next(name, c)) seen.push_back(name + "=" + c.userName);
    EXPECT_EQ(seen, (std::vector<std::string>{"B=u1", "b=u2", "タウン=u3"}));
    EXPECT_FALSE(table.next(name, c));
    EXPECT_EQ(table.count(), 3);
}

TEST(AuthenticationTable, AnEntryRemovedDuringAWalkEndsNothingElse) {
    AuthenticationTable table;
    table.add("a", "1", "x");
    table.add("b", "2", "y");
    table.add("c", "3", "z");
    std::string name;
    Credentials c;
    ASSERT_TRUE(table.first(name, c));
    // The walk's position is the text in name, so next must find the successor of "a" although
    // that entry is gone.
    table.remove("a");
    ASSERT_TRUE(table.next(name, c));
    EXPECT_EQ(name, "b");
}
