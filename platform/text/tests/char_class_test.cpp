#include "platform/text/char_class.h"

#include <gtest/gtest.h>

namespace {

TEST(CharClass, PrintableAndWhiteSpace) {
    struct Case { char32_t c; bool printable, space; };
    const Case cases[] = {
        {0x00, false, false}, {0x08, false, false}, {0x09, false, true}, {0x0A, false, true},
        {0x0B, false, true}, {0x0C, false, true}, {0x0D, false, true}, {0x1B, false, false},
        {0x1F, false, false}, {0x20, true, true}, {u'A', true, false}, {u'~', true, false},
        {0x7F, false, false}, {0x85, false, false}, {0x9F, false, false}, {0xA0, true, true},
        {0x3000, true, true}, {u'あ', true, false}, {0xFF61, true, false}, {0xE000, true, false},
        {0xFFFD, true, false}, {0xD800, false, false}, {0xFFFE, false, false}, {0xFDD0, false, false},
        {0x1F5FE, true, false}, {0x110000, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::isPrintable(c.c), c.printable) << std::hex << uint32_t(c.c);
        EXPECT_EQ(text::isWhiteSpace(c.c), c.space) << std::hex << uint32_t(c.c);
    }
}

TEST(CharClass, PrintableText) {
    struct Case { std::u16string text; bool ok; };
    const Case cases[] = {
        {u"東京\tタワー\r\n", true},
        {u"a\u3000b", true},
        {u"", false},
        {std::u16string(u"a\0b", 3), false},
        {u"a\u001Ab", false},
        {u"\U0001F5FE", true},
        {std::u16string(1, char16_t(0xDC00)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::isPrintableText(c.text), c.ok);
}

}  // namespace
