// Jet text read as tokens: words, [bracketed] and `quoted` names, texts in either quote, numbers,
// #date# literals read as OLE date numbers, operators and "?" marks.
#include "platform/dao/jet_tokens.h"

#include "platform/com/variant.h"
#include "platform/dao/errors.h"
#include "platform/text/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dao::detail {
namespace {

// Reads up to three numbers separated by sep from s at pos.
int readGroups(std::string_view s, size_t& pos, char sep, int* out, int maxGroups) {
    int n = 0;
    while (n < maxGroups) {
        // A missing digit ends the reading without an error, so callers judge the returned count.
        // Groups that were not read keep what the caller put in out.
        if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) break;
        int v = 0, digits = 0;
        // Five digits at most keep v far from overflow. A sixth digit is not a separator, so it
        // ends the reading: "123456/1/1" gives one group, and the caller that needs three refuses
        // it.
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && digits < 5) {
            v = v * 10 + (s[pos++] - '0');
            ++digits;
        }
        out[n++] = v;
        if (pos < s.size() && s[pos] == sep && n < maxGroups) ++pos;
        else break;
    }
    return n;
}

// #m/d/yyyy h:m:s#, #m/d/yy#, #yyyy/m/d#, #yyyy-m-d#, #h:m[:s] [AM|PM]#: an OLE date number.
double parseDateLiteral(std::string_view body) {
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < body.size() && body[pos] == ' ') ++pos;
    };
    skipSpace();
    int year = 1899, month = 12, day = 30;
    bool haveDate = false;
    {
        // Looks past the first digits without moving pos: only a "/" or "-" after them makes this
        // a date, and "10:30" is left whole for the time part below.
        size_t probe = pos;
        while (probe < body.size() && std::isdigit(static_cast<unsigned char>(body[probe]))) ++probe;
        if (probe < body.size() && (body[probe] == '/' || body[probe] == '-')) {
            const char sep = body[probe];
            int g[3] = {0, 0, 0};
            const size_t firstLen = probe - pos;
            if (readGroups(body, pos, sep, g, 3) != 3) syntaxError("date literal");
            // A four-digit first group or any "-" puts the year first: 2024/3/5 and 2024-3-5 are
            // both 5 March. All other dates are read month first.
            if (firstLen == 4 || sep == '-') {
                year = g[0], month = g[1], day = g[2];
            } else {
                month = g[0], day = g[1], year = g[2];
                // Two-digit years split at 30: 5/6/29 is in 2029, 5/6/30 in 1930. Only the
                // month-first form gets a century added.
                if (year < 100) year += year < 30 ? 2000 : 1900;
            }
            haveDate = true;
        }
    }
    skipSpace();
    int hour = 0, minute = 0, second = 0;
    if (pos < body.size()) {
        int t[3] = {0, 0, 0};
        const int n = readGroups(body, pos, ':', t, 3);
        // A lone number is an hour only after a date: #1/2/2024 5 PM# is 17:00, while #5 PM# is
        // refused. Zero groups means that what follows is no time at all.
        if (n < 1 || (n == 1 && !haveDate)) syntaxError("time literal");
        hour = t[0], minute = t[1], second = t[2];
        skipSpace();
        const std::string rest = text::toUpperAscii(body.substr(pos));
        if (rest == "PM" || rest == "P") {
            // 12 PM is noon and stays 12; 1 PM becomes 13. An hour already past 12 is left as it
            // stands.
            if (hour < 12) hour += 12;
        } else if (rest == "AM" || rest == "A") {
            // 12 AM is midnight, hour 0.
            if (hour == 12) hour = 0;
        } else if (!rest.empty()) {
            syntaxError("date literal");
        }
    }
    if (hour > 23 || minute > 59 || second > 59) syntaxError("time literal");
    // A time alone is the fraction of a day, with no day part: 18:00 is 64800 / 86400 = 0.75.
    if (!haveDate) return (hour * 3600 + minute * 60 + second) / 86400.0;
    auto d = com::makeDate(year, month, day, hour, minute, second);
    // The groups were read without a range check on month or day, so a date that makeDate gives no
    // value for is refused here.
    if (!d) syntaxError("date literal");
    return *d;
}

}  // namespace

// Bytes from 0x80 up count as letters, so a UTF-8 name outside ASCII stays one word. The parameter
// is unsigned because isalpha is undefined for negative values.
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

[[noreturn]] void syntaxError(const std::string& what) { throw Error(kSyntaxError, what); }

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    // Each branch either moves i past what it read or throws, so the loop ends. Tokens own copies
    // of their text and do not depend on s afterwards.
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token t;
        if (c == '\'' || c == '"') {
            t.type = Token::Text;
            ++i;
            for (;;) {
                if (i >= s.size()) syntaxError("unterminated text");
                if (s[i] == static_cast<char>(c)) {
                    // A doubled quote has to be tested before the closing one: 'it''s' gives it's.
                    // The other kind of quote is plain text here.
                    if (i + 1 < s.size() && s[i + 1] == static_cast<char>(c)) {
                        t.text += s[i];
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (c == '[' || c == '`') {
            const char close = c == '[' ? ']' : '`';
            // The first closing mark ends the name; there is no way to escape it. As a Name token
            // it never matches isWord, so [Select] can be a column.
            const size_t end = s.find(close, i + 1);
            if (end == std::string_view::npos) syntaxError("unterminated name");
            t.type = Token::Name;
            t.text = std::string(s.substr(i + 1, end - i - 1));
            if (t.text.empty()) syntaxError("empty name");
            i = end + 1;
        } else if (c == '#') {
            const size_t end = s.find('#', i + 1);
            if (end == std::string_view::npos) syntaxError("unterminated date");
            t.type = Token::Date;
            // The literal becomes a number here, so a bad date fails before any parsing, and later
            // stages read t.date, not t.text.
            t.date = parseDateLiteral(s.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.type = Token::Number;
            size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                // The exponent is taken only when a digit follows: 1e5 and 1e-5 are whole numbers,
                // but for "1e" j stays on the "e" and the check below refuses it.
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            t.text = std::string(s.substr(i, j - i));
            // Without this, "12abc" would split into the number 12 and the word abc.
            if (j < s.size() && isWordChar(static_cast<unsigned char>(s[j]))) syntaxError("bad number");
            i = j;
        } else if (isWordStart(c)) {
            t.type = Token::Word;
            size_t j = i;
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else if (c == '?') {
            t.type = Token::Param;
            t.text = "?";
            ++i;
        } else {
            t.type = Token::Op;
            const std::string_view two = s.substr(i, 2);
            // Pairs are tried before single characters, or "<=" would become "<" and "=". A lone
            // "!" or "|" is in neither list and is refused.
            if (two == "<>" || two == "!=" || two == "<=" || two == ">=" || two == "||") {
                t.text = std::string(two);
                i += 2;
            } else if (std::string_view("=<>+-*/\\&(),.;").find(static_cast<char>(c)) != std::string_view::npos) {
                t.text = std::string(1, static_cast<char>(c));
                ++i;
            } else {
                syntaxError(std::string("unexpected character '") + static_cast<char>(c) + "'");
            }
        }
        out.push_back(std::move(t));
    }
    // TokenCursor stops on this last token and indexes size() - 1, so the list must never be
    // empty; an empty text gives End alone.
    Token end;
    end.type = Token::End;
    out.push_back(end);
    return out;
}

// Only the token is put in upper case, so w must be passed in capitals or it never matches.
bool isWord(const Token& t, const char* w) { return t.type == Token::Word && text::toUpperAscii(t.text) == w; }
bool isOp(const Token& t, const char* op) { return t.type == Token::Op && t.text == op; }

bool reservedSqlName(const std::string& name) {
    const std::string u = text::toUpperAscii(name);
    // rfind from position 0 tests the start alone, in any case: "Sqlite_x" is reserved, "my_dao_x"
    // is not.
    return u.rfind("_DAO_", 0) == 0 || u.rfind("SQLITE_", 0) == 0;
}

// Words that shape a statement or an expression. They never stand as a bare name: a column
// called so is written [in brackets].
bool structuralWord(const std::string& u) {
    static const char* const words[] = {
        "SELECT", "FROM",  "WHERE",   "GROUP", "ORDER", "BY",      "HAVING",      "ON",     "AS",
        "INNER",  "JOIN",  "OUTER",   "UNION", "INTO",  "VALUES",  "SET",         "ASC",    "DESC",
        "AND",    "OR",    "NOT",     "XOR",   "EQV",   "IMP",     "LIKE",        "BETWEEN", "IS",
        "IN",     "MOD",   "TOP",     "DISTINCT", "DISTINCTROW", "ALL", "EXISTS", "PERCENT", "INSERT",
        "UPDATE", "DELETE", "CREATE", "DROP",  "ALTER", "PARAMETERS", "TRANSFORM", "PIVOT",
    };
    for (const char* w : words)
        if (u == w) return true;
    return false;
}

// Cuts the text at a final ";"; anything after it is a second statement.
std::vector<Token> singleStatement(std::string_view jet) {
    // The whole text is tokenized first, so a ";" inside a quoted text is never seen as an end,
    // and an unterminated text after the ";" fails as a syntax error, not as a second statement.
    std::vector<Token> tokens = tokenize(jet);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (isOp(tokens[i], ";")) {
            // Repeated semicolons pass: "SELECT 1;;" is one statement, "SELECT 1; SELECT 2"
            // throws.
            for (size_t j = i + 1; j < tokens.size(); ++j)
                if (tokens[j].type != Token::End && !isOp(tokens[j], ";")) throw Error(kAfterEnd);
            // This drops the ";" together with the old End token, so a new one is added to close
            // the list for TokenCursor.
            tokens.resize(i);
            Token end;
            tokens.push_back(end);
            break;
        }
    }
    return tokens;
}

}  // namespace dao::detail
