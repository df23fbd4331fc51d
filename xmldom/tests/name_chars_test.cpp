/*
 * Checks the lexical rules for XML names, name tokens, reference syntax and comment text through
 * tables of samples and direct calls. The character tests first pin single class bits at the edges
 * of their ranges, then use those classes to work out what the ASCII shortcuts must answer. The
 * functions under test take their input and return an answer, so the cases need no document and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmldom/name_chars.h"

using namespace uDOX;

namespace {

// The two flags are separate because the rules differ in the first character: "1a" and "-a" are
// name tokens but not names.
struct LexCase {
    const char16_t* text;
    bool name;
    bool nmtoken;
};

class NameCheck : public ::testing::TestWithParam<LexCase> {};

TEST_P(NameCheck, NameAndNmtoken) {
    const LexCase& c = GetParam();
    EXPECT_EQ(IsXmlName(c.text), c.name);
    EXPECT_EQ(IsXmlNmtoken(c.text), c.nmtoken);
}

INSTANTIATE_TEST_SUITE_P(Table, NameCheck,
                         ::testing::Values(LexCase{u"_a1", true, true}, LexCase{u":x", true, true},
                                           LexCase{u"1a", false, true}, LexCase{u"-a", false, true},
                                           LexCase{u"", false, true}, LexCase{u"a b", false, false},
                                           LexCase{u"a.b-c:d_e", true, true},
                                           // hiragana, katakana, kanji
                                           LexCase{u"\u3042\u30AB\u6F22", true, true},
                                           // the prolonged sound mark is an Extender: not first
                                           LexCase{u"\u30AB\u30FC", true, true},
                                           LexCase{u"\u30FC\u30AB", false, true},
                                           // combining acute accent and Arabic-Indic digit
                                           LexCase{u"e\u0301", true, true}, LexCase{u"\u0661", false, true},
                                           LexCase{u"\u00D7", false, false},  // multiplication sign
                                           LexCase{u"\uAC00", true, true},    // Hangul syllable
                                           LexCase{u"a&", false, false}));

// Pairs the last member of a range with its neighbour, so a bound that is off by one shows up:
// U+9FA5 is ideographic and U+9FA6 has no class, and U+D7A3 and U+D7A4 do the same for Hangul.
TEST(CharacterClassTest, ClassBitsAtRangeEdges) {
    EXPECT_EQ(CharacterClass(u'A'), kClassBaseChar);
    EXPECT_EQ(CharacterClass(u'@'), 0);
    EXPECT_EQ(CharacterClass(u'\u4E00'), kClassIdeographic);
    EXPECT_EQ(CharacterClass(u'\u9FA5'), kClassIdeographic);
    EXPECT_EQ(CharacterClass(u'\u9FA6'), 0);
    EXPECT_EQ(CharacterClass(u'\u3007'), kClassIdeographic);
    EXPECT_EQ(CharacterClass(u'\u0300'), kClassCombiningChar);
    EXPECT_EQ(CharacterClass(u'\u309A'), kClassCombiningChar);
    EXPECT_EQ(CharacterClass(u'\u0F29'), kClassDigit);
    EXPECT_EQ(CharacterClass(u'\u00B7'), kClassExtender);
    EXPECT_EQ(CharacterClass(u'\uD7A3'), kClassBaseChar);
    EXPECT_EQ(CharacterClass(u'\uD7A4'), 0);
}

// ASCII characters are answered without the class table; the answers must be the table's.
TEST(CharacterClassTest, AsciiAnswersMatchTheTable) {
    for (char16_t c = 0; c < 0x80; ++c) {
        uint8_t cls = CharacterClass(c);
        // These four are name characters on top of whatever the class table says, so they are
        // added by hand to the expected answer.
        bool punctuation = c == u'-' || c == u'.' || c == u':' || c == u'_';
        EXPECT_EQ(IsXmlNameChar(c), punctuation || cls != 0) << int(c);
        EXPECT_EQ(IsXmlLetter(c), (cls & (kClassBaseChar | kClassIdeographic)) != 0) << int(c);
        EXPECT_EQ(IsXmlNameStart(c), c == u'_' || c == u':' || (cls & kClassBaseChar) != 0) << int(c);
        // Whole names of ASCII characters take their own table.
        std::u16string alone(1, c), second = std::u16string(u"a") + c;
        // The one-character string tests the first position and "a" plus the character tests a
        // later one. For "5" the first is refused and the second accepted. Both strings are built
        // by length, so the null character is tested as well.
        EXPECT_EQ(IsXmlName(alone), IsXmlNameStart(c)) << int(c);
        EXPECT_EQ(IsXmlName(second), IsXmlNameChar(c)) << int(c);
        EXPECT_EQ(IsXmlNmtoken(alone), IsXmlNameChar(c)) << int(c);
    }
    EXPECT_EQ(CharacterClass(u'0'), kClassDigit);
    EXPECT_EQ(CharacterClass(u'z'), kClassBaseChar);
}

// The columns part on two characters: "<" is refused only in the reference check, and "%" has to
// start a reference only in entity values. Hence "a<b" gives false and true, while "%pe&amp;"
// gives true and false because no semicolon closes the "%pe".
struct SyntaxCase {
    const char16_t* text;
    bool reference;
    bool entityValue;
};

class ReferenceSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(ReferenceSyntax, AttributeAndEntityValues) {
    const SyntaxCase& c = GetParam();
    EXPECT_EQ(CheckReferenceSyntax(c.text), c.reference);
    EXPECT_EQ(CheckEntityValueSyntax(c.text), c.entityValue);
}

INSTANTIATE_TEST_SUITE_P(Table, ReferenceSyntax,
                         ::testing::Values(SyntaxCase{u"a&amp;b", true, true}, SyntaxCase{u"a&b", false, false},
                                           SyntaxCase{u"a<b", false, true}, SyntaxCase{u"%pe;&amp;", true, true},
                                           SyntaxCase{u"%pe&amp;", true, false}, SyntaxCase{u"a&&b;", false, false},
                                           SyntaxCase{u"", true, true}));

// A pair of hyphens is refused at the start, in the middle and at the end, while a lone hyphen
// passes, even when it is the whole text.
TEST(CommentTextTest, DoubleHyphens) {
    EXPECT_FALSE(HasNoDoubleHyphen(u"a-b--"));
    EXPECT_FALSE(HasNoDoubleHyphen(u"--"));
    EXPECT_FALSE(HasNoDoubleHyphen(u"a--b"));
    EXPECT_TRUE(HasNoDoubleHyphen(u"a-b-c"));
    EXPECT_TRUE(HasNoDoubleHyphen(u"-"));
    EXPECT_TRUE(HasNoDoubleHyphen(u""));
}

}  // namespace
