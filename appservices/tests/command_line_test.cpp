/*
 * Runs SplitCommandLine over a table of texts and expected argument lists, covering blanks,
 * quotes, backslashes, shell characters and UTF-8 text.
 */
#include "appservices/command_line.h"

#include <gtest/gtest.h>

using appservices::SplitCommandLine;
using Args = std::vector<std::string>;

// Backslashes are halved only in front of a quote: in "a\\" b two become one and the quote closes,
// while a\\b keeps both.
TEST(CommandLine, SplitsAsWindowsProgramsDo) {
    struct Case {
        const char* text;
        Args args;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {"\"C:/My Forms/form one.crd\"", {"C:/My Forms/form one.crd"}},
        {"pre\"fix with\"post x", {"prefix withpost", "x"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a\\\\b c\\", {"a\\\\b", "c\\"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"a\\\\\\\" b\"", {"a\\\" b"}},
        {"x;rm -rf ~ $(id) `id` | y", {"x;rm", "-rf", "~", "$(id)", "`id`", "|", "y"}},
        {"\"unterminated text", {"unterminated text"}},
        {"日本語 \"地図 ファイル\"", {"日本語", "地図 ファイル"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}
