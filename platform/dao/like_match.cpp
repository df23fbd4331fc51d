#include "platform/dao/like_match.h"

#include "platform/dao/database_impl.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace dao {

struct LikePattern::Element {
    enum Kind { Literal, AnyOne, AnyRun, Digit, Set } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matchesOne(char32_t c) const {
        switch (kind) {
        case Literal: return c == ch;
        case AnyOne: return true;
        case Digit: return c >= U'0' && c <= U'9';
        case Set: {
            bool in = false;
            for (const auto& r : ranges)
                if (c >= r.first && c <= r.second) in = true;
            return in != negated;
        }
        default: return false;
        }
    }
};

namespace {

// Full-width forms of the half-width katakana U+FF61-U+FF9F, in order.
constexpr char32_t kFullKana[] =
    U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(std::size(kFullKana) - 1 == 0xFF9F - 0xFF61 + 1);

// The one character a half-width kana and the sound mark after it fold to, or 0 when they stay two
// (ﾜﾞ and ｦﾞ have no one-character form that the width rules use).
char32_t voicedPair(char32_t full, char32_t mark) {
    constexpr std::u32string_view voiceable = U"ウカキクケコサシスセソタチツテトハヒフヘホ";
    if (mark == 0xFF9E && voiceable.find(full) != std::u32string_view::npos) return full == U'ウ' ? U'ヴ' : full + 1;
    if (mark == 0xFF9F && std::u32string_view(U"ハヒフヘホ").find(full) != std::u32string_view::npos) return full + 2;
    return 0;
}

// Folds one character that is not part of a half-width kana and sound-mark pair.
char32_t foldOne(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) return c + 0x60;
    if (c == 0x3000) return U' ';
    if (c >= 0xFF01 && c <= 0xFF5E) {
        const char32_t ascii = c - 0xFEE0;
        return (ascii >= U'A' && ascii <= U'Z') ? ascii + 32 : ascii;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) return kFullKana[c - 0xFF61];
    return c;
}

// Folds a text one character at a time, building no intermediate strings: the searches fold every
// row they test, and a pattern's answer is often known after its first few characters.
class Folder {
public:
    explicit Folder(std::string_view utf8) : s_(utf8) {}
    bool next(char32_t& out) {
        const size_t n = s_.size();
        if (pos_ >= n) return false;
        const unsigned char b = static_cast<unsigned char>(s_[pos_]);
        if (b < 0x80) {
            out = static_cast<char32_t>((b >= 'A' && b <= 'Z') ? b + 32 : b);
            ++pos_;
            return true;
        }
        const char32_t c = text::nextCodePoint(s_, pos_);
        if (c >= 0xFF61 && c <= 0xFF9F && pos_ < n) {
            size_t after = pos_;
            const char32_t mark = text::nextCodePoint(s_, after);
            if (const char32_t pair = voicedPair(kFullKana[c - 0xFF61], mark)) {
                out = pair;
                pos_ = after;
                return true;
            }
        }
        out = foldOne(c);
        return true;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace

std::u32string foldForMatching(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    Folder f(utf8);
    for (char32_t c; f.next(c);) out += c;
    return out;
}

LikePattern::LikePattern(std::string_view pattern, Dialect dialect, char32_t escape) {
    const std::u32string p = foldForMatching(pattern);
    const char32_t run = dialect == Dialect::Dao ? U'*' : U'%';
    const char32_t one = dialect == Dialect::Dao ? U'?' : U'_';
    for (size_t i = 0; i < p.size(); ++i) {
        Element e;
        const char32_t c = p[i];
        if (escape && c == escape && i + 1 < p.size()) {
            e.ch = p[++i];
        } else if (c == run) {
            if (!elements_.empty() && elements_.back().kind == Element::AnyRun) continue;
            e.kind = Element::AnyRun;
        } else if (c == one) {
            e.kind = Element::AnyOne;
        } else if (c == U'#' && dialect == Dialect::Dao) {
            e.kind = Element::Digit;
        } else if (c == U'[') {
            size_t j = i + 1;
            e.kind = Element::Set;
            if (j < p.size() && (p[j] == U'!' || (dialect == Dialect::Ado && p[j] == U'^'))) {
                e.negated = true;
                ++j;
            }
            const size_t start = j;
            while (j < p.size() && (p[j] != U']' || j == start)) {
                char32_t lo = p[j], hi = p[j];
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    hi = p[j + 2];
                    j += 2;
                }
                if (hi < lo) std::swap(lo, hi);
                e.ranges.emplace_back(lo, hi);
                ++j;
            }
            if (j >= p.size()) {
                // An unclosed "[" stands for itself, as in Jet.
                e = Element();
                e.ch = c;
            } else {
                i = j;
            }
        } else {
            e.ch = c;
        }
        elements_.push_back(std::move(e));
    }
}

bool LikePattern::matches(std::string_view utf8) const {
    // The text is folded only as far as the matching reads it, on the stack unless it is long.
    char32_t small[256];
    std::u32string large;
    char32_t* t = small;
    size_t folded = 0, room = std::size(small);
    Folder folder(utf8);
    auto have = [&](size_t i) {
        for (char32_t c; folded <= i;) {
            if (!folder.next(c)) return false;
            if (folded == room) {
                if (large.empty()) large.assign(small, folded);
                large.resize(room *= 2);
                t = large.data();
            }
            t[folded++] = c;
        }
        return true;
    };
    // Greedy matching with one backtrack point per run: linear for patterns like "*x*".
    size_t ti = 0, pi = 0;
    size_t starP = std::string::npos, starT = 0;
    const size_t pn = elements_.size();
    const bool endsInRun = pn > 0 && elements_.back().kind == Element::AnyRun;
    while (have(ti)) {
        if (endsInRun && pi == pn - 1) return true;  // the closing run takes the rest
        if (pi < pn && elements_[pi].kind == Element::AnyRun) {
            starP = pi++;
            starT = ti;
        } else if (pi < pn && elements_[pi].matchesOne(t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < pn && elements_[pi].kind == Element::AnyRun) ++pi;
    return pi == pn;
}

std::vector<std::u32string> LikePattern::literalRuns() const {
    std::vector<std::u32string> runs(1);
    for (const auto& e : elements_) {
        if (e.kind == Element::Literal) runs.back() += e.ch;
        else if (!runs.back().empty()) runs.emplace_back();
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

bool jetLike(std::string_view text, std::string_view pattern, Dialect dialect) {
    return LikePattern(pattern, dialect).matches(text);
}

namespace {

// A way of writing the start of a text that folds to a given character: the characters
// themselves, and whether they only begin the spelling (ｶ of ｶﾞ, which folds to ガ as a pair).
struct Spelling {
    std::u32string text;
    bool partial = false;
};

// For each folded character, the other characters that fold to it. Folding changes only ASCII
// capitals (NOCASE compares them as lower case already), the ideographic space, hiragana, and the
// full-width and half-width forms; only a half-width kana and its sound mark fold as a pair.
struct Spellings {
    std::unordered_map<char32_t, std::vector<Spelling>> others;

    Spellings() {
        auto add = [&](char32_t c) {
            const std::u32string f = foldForMatching(text::toUtf8(c));
            if (f.size() == 1 && f[0] != c) others[f[0]].push_back({std::u32string(1, c), false});
        };
        add(0x3000);
        for (char32_t c = 0x3041; c <= 0x309E; ++c) add(c);
        for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) add(c);
        for (char32_t c = 0xFF61; c <= 0xFF9F; ++c) {
            add(c);
            for (char32_t mark : {U'\uFF9E', U'\uFF9F'}) {
                const std::u32string f = foldForMatching(text::toUtf8(c) + text::toUtf8(mark));
                if (f.size() == 1) others[f[0]].push_back({std::u32string(1, c), true});
            }
        }
    }

    // Every way the folded text can be written, each one ending where it stops being exact; false
    // when there are more than limit.
    bool spell(const std::u32string& folded, size_t pos, std::u32string& current, std::vector<std::u32string>& out,
               size_t limit) const {
        if (pos == folded.size()) {
            out.push_back(current);
            return out.size() <= limit;
        }
        std::vector<Spelling> ways{{std::u32string(1, folded[pos]), false}};
        if (auto it = others.find(folded[pos]); it != others.end())
            ways.insert(ways.end(), it->second.begin(), it->second.end());
        for (const auto& w : ways) {
            const size_t mark = current.size();
            current += w.text;
            const bool fits = w.partial ? (out.push_back(current), out.size() <= limit)
                                        : spell(folded, pos + 1, current, out, limit);
            current.resize(mark);
            if (!fits) return false;
        }
        return true;
    }
};


std::string utf8Of(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += text::toUtf8(c);
    return out;
}

}  // namespace

namespace {

// The folded characters a pattern starts with before its first wildcard or set, and whether the
// pattern is that start followed by closing runs alone.
struct LiteralStart {
    std::u32string literal;
    bool thenRun = false;
};

LiteralStart literalStart(std::string_view pattern, Dialect dialect) {
    // The pattern is folded before its wildcards are read, as LikePattern reads it.
    const std::u32string p = foldForMatching(pattern);
    const char32_t run = dialect == Dialect::Dao ? U'*' : U'%';
    const char32_t one = dialect == Dialect::Dao ? U'?' : U'_';
    LiteralStart out;
    for (char32_t c : p) {
        if (c == run || c == one || c == U'[' || (dialect == Dialect::Dao && c == U'#')) break;
        out.literal += c;
    }
    out.thenRun = p.size() > out.literal.size() && p.find_first_not_of(run, out.literal.size()) == std::u32string::npos;
    return out;
}

// The range of the texts that begin with a spelling; whole: the spelling is of the whole literal
// start of a pattern that ends in a closing run after it.
TextRange rangeOf(const std::u32string& way, bool whole) {
    std::u32string high = way;
    char32_t& last = high.back();
    if (last >= 0x10FFFF) high.clear();
    else last = last == 0xD7FF ? 0xE000 : last + 1;
    // A half-width kana may fold with a sound mark after it; the range's ends compare ASCII
    // letters without case, so an end next to a capital ("@" before "A", read as "a")
    // stretches over the characters between the capitals and the small letters. A spelling
    // holds no capitals (they fold to small letters), and a small letter's range takes its
    // capital, which matches too.
    const char32_t end = way.back();
    bool exact = whole && !high.empty() && end != U'@';
    for (char32_t c : way)
        if (c >= 0xFF61 && c <= 0xFF9F) exact = false;
    return {utf8Of(way), utf8Of(high), exact};
}

const Spellings& spellings() {
    static const Spellings all;
    return all;
}

}  // namespace

std::vector<TextRange> likePrefixRanges(std::string_view pattern, Dialect dialect, size_t limit) {
    const LiteralStart start = literalStart(pattern, dialect);
    const std::u32string& literal = start.literal;
    // The longest start whose spellings stay few.
    std::vector<std::u32string> best;
    size_t spelled = 0;
    for (size_t n = 1; n <= literal.size(); ++n) {
        std::vector<std::u32string> ways;
        std::u32string current;
        if (!spellings().spell(literal.substr(0, n), 0, current, ways, limit)) break;
        best = std::move(ways);
        spelled = n;
    }
    const bool whole = spelled == literal.size() && start.thenRun;
    std::vector<TextRange> out;
    for (const auto& way : best) out.push_back(rangeOf(way, whole));
    return out;
}

bool likeStartOutspells(std::string_view pattern, Dialect dialect, size_t limit) {
    const LiteralStart start = literalStart(pattern, dialect);
    if (start.literal.empty()) return false;
    std::vector<std::u32string> ways;
    std::u32string current;
    return !spellings().spell(start.literal, 0, current, ways, limit);
}

namespace {

// The first characters of a text as the index compares them (ASCII capitals as small letters),
// up to count; false for a text that is not UTF-8, whose bytes would not sort as its characters.
bool indexCharacters(std::string_view utf8, size_t count, std::u32string& out) {
    out.clear();
    for (size_t pos = 0; pos < utf8.size() && out.size() < count;) {
        const size_t at = pos;
        char32_t c = text::nextCodePoint(utf8, pos);
        if (c == 0xFFFD && utf8.substr(at, pos - at) != "\xEF\xBF\xBD") return false;
        if (c >= U'A' && c <= U'Z') c += 32;
        out += c;
    }
    return true;
}

}  // namespace

namespace detail {

// A pattern's literal start with each character's spellings in the index's order (none is an
// ASCII capital), one character each; a spelling that only begins the character (ｶ of ｶﾞ) ends
// a walk there. Made once for the runs of a pattern.
struct StartWays {
    struct Way {
        char32_t ch;
        bool partial;
    };
    std::string pattern;
    Dialect dialect;
    LiteralStart start;
    std::vector<std::vector<Way>> ways;
    bool oneWay = true;  // every character has one spelling: the start is one range

    StartWays(std::string_view p, Dialect d) : pattern(p), dialect(d), start(literalStart(p, d)) {
        const auto& others = spellings().others;
        ways.resize(start.literal.size());
        for (size_t i = 0; i < ways.size(); ++i) {
            std::vector<Way>& w = ways[i];
            w.push_back({start.literal[i], false});
            if (auto it = others.find(start.literal[i]); it != others.end())
                for (const Spelling& o : it->second) w.push_back({o.text[0], o.partial});
            std::sort(w.begin(), w.end(),
                      [](const Way& a, const Way& b) { return a.ch != b.ch ? a.ch < b.ch : a.partial > b.partial; });
            // A character both spelled whole and begun by the same character: taken as begun,
            // whose range holds the other's.
            w.erase(std::unique(w.begin(), w.end(), [](const Way& a, const Way& b) { return a.ch == b.ch; }), w.end());
            oneWay = oneWay && w.size() == 1 && !w.front().partial;
        }
    }

    const Way* at(size_t i, char32_t c) const {
        auto it = std::lower_bound(ways[i].begin(), ways[i].end(), c, [](const Way& w, char32_t x) { return w.ch < x; });
        return it != ways[i].end() && it->ch == c ? &*it : nullptr;
    }
    const Way* after(size_t i, char32_t c) const {
        auto it = std::upper_bound(ways[i].begin(), ways[i].end(), c, [](char32_t x, const Way& w) { return x < w.ch; });
        return it != ways[i].end() ? &*it : nullptr;
    }

    // The walk: seek the first text at or after the lowest spelling not yet passed; the
    // characters it shares with some spelling show where the next one that can occur begins.
    // Every text between the two shares that much and then differs from every spelling.
    std::vector<TextRange> walk(size_t limit, const TextSeek& seek, size_t maxSeeks) const {
        const size_t n = start.literal.size();
        if (n == 0) return {};
        if (oneWay) return {rangeOf(start.literal, start.thenRun)};
        // A text that takes a spelling at a place takes one of the lowest or higher at each
        // place after it: the walk seeks straight to the lowest.
        auto lowestFrom = [&](std::u32string& cursor, size_t place) {
            for (; place < n; ++place) {
                cursor += ways[place].front().ch;
                if (ways[place].front().partial) break;
            }
        };
        std::vector<TextRange> out;
        std::u32string cursor;
        lowestFrom(cursor, 0);
        std::u32string key;
        std::string low, found;
        for (size_t seeks = 0;;) {
            if (++seeks > maxSeeks) return likePrefixRanges(pattern, dialect, limit);
            low.clear();
            for (char32_t c : cursor) text::appendUtf8(low, c);
            if (!seek(low, found)) break;
            if (!indexCharacters(found, n, key)) return likePrefixRanges(pattern, dialect, limit);
            size_t i = 0;
            bool spelled = false;
            for (; i < n && i < key.size(); ++i) {
                const Way* w = at(i, key[i]);
                if (!w) break;
                if (w->partial) {
                    out.push_back(rangeOf(key.substr(0, ++i), false));
                    spelled = true;
                    break;
                }
            }
            if (!spelled && i == n) {
                out.push_back(rangeOf(key.substr(0, n), start.thenRun));
                spelled = true;
            }
            if (out.size() > limit) return likePrefixRanges(pattern, dialect, limit);
            if (!spelled && i == key.size()) {
                // The text is the start of a spelling: the next texts are those that go on.
                cursor = key;
                lowestFrom(cursor, i);
                continue;
            }
            // Past the spelling found (its range holds every text that begins with it), or past
            // the character that differs: the next spelling at that place, or at the one before.
            size_t place = spelled ? i - 1 : i;
            const Way* next = after(place, key[place]);
            while (!next && place > 0) {
                --place;
                next = after(place, key[place]);
            }
            if (!next) break;
            cursor.assign(key, 0, place);
            cursor += next->ch;
            if (!next->partial) lowestFrom(cursor, place + 1);
        }
        return out;
    }
};

}  // namespace detail

std::vector<TextRange> likePrefixRangesIn(std::string_view pattern, Dialect dialect, size_t limit,
                                          const TextSeek& seek, size_t maxSeeks) {
    return detail::StartWays(pattern, dialect).walk(limit, seek, maxSeeks);
}

namespace {

// An FTS5 string: the text in double quotes, its quotes doubled.
std::string ftsString(const std::u32string& s) {
    std::string out = "\"";
    for (char32_t c : s) out += c == U'"' ? "\"\"" : text::toUtf8(c);
    return out + "\"";
}

}  // namespace

std::string trigramQuery(std::string_view pattern, Dialect dialect) {
    std::string query;
    for (const std::u32string& run : LikePattern(pattern, dialect).literalRuns()) {
        if (run.size() < 3) continue;
        // The index holds trigrams without their places: every third one, and the last, find the
        // rows that hold them all.
        for (size_t i = 0;; i += 3) {
            const size_t start = std::min(i, run.size() - 3);
            query += (query.empty() ? "" : " AND ") + ftsString(run.substr(start, 3));
            if (start == run.size() - 3) break;
        }
    }
    return query;
}

namespace detail {

// What a connection's Like functions keep between calls: a statement per column that seeks
// through the column's index, and while a probe's read lasts (beginLikeRun ... endLikeRun), the
// ranges found for each bound pattern and column, so that the probe and the run it chose the form
// for fill the same ranges into the slots.
class LikeRuns {
public:
    explicit LikeRuns(sqlite3* db) : db_(db) {}
    ~LikeRuns() { close(); }
    LikeRuns(const LikeRuns&) = delete;
    LikeRuns& operator=(const LikeRuns&) = delete;

    void begin() {
        found_.clear();
        schema_ = -1;
        open_ = true;
    }
    void end() {
        found_.clear();
        schema_ = -1;
        open_ = false;
    }
    // Finalizes the statements, before the connection closes.
    void close() {
        end();
        for (auto& s : seekers_) sqlite3_finalize(s.statement);
        seekers_.clear();
        sqlite3_finalize(schemaVersion_);
        schemaVersion_ = nullptr;
    }

    // The ranges of a pattern's start as a column's texts spell it, or null where they are not
    // known: outside a probe's read, where the pattern has no literal start, or the column no
    // index to seek through. Throws std::bad_alloc.
    const std::vector<TextRange>* ranges(std::string_view pattern, Dialect dialect, std::string_view table,
                                         std::string_view column);
    // Whether a column of a table of the file stores every value but Null as text (its declared
    // type gives it text affinity): then it holds no numbers.
    bool textsOnly(std::string_view table, std::string_view column) { return seeker(table, column).texts; }

private:
    struct Found {
        std::string pattern;
        Dialect dialect;
        std::string table, column;
        bool known = false;
        std::vector<TextRange> ranges;
    };
    struct Seeker {
        std::string table, column;
        int64_t schema = -1;
        sqlite3_stmt* statement = nullptr;  // null: no index to seek through
        bool texts = false;
        bool stored = false;  // a table of the file itself
    };
    int64_t schemaVersion();
    const Seeker& seeker(std::string_view table, std::string_view column);
    void dropSeeker(sqlite3_stmt* statement);

    sqlite3* db_;
    bool open_ = false;
    std::vector<Found> found_;
    std::unique_ptr<StartWays> ways_;  // the last pattern's
    std::vector<Seeker> seekers_;
    sqlite3_stmt* schemaVersion_ = nullptr;
    int64_t schema_ = -1;  // read once in a probe's read
};

namespace {

// The text of a one-row, one-column query, or empty.
std::string firstText(sqlite3* db, const char* sql, std::string_view a, std::string_view b) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(st) > 1)
            sqlite3_bind_text(st, 2, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
            out.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

int64_t LikeRuns::schemaVersion() {
    if (open_ && schema_ != -1) return schema_;
    if (!schemaVersion_ &&
        sqlite3_prepare_v2(db_, "PRAGMA main.schema_version", -1, &schemaVersion_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(schemaVersion_);
        schemaVersion_ = nullptr;
        return -1;
    }
    const int64_t v = sqlite3_step(schemaVersion_) == SQLITE_ROW ? sqlite3_column_int64(schemaVersion_, 0) : -1;
    sqlite3_reset(schemaVersion_);
    if (open_) schema_ = v;
    return v;
}

void LikeRuns::dropSeeker(sqlite3_stmt* statement) {
    for (auto it = seekers_.begin(); it != seekers_.end(); ++it)
        if (it->statement == statement) {
            sqlite3_finalize(statement);
            seekers_.erase(it);
            return;
        }
}

namespace {

// Text affinity, by SQLite's rules for a declared type: the values stored are text or blobs.
bool textAffinity(std::string declared) {
    for (char& c : declared) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    auto has = [&](const char* what) { return declared.find(what) != std::string::npos; };
    return !has("INT") && (has("CHAR") || has("CLOB") || has("TEXT"));
}

}  // namespace

// The statement that gives the first text at or after ?1 through an index of the table's column
// that orders texts as the range slots compare them (NOCASE) and holds every row, and whether the
// column holds texts only; found again once the schema changed.
const LikeRuns::Seeker& LikeRuns::seeker(std::string_view table, std::string_view column) {
    const int64_t schema = schemaVersion();
    for (auto it = seekers_.begin(); it != seekers_.end(); ++it) {
        if (it->table != table || it->column != column) continue;
        if (it->schema == schema && schema != -1) return *it;
        sqlite3_finalize(it->statement);
        seekers_.erase(it);
        break;
    }
    Seeker s{std::string(table), std::string(column), schema, nullptr};
    // A table of the file itself, under a name no temporary object takes (a linked table's view).
    const std::string stored =
        firstText(db_,
                  "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"
                  " AND NOT EXISTS (SELECT 1 FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE)",
                  table, {});
    std::string index, storedColumn;
    s.stored = !stored.empty();
    if (!stored.empty()) {
        index = firstText(db_,
                          "SELECT il.name FROM pragma_index_list(?1, 'main') AS il,"
                          " pragma_index_xinfo(il.name, 'main') AS ix WHERE ix.seqno = 0 AND ix.name = ?2 COLLATE NOCASE"
                          " AND ix.coll = 'NOCASE' COLLATE NOCASE AND il.partial = 0 LIMIT 1",
                          stored, column);
        const char* columnSql = "SELECT name FROM pragma_table_info(?1, 'main') WHERE name = ?2 COLLATE NOCASE";
        const char* typeSql = "SELECT type FROM pragma_table_info(?1, 'main') WHERE name = ?2 COLLATE NOCASE";
        storedColumn = firstText(db_, columnSql, stored, column);
        s.texts = !storedColumn.empty() && textAffinity(firstText(db_, typeSql, stored, column));
    }
    if (!index.empty() && !storedColumn.empty()) {
        const std::string c = quoteName(storedColumn);
        const std::string sql = "SELECT " + c + " FROM main." + quoteName(stored) + " INDEXED BY " + quoteName(index) +
                                " WHERE " + c + " >= ?1 COLLATE NOCASE ORDER BY " + c + " COLLATE NOCASE LIMIT 1";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s.statement);
            s.statement = nullptr;
        }
    }
    seekers_.push_back(std::move(s));
    return seekers_.back();
}

const std::vector<TextRange>* LikeRuns::ranges(std::string_view pattern, Dialect dialect, std::string_view table,
                                               std::string_view column) {
    if (!open_) return nullptr;
    for (const Found& f : found_)
        if (f.dialect == dialect && f.pattern == pattern && f.table == table && f.column == column)
            return f.known ? &f.ranges : nullptr;
    Found f{std::string(pattern), dialect, std::string(table), std::string(column), false, {}};
    if (!ways_ || ways_->pattern != pattern || ways_->dialect != dialect) ways_ = std::make_unique<StartWays>(pattern, dialect);
    // A start of one spelling has one range already: seeking would find no fewer.
    if (!ways_->start.literal.empty() && !ways_->oneWay) {
        const Seeker& found = seeker(table, column);
        if (found.stored && !found.statement) {
            // No index orders the column's texts as the ranges compare them: its rows are all
            // read, and one range of every text costs each of them least.
            f.ranges = {TextRange{}};
            f.known = true;
        } else if (sqlite3_stmt* st = found.statement) {
            bool failed = false;
            f.ranges = ways_->walk(kLikeRangeSlots, [&](const std::string& low, std::string& out) {
                sqlite3_reset(st);
                sqlite3_bind_text(st, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC);
                const int rc = sqlite3_step(st);
                if (rc == SQLITE_ROW) {
                    // A blob sorts after every text: no text follows.
                    if (sqlite3_column_type(st, 0) != SQLITE_TEXT) return false;
                    out.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                               static_cast<size_t>(sqlite3_column_bytes(st, 0)));
                    return true;
                }
                if (rc != SQLITE_DONE) failed = true;
                return false;
            }, kMaxLikeSeeks);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (failed) dropSeeker(st);
            else f.known = true;
        }
    }
    found_.push_back(std::move(f));
    return found_.back().known ? &found_.back().ranges : nullptr;
}

namespace {

template <Dialect D>
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* compiled = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!compiled) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const int n = sqlite3_value_bytes(argv[0]);
        char32_t escape = 0;
        if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
            const auto* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
            std::string_view es(e, sqlite3_value_bytes(argv[2]));
            size_t pos = 0;
            if (!es.empty()) escape = text::nextCodePoint(es, pos);
        }
        try {
            compiled = new LikePattern(std::string_view(p ? p : "", n), D, escape);
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        sqlite3_set_auxdata(ctx, 0, compiled, [](void* x) { delete static_cast<LikePattern*>(x); });
        compiled = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!compiled) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int n = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, compiled->matches(std::string_view(t ? t : "", n)) ? 1 : 0);
}

// The folded text of a value, which the trigram indexes hold; Null stays Null.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // Every row of a table passes here when its trigram index is made: no string per character.
    thread_local std::string out;
    out.clear();
    try {
        Folder folder(std::string_view(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
        for (char32_t c; folder.next(c);) text::appendUtf8(out, c);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// What the statements ask about a pattern bound as a parameter, worked out once for all the
// calls of a run (each range slot asks, and the run before it chooses its form by them).
struct BoundPattern {
    std::string pattern;
    Dialect dialect = Dialect::Dao;
    size_t rangeCount = 0;           // the ranges of its literal start
    std::vector<TextRange> ranges;   // the slots: those ranges, or one of every text
    bool trigramsKnown = false;
    std::string trigrams;            // its trigram query where no range serves it, or empty
};

// The pattern of a call's first two arguments (pattern, dialect 0 DAO / 1 ADO); null for a Null
// pattern. Throws std::bad_alloc.
BoundPattern* boundPatternOf(sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return nullptr;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view pattern(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    const Dialect dialect = sqlite3_value_int(argv[1]) == 0 ? Dialect::Dao : Dialect::Ado;
    thread_local BoundPattern last;
    if (last.ranges.empty() || last.pattern != pattern || last.dialect != dialect) {
        last.ranges.clear();
        last.trigramsKnown = false;
        last.pattern = pattern;
        last.dialect = dialect;
        last.ranges = likePrefixRanges(pattern, dialect, kLikeRangeSlots);
        last.rangeCount = last.ranges.size();
        if (last.ranges.empty()) last.ranges.push_back({});  // every text
    }
    return &last;
}

// One end of one range slot of a pattern bound as a parameter; the ranges are worked out once per
// statement run, as SQLite evaluates an index bound's constant expression once.
enum RangeEnd { kLow, kHigh, kExact };

std::string_view textOf(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {t ? t : "", static_cast<size_t>(sqlite3_value_bytes(v))};
}

// The ranges the column's texts spell of a bound pattern, where the call names the column (table
// and column after the pattern's other arguments) and the connection knows them; else null.
const std::vector<TextRange>* seekedRanges(sqlite3_context* ctx, int argc, sqlite3_value** argv, int first) {
    if (argc < first + 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) return nullptr;
    auto* runs = static_cast<LikeRuns*>(sqlite3_user_data(ctx));
    if (!runs) return nullptr;
    return runs->ranges(textOf(argv[0]), sqlite3_value_int(argv[1]) == 0 ? Dialect::Dao : Dialect::Ado,
                        textOf(argv[first]), textOf(argv[first + 1]));
}

template <RangeEnd Which>
void likeRangeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const std::vector<TextRange>* ranges = nullptr;
    try {
        ranges = seekedRanges(ctx, argc, argv, 3);
        if (!ranges) {
            if (const BoundPattern* bound = boundPatternOf(argv)) ranges = &bound->ranges;
        }
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const int slot = sqlite3_value_int(argv[2]);
    if (!ranges || slot < 0 || static_cast<size_t>(slot) >= ranges->size()) {
        sqlite3_result_null(ctx);
        return;
    }
    const TextRange& range = (*ranges)[static_cast<size_t>(slot)];
    if (Which == kExact) {
        sqlite3_result_int(ctx, range.exact ? 1 : 0);
        return;
    }
    const std::string& end = Which == kHigh ? range.high : range.low;
    if (Which == kHigh && end.empty()) sqlite3_result_zeroblob(ctx, 0);
    else sqlite3_result_text(ctx, end.data(), static_cast<int>(end.size()), SQLITE_TRANSIENT);
}

// Whether a column (table, column) holds texts only; 0 where that is not known.
void likeTextsOnlyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* runs = static_cast<LikeRuns*>(sqlite3_user_data(ctx));
    try {
        sqlite3_result_int(ctx, runs && runs->textsOnly(textOf(argv[0]), textOf(argv[1])) ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// The number of ranges a pattern bound as a parameter fills.
void likeRangeCountFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    try {
        if (const std::vector<TextRange>* ranges = seekedRanges(ctx, argc, argv, 2))
            sqlite3_result_int64(ctx, static_cast<int64_t>(ranges->size()));
        else if (const BoundPattern* bound = boundPatternOf(argv))
            sqlite3_result_int64(ctx, static_cast<int64_t>(bound->rangeCount));
        else
            sqlite3_result_null(ctx);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// The trigram query of a pattern bound as a parameter, or Null where an index range serves its
// start or no run of it is three characters long: what a statement's narrowing form looks up.
void likeTrigramsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    try {
        BoundPattern* bound = boundPatternOf(argv);
        if (bound && !bound->trigramsKnown) {
            bound->trigrams = bound->rangeCount == 0 ? trigramQuery(bound->pattern, bound->dialect) : std::string();
            bound->trigramsKnown = true;
        }
        if (!bound || bound->trigrams.empty()) sqlite3_result_null(ctx);
        else sqlite3_result_text(ctx, bound->trigrams.data(), static_cast<int>(bound->trigrams.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

}  // namespace

LikeRuns* registerFunctions(sqlite3* db) {
    // DAO's Like is written as GLOB in the translated text, ADO's as LIKE: each gets Jet's matching.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "glob", 2, flags, nullptr, likeFunction<Dialect::Dao>, nullptr, nullptr);
    sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction<Dialect::Ado>, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction<Dialect::Ado>, nullptr, nullptr);
    sqlite3_create_function(db, "jet_like_low", 3, flags, nullptr, likeRangeFunction<kLow>, nullptr, nullptr);
    sqlite3_create_function(db, "jet_like_high", 3, flags, nullptr, likeRangeFunction<kHigh>, nullptr, nullptr);
    sqlite3_create_function(db, "jet_like_exact", 3, flags, nullptr, likeRangeFunction<kExact>, nullptr, nullptr);
    sqlite3_create_function(db, "jet_fold", 1, flags, nullptr, foldFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_like_trigrams", 2, flags, nullptr, likeTrigramsFunction, nullptr, nullptr);
    sqlite3_create_function(db, "jet_like_range_count", 2, flags, nullptr, likeRangeCountFunction, nullptr, nullptr);
    // The forms that name the pattern's column answer from what its index held when the run
    // began: the same answer throughout a run, which is all SQLite takes a deterministic function
    // to give in a statement, but not from one run to the next, so never from a schema (an index
    // on such a call would go stale). The connection's LikeRuns goes with them, freed with the
    // connection.
    // Without it (no memory), the slots hold every spelling. A failed registration frees it.
    LikeRuns* runs = new (std::nothrow) LikeRuns(db);
    const int reading = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(db, "jet_like_range_count", 4, reading, runs, likeRangeCountFunction, nullptr, nullptr,
                                   [](void* p) { delete static_cast<LikeRuns*>(p); }) != SQLITE_OK) {
        runs = nullptr;
        sqlite3_create_function_v2(db, "jet_like_range_count", 4, reading, nullptr, likeRangeCountFunction, nullptr, nullptr,
                                   nullptr);
    }
    sqlite3_create_function_v2(db, "jet_like_low", 5, reading, runs, likeRangeFunction<kLow>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_like_high", 5, reading, runs, likeRangeFunction<kHigh>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_like_exact", 5, reading, runs, likeRangeFunction<kExact>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_like_texts_only", 2, reading, runs, likeTextsOnlyFunction, nullptr, nullptr, nullptr);
    registerOperators(db);
    return runs;
}

void beginLikeRun(LikeRuns* runs) {
    if (runs) runs->begin();
}
void endLikeRun(LikeRuns* runs) {
    if (runs) runs->end();
}
void closeLikeRuns(LikeRuns* runs) {
    if (runs) runs->close();
}

}  // namespace detail
}  // namespace dao
