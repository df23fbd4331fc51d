#pragma once
// Jet's Like: patterns matched on folded text, so that a search ignores the case of ASCII and
// full-width letters, full-width/half-width forms and hiragana/katakana, as users of such a
// database expect. "=" keeps comparing with ASCII case ignored only.
#include "torvekdao_export.h"
#include "platform/dao/database.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dao {

// The one folding used for matching: hiragana to katakana, half-width katakana to full width,
// full-width ASCII to ASCII, ASCII letters to lower case. Returns code points.
TORVEKDAO_EXPORT std::u32string foldForMatching(std::string_view utf8);

// A pattern compiled once and matched against many texts.
class TORVEKDAO_EXPORT LikePattern {
public:
    // DAO: * any run, ? one character, # one digit, [list], [!list] (ranges a-z).
    // ADO: % any run, _ one character, [list], [!list] or [^list]; escape escapes the next character.
    LikePattern(std::string_view pattern, Dialect dialect, char32_t escape = 0);
    bool matches(std::string_view utf8) const;
    // The runs of literal characters (folded) between the pattern's wildcards and sets.
    std::vector<std::u32string> literalRuns() const;

    struct Element;

private:
    std::vector<Element> elements_;
};

TORVEKDAO_EXPORT bool jetLike(std::string_view text, std::string_view pattern, Dialect dialect);

// Text ranges [low, high) in SQLite's NOCASE order (high empty: no upper end) outside which no text
// matches the pattern: one range per spelling of the pattern's literal start (ｶﾌｪ, かふぇ and カフェ
// for "カフェ*"). Empty when the pattern starts with a wildcard or its start has too many spellings;
// an index on the column then cannot help, and the pattern is matched on every row.
struct TextRange {
    std::string low;
    std::string high;
    // Every text of the range matches: the pattern is the whole spelled start and one closing run,
    // and nothing at the range's edges or in the spelling folds with what follows it.
    bool exact = false;
};
//
// A literal pattern's ranges are written into the statement's text, so few: more would cost more
// to read than the rows they save. A pattern known only when the statement runs gets a fixed
// number of range slots, filled by jet_like_low(pattern, dialect, slot) and jet_like_high(...)
// (dialect 0 DAO, 1 ADO) once per run, and jet_like_exact(...) saying whether the slot's rows need
// no matching: a slot past the pattern's ranges holds Null and finds
// nothing, and a pattern with no literal start fills slot 0 with every text ('' up to an empty
// blob, which sorts after all texts). The statement is prepared once and kept, so it affords more
// slots, and so a longer start: each letter of the start has up to three spellings.
constexpr size_t kMaxLikeRanges = 12;
constexpr size_t kLikeRangeSlots = 81;
TORVEKDAO_EXPORT std::vector<TextRange> likePrefixRanges(std::string_view pattern, Dialect dialect,
                                                         size_t limit = kMaxLikeRanges);

// Whether the pattern has a literal start that has more than limit spellings, so that
// likePrefixRanges(limit) spell only its first characters.
TORVEKDAO_EXPORT bool likeStartOutspells(std::string_view pattern, Dialect dialect, size_t limit = kMaxLikeRanges);

// The first text at or after low in a column's index order (SQLite's NOCASE), into found; false
// when no text follows.
using TextSeek = std::function<bool(const std::string& low, std::string& found)>;

// The same ranges for the texts a column holds: only the spellings of the literal start that some
// text begins with, found by seeking through the column's index from one spelling that occurs to
// the next, so that the whole start is spelled however many ways it could be written. A start
// written a handful of ways costs a handful of seeks, and its ranges then need no matching where
// likePrefixRanges would stop at its fourth letter. Gives likePrefixRanges(limit) where more than
// limit spellings occur or maxSeeks seeks do not find them all, and where a text is not UTF-8.
// For a pattern likePrefixRanges gives ranges for: empty then where no text begins with the start.
// The ranges hold for the texts as seek saw them: the caller keeps them no longer than the read
// that made them.
constexpr size_t kMaxLikeSeeks = 256;
TORVEKDAO_EXPORT std::vector<TextRange> likePrefixRangesIn(std::string_view pattern, Dialect dialect, size_t limit,
                                                           const TextSeek& seek, size_t maxSeeks = kMaxLikeSeeks);

// A query of a trigram index over a column's folded text (foldForMatching) that finds every row the
// pattern can match, and some more: trigrams of the pattern's literal runs. Empty when no run is
// three characters long: the index cannot narrow the rows, which are then all read. The rows it
// finds are tested with the pattern.
TORVEKDAO_EXPORT std::string trigramQuery(std::string_view pattern, Dialect dialect);

}  // namespace dao
