#include "platform/text/ascii_case.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    // Bytes next to the letter ranges, a Latin-1 capital in UTF-8 (U+00C9) and a full-width capital
    // (U+FF21) stay as they are.
    const std::string mixed = "@AZ[`az{ \xC3\x89 \xEF\xBC\xA1 0x7F";
    EXPECT_EQ(text::toLowerAscii(mixed), "@az[`az{ \xC3\x89 \xEF\xBC\xA1 0x7f");
    EXPECT_EQ(text::toUpperAscii(mixed), "@AZ[`AZ{ \xC3\x89 \xEF\xBC\xA1 0X7F");
    static_assert(text::toLowerAscii('Q') == 'q' && text::toUpperAscii('q') == 'Q');
}

TEST(AsciiCase, ComparesWithoutRegardToCase) {
    const struct {
        std::string_view a, b;
        int order;  // sign of the comparison
    } cases[] = {
        {"Section", "SECTION", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "ABC", -1},            // a prefix sorts first
        {"Z", "a", 1},                // folded, 'z' > 'a' although 'Z' < 'a' as bytes
        {"[", "a", -1},               // '[' sits between the capitals and the small letters: not folded
        {"\xC3\xA9", "\xC3\x89", 1},  // é and É differ: only ASCII folds
        {"a\xE6\x9D\xB1", "A", 1},    // UTF-8 bytes sort after ASCII as unsigned
    };
    for (const auto& c : cases) {
        const int got = text::compareIgnoreAsciiCase(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(text::equalsIgnoreAsciiCase(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
        const int back = text::compareIgnoreAsciiCase(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " / " << c.a;
    }
}

}  // namespace
