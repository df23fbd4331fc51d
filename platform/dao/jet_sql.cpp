#include "platform/dao/jet_sql.h"

#include "platform/dao/errors.h"
#include "platform/dao/jet_tokens.h"
#include "platform/dao/like_match.h"
#include "platform/dao/sqlite_util.h"
#include "platform/text/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dao {
namespace {

using detail::isOp;
using detail::isWord;
using detail::isWordChar;
using detail::isWordStart;
using detail::reservedSqlName;
using detail::structuralWord;
using detail::syntaxError;
using detail::Token;

// An expression in SQLite's spelling. Comparisons and logical operators give SQLite's 1/0; where
// such a result is used as a value it becomes Jet's -1/0.
struct Expr {
    std::string sql;
    bool boolean = false;
    bool number = false;  // a plain number literal
    bool column = false;  // a column, possibly qualified
    bool isText = false;  // a text literal, whose value is text
    std::string text;
    std::string qualifier, columnRaw;  // a column's names as written (column only)
};

// The functions a Jet text may call: each is given its Jet meaning, and no other name reaches
// SQLite, whose own functions (load_extension among them) can thus never be called from a text.
struct JetFunction {
    const char* jet;
    const char* sqlite;
    int minArgs;
    int maxArgs;
};
constexpr JetFunction kFunctions[] = {
    {"LEN", "length", 1, 1},  {"UCASE", "upper", 1, 1}, {"LCASE", "lower", 1, 1}, {"MID", "substr", 2, 3},
    {"COUNT", "count", 1, 1}, {"SUM", "sum", 1, 1},     {"AVG", "avg", 1, 1},     {"MIN", "min", 1, 1},
    {"MAX", "max", 1, 1},
};

// Sets a flag for the time of a scope.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// Writes every bare "?" of an SQL text outside its quoted texts and names as "?<n>", counting
// from first, so that copies of the text read the same parameters.
std::string numberParameters(const std::string& sql, int first) {
    std::string out;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '?' + std::to_string(first++);
            continue;
        }
        out += c;
    }
    return out;
}

// Reads a statement with its expressions under Jet's precedence and writes it for SQLite: names
// quoted, operators whose meaning depends on their operands as calls of the layer's functions,
// every compound expression in parentheses so that SQLite's own precedence never applies.
class Translator : private detail::TokenCursor {
public:
    Translator(const std::vector<Token>& tokens, Dialect dialect, const SubstringIndexLookup* lookup = nullptr,
               const TranslateForm& form = {})
        : TokenCursor(tokens), dialect_(dialect), lookup_(lookup), form_(form) {}

    // The trigram indexes the statement reads.
    std::vector<std::pair<std::string, std::string>> substringIndexes;
    // Per Like on a bound pattern: the number of range slots its value needs; and, where its
    // column has a trigram index, whether the index serves the value.
    std::vector<std::string> boundRangeCounts;
    std::vector<std::string> boundNarrowingWhen;
    // And whether its column holds texts only (1), or may hold numbers.
    std::vector<std::string> boundTextsOnly;

    std::string statement(std::string& limit) {
        std::string out = selectStatement(&limit);
        expectEnd();
        return out;
    }

    std::string insertStatement() {
        expectWord("INSERT");
        expectWord("INTO");
        std::string out = "INSERT INTO " + tableName();
        if (takeOp("(")) {
            out += " (";
            do {
                out += columnName();
                if (isOp(peek(), ",")) out += ", ";
            } while (takeOp(","));
            expectOp(")");
            out += ")";
        }
        if (takeWord("VALUES")) {
            expectOp("(");
            out += " VALUES (" + valueList() + ")";
            expectOp(")");
        } else if (isWord(peek(), "SELECT")) {
            out += " " + selectStatement(nullptr);
        } else {
            unexpected();
        }
        expectEnd();
        return out;
    }

    std::string updateStatement() {
        expectWord("UPDATE");
        std::string out = "UPDATE " + tableName() + " SET ";
        expectWord("SET");
        do {
            out += columnName();
            expectOp("=");
            out += " = " + value(expression());
            if (isOp(peek(), ",")) out += ", ";
        } while (takeOp(","));
        if (takeWord("WHERE")) out += " WHERE " + condition();
        expectEnd();
        return out;
    }

    // DELETE t.* FROM t, DELETE t.a, t.b FROM t, DELETE * FROM t: the list names no columns
    // SQLite would use; a delete removes whole rows.
    std::string deleteStatement() {
        expectWord("DELETE");
        while (peek().type != Token::End && !isWord(peek(), "FROM")) {
            const Token& x = take();
            if (!(x.type == Token::Word || x.type == Token::Name || isOp(x, "*") || isOp(x, ".") || isOp(x, ",")))
                syntaxError(x.text);
        }
        expectWord("FROM");
        std::string out = "DELETE FROM " + tableName();
        if (takeWord("WHERE")) out += " WHERE " + condition();
        expectEnd();
        return out;
    }

    std::string criteria() {
        // Criteria are pasted into statements that have parameters of their own.
        numberedParams_ = false;
        std::string out = expression().sql;
        expectEnd();
        return out;
    }

private:
    [[noreturn]] void unexpected() const {
        if (peek().type == Token::End) syntaxError("unexpected end");
        syntaxError(peek().text);
    }
    void expectOp(const char* op) {
        if (!takeOp(op)) unexpected();
    }
    void expectWord(const char* w) {
        if (!takeWord(w)) unexpected();
    }
    void expectEnd() const {
        if (peek().type != Token::End) unexpected();
    }

    // A name as it stands in the text: a word that shapes nothing, or [any name].
    bool atName(size_t ahead = 0) const {
        const Token& n = peek(ahead);
        if (n.type == Token::Name) return true;
        if (n.type != Token::Word) return false;
        const std::string u = text::toUpperAscii(n.text);
        if (structuralWord(u)) return false;
        if ((u == "LEFT" || u == "RIGHT") && (isWord(peek(ahead + 1), "JOIN") || isWord(peek(ahead + 1), "OUTER")))
            return false;
        return true;
    }
    std::string name() {
        if (!atName()) unexpected();
        const Token& n = take();
        if (reservedSqlName(n.text)) throw Error(kNoSuchTable, n.text);
        return detail::quoteName(n.text);
    }
    std::string tableName() { return name(); }
    // A column, possibly qualified by its table (spot.name).
    std::string columnName() {
        lastColumn_ = {peek().text};
        std::string out = name();
        while (isOp(peek(), ".")) {
            take();
            lastColumn_.push_back(peek().text);
            out += "." + name();
        }
        return out;
    }
    Expr columnExpr() {
        Expr e{columnName(), false, false, true};
        e.columnRaw = lastColumn_.back();
        if (lastColumn_.size() == 2) e.qualifier = lastColumn_.front();
        else if (lastColumn_.size() > 2) e.columnRaw.clear();  // a schema's table: not ours to index
        return e;
    }

    static std::string value(const Expr& e) { return e.boolean ? "(-" + e.sql + ")" : e.sql; }

    // ---- statements --------------------------------------------------------------------------

    // SELECT [DISTINCT|DISTINCTROW|ALL] [TOP n] list FROM tables [WHERE] [GROUP BY] [HAVING]
    // [UNION [ALL] SELECT ...] [ORDER BY]. TOP n becomes SQLite's LIMIT at the end, so only the
    // outermost statement may have it.
    std::string selectStatement(std::string* limit) {
        FlagScope values(truth_, false);
        std::string out = selectCore(limit);
        while (takeWord("UNION")) {
            out += takeWord("ALL") ? " UNION ALL " : " UNION ";
            out += selectCore(nullptr);
        }
        if (takeWord("ORDER")) {
            expectWord("BY");
            out += " ORDER BY ";
            do {
                out += value(expression());
                if (takeWord("DESC")) out += " DESC";
                else if (takeWord("ASC")) out += " ASC";
                if (isOp(peek(), ",")) out += ", ";
            } while (takeOp(","));
        }
        return out;
    }

    std::string selectCore(std::string* limit) {
        expectWord("SELECT");
        std::string out = "SELECT ";
        if (takeWord("DISTINCT") || takeWord("DISTINCTROW")) out += "DISTINCT ";
        else takeWord("ALL");
        if (isWord(peek(), "TOP")) {
            take();
            const Token& n = take();
            if (n.type != Token::Number || n.text.find_first_not_of("0123456789") != std::string::npos)
                syntaxError("TOP " + n.text);
            if (isWord(peek(), "PERCENT")) syntaxError("TOP PERCENT");
            if (!limit) syntaxError("TOP inside a statement");
            *limit = n.text;
        }
        do {
            out += selectItem();
            if (isOp(peek(), ",")) out += ", ";
        } while (takeOp(","));
        if (isWord(peek(), "INTO")) syntaxError("SELECT INTO");
        // Jet reads a SELECT of constants alone (INSERT INTO t (a) SELECT 1) as one row.
        const auto outerTables = std::move(fromTables_);
        fromTables_.clear();
        if (takeWord("FROM")) {
            out += " FROM ";
            do {
                out += tableReference();
                if (isOp(peek(), ",")) out += ", ";
            } while (takeOp(","));
        }
        if (takeWord("WHERE")) out += " WHERE " + condition();
        fromTables_ = outerTables;
        if (takeWord("GROUP")) {
            expectWord("BY");
            out += " GROUP BY " + valueList();
        }
        if (takeWord("HAVING")) out += " HAVING " + expression().sql;
        return out;
    }

    std::string selectItem() {
        if (takeOp("*")) return "*";
        if (atName() && isOp(peek(1), ".") && isOp(peek(2), "*")) {
            std::string table = name();
            take();
            take();
            return table + ".*";
        }
        std::string out = value(expression());
        if (takeWord("AS")) out += " AS " + name();
        return out;
    }

    // A table, a (sub query) or a (join), with its alias and the joins that follow it.
    std::string tableReference() {
        std::string out;
        std::pair<std::string, std::string> table;  // a plain table's name and alias
        if (takeOp("(")) {
            // Tables in brackets are not told apart from what the brackets make of them.
            const size_t known = fromTables_.size();
            out = "(" + (isWord(peek(), "SELECT") ? selectStatement(nullptr) : tableReference()) + ")";
            expectOp(")");
            fromTables_.resize(known);
        } else {
            table = {peek().text, peek().text};
            out = tableName();
        }
        if (isWord(peek(), "AS") || atName()) {
            takeWord("AS");
            table.second = peek().text;
            out += " AS " + name();
        }
        if (!table.first.empty()) fromTables_.push_back(table);
        for (;;) {
            std::string join;
            if (takeWord("INNER")) join = "INNER JOIN ";
            else if (takeWord("LEFT")) join = takeWord("OUTER") ? "LEFT OUTER JOIN " : "LEFT JOIN ";
            else if (takeWord("RIGHT")) join = takeWord("OUTER") ? "RIGHT OUTER JOIN " : "RIGHT JOIN ";
            else if (isWord(peek(), "JOIN")) join = "JOIN ";
            else break;
            expectWord("JOIN");
            std::string right;
            std::pair<std::string, std::string> joined;
            if (takeOp("(")) {
                const size_t known = fromTables_.size();
                right = "(" + (isWord(peek(), "SELECT") ? selectStatement(nullptr) : tableReference()) + ")";
                expectOp(")");
                fromTables_.resize(known);
            } else {
                joined = {peek().text, peek().text};
                right = tableName();
            }
            if (isWord(peek(), "AS") || atName()) {
                takeWord("AS");
                joined.second = peek().text;
                right += " AS " + name();
            }
            if (!joined.first.empty()) fromTables_.push_back(joined);
            expectWord("ON");
            out += " " + join + right + " ON " + expression().sql;
        }
        return out;
    }

    std::string valueList() {
        std::string out;
        do {
            if (!out.empty()) out += ", ";
            out += value(expression());
        } while (takeOp(","));
        return out;
    }

    // ---- expressions, loosest first ---------------------------------------------------------

    Expr expression() { return orExpr(); }

    // A WHERE condition: only whether it is true counts, so a Like inside it may read a trigram
    // index, whose rows leave out those where the column is Null (the Like's Null reads as false).
    std::string condition() {
        FlagScope decides(truth_, true);
        return expression().sql;
    }

    Expr orExpr() {
        Expr l = andExpr();
        while (takeWord("OR")) l = {"(" + l.sql + " OR " + andExpr().sql + ")", true};
        return l;
    }

    Expr andExpr() {
        Expr l = notExpr();
        while (takeWord("AND")) l = {"(" + l.sql + " AND " + notExpr().sql + ")", true};
        return l;
    }

    Expr notExpr() {
        if (takeWord("NOT")) {
            FlagScope value(truth_, false);
            return {"(NOT " + notExpr().sql + ")", true};
        }
        return comparison();
    }

    // Whether a token carries on a comparison whose left side has been read: then that side is a
    // value, not the condition.
    static bool continuesComparison(const Token& t) {
        if (t.type == Token::Op)
            return t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" ||
                   t.text == "<=" || t.text == ">=";
        return isWord(t, "NOT") || isWord(t, "LIKE") || isWord(t, "BETWEEN") || isWord(t, "IN") || isWord(t, "IS");
    }

    Expr comparison() {
        // Whether this comparison decides the condition alone (reached from a WHERE through AND,
        // OR and brackets), as long as nothing after its first comparison uses it as a value.
        const bool truth = truth_;
        FlagScope restore(truth_, truth);
        truthStart_ = truth ? pos_ : std::string::npos;
        Expr l = concatenation();
        truth_ = false;
        for (;;) {
            const Token& t = peek();
            if (t.type == Token::Op && (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" ||
                                        t.text == ">" || t.text == "<=" || t.text == ">=")) {
                const std::string op = take().text == "!=" ? "<>" : t_[pos_ - 1].text;
                // Built by appending: GCC 12 sees a bogus size past PTRDIFF_MAX in the inlined
                // insert of "(" + std::string&& once this source shares a batch (-Wstringop-overflow).
                std::string sql = "(";
                sql.append(value(l)).append(" ").append(op).append(" ").append(value(concatenation())).append(")");
                l = {std::move(sql), true};
                continue;
            }
            bool negated = false;
            if (isWord(t, "NOT") &&
                (isWord(peek(1), "LIKE") || isWord(peek(1), "BETWEEN") || isWord(peek(1), "IN"))) {
                take();
                negated = true;
            }
            const std::string n = negated ? "NOT " : "";
            if (takeWord("LIKE")) {
                const std::string op = dialect_ == Dialect::Dao ? "GLOB" : "LIKE";
                const size_t patternStart = pos_;
                const int paramsBefore = params_;
                const Expr pattern = concatenation();
                const bool decides = truth && !negated && l.column && !continuesComparison(peek());
                std::string like = value(l) + " " + n + op + " " + value(pattern);
                const std::string source = decides && numberedParams_ ? seekSource(l) : std::string();
                if (!negated && l.column && pattern.isText && !source.empty() &&
                    likeStartOutspells(pattern.text, dialect_)) {
                    // A start written more ways than the statement's text can list ranges for
                    // ("Tower*"): the ranges of the spellings the column holds, as for a bound one.
                    like = slotsOfSpellings(value(l), op, value(pattern), source);
                } else if (!negated && l.column && pattern.isText) {
                    // A start the column's index serves needs no trigram index.
                    std::string ranged = indexedLike(l.sql, pattern.text, like);
                    if (ranged != like) like = std::move(ranged);
                    else if (decides) like = substringIndexed(l, pattern.text, like);
                } else if (decides && params_ > paramsBefore && numberedParams_ && boundPattern(patternStart)) {
                    const std::string p = numberParameters(value(pattern), paramsBefore + 1);
                    like = boundSubstringIndexed(l, p, slotsOfSpellings(value(l), op, p, source));
                }
                l = {"(" + like + ")", true};
            } else if (takeWord("BETWEEN")) {
                const std::string low = value(concatenation());
                expectWord("AND");
                l = {"(" + value(l) + " " + n + "BETWEEN " + low + " AND " + value(concatenation()) + ")", true};
            } else if (takeWord("IN")) {
                expectOp("(");
                const std::string list = isWord(peek(), "SELECT") ? selectStatement(nullptr) : valueList();
                expectOp(")");
                l = {"(" + value(l) + " " + n + "IN (" + list + "))", true};
            } else if (negated) {
                unexpected();
            } else if (takeWord("IS")) {
                const bool isNot = takeWord("NOT");
                expectWord("NULL");
                l = {"(" + value(l) + (isNot ? " IS NOT NULL)" : " IS NULL)"), true};
            } else {
                return l;
            }
        }
    }

    // A column Like a pattern with a literal start: the column's index (text compared without
    // case) finds the rows in the ranges of that start's spellings, and the pattern is matched on
    // those only, or not at all in a range whose every text matches. Numbers sort before every
    // text, so "< ''" keeps the numbers in a column that holds them, which the pattern then checks.
    std::string indexedLike(const std::string& column, const std::string& pattern, const std::string& like) const {
        const auto ranges = likePrefixRanges(pattern, dialect_);
        if (ranges.empty()) return like;
        auto bound = [&](const char* op, const std::string& text) {
            return column + " " + op + " " + detail::quoteText(text) + " COLLATE NOCASE";
        };
        std::string any = "(" + bound("<", "") + " AND " + like + ")";
        for (const auto& r : ranges) {
            any += " OR (" + bound(">=", r.low);
            if (!r.high.empty()) any += " AND " + bound("<", r.high);
            if (!r.exact) any += " AND " + like;
            any += ")";
        }
        return any;
    }

    // A column of the statement's one table Like a pattern with no literal start: the column's
    // trigram index, where one is kept, gives the rows that contain the pattern's literal runs in
    // any spelling, and the pattern is matched on those only.
    std::string substringIndexed(const Expr& column, const std::string& pattern, const std::string& like) {
        if (!likePrefixRanges(pattern, dialect_).empty()) return like;  // its start reads the column's index
        const std::string query = trigramQuery(pattern, dialect_);
        if (query.empty()) return like;
        const auto [table, index] = trigramIndexOf(column);
        if (index.empty()) return like;
        substringIndexes.emplace_back(table.first, column.columnRaw);
        return "(" + like + ") AND " + trigramRows(table.second, index, detail::quoteText(query));
    }

    // The table (name, alias) of the statement that a column Like a pattern belongs to, and the
    // trigram index kept for it, or an empty index. The table is a plain table of this SELECT's
    // FROM: the one the column's qualifier names, or for a column without one the one table that
    // has an index on such a column (had another table of the FROM that column, SQLite would
    // refuse the name as ambiguous; had none, the column would be an outer statement's).
    std::pair<std::pair<std::string, std::string>, std::string> trigramIndexOf(const Expr& column) const {
        if (!lookup_ || !*lookup_ || column.columnRaw.empty()) return {};
        const std::string q = text::toUpperAscii(column.qualifier);
        std::pair<std::pair<std::string, std::string>, std::string> found;
        int count = 0;
        for (const auto& t : fromTables_) {
            if (!q.empty() && text::toUpperAscii(t.second) != q) continue;
            if (!q.empty()) ++count;
            std::string index = (*lookup_)(t.first, column.columnRaw);
            if (index.empty()) continue;
            if (q.empty()) ++count;
            found = {t, std::move(index)};
        }
        if (count != 1) return {};
        return found;
    }

    static std::string trigramRows(const std::string& alias, const std::string& index, const std::string& query) {
        const std::string fts = detail::quoteName(index);
        return detail::quoteName(alias) + ".rowid IN (SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH " + query + ")";
    }

    // The range slots of a pattern known when the statement runs, and what its probe asks of it.
    std::string slotsOfSpellings(const std::string& column, const std::string& op, const std::string& p,
                                 const std::string& source) {
        boundTextsOnly.push_back(source.empty() ? "0" : "jet_like_texts_only(" + source.substr(2) + ")");
        boundRangeCounts.push_back("jet_like_range_count(" + p + (dialect_ == Dialect::Dao ? ", 0" : ", 1") + source +
                                   ")");
        return boundIndexedLike(column, op, p, source);
    }

    // The plain table of this SELECT's FROM that a column belongs to, and the column, as the extra
    // arguments (", 'table', 'column'") of the functions that fill a bound Like's range slots: its
    // qualifier's table, or the one table of the FROM. Empty where that is not known, so that
    // the slots hold every spelling of the pattern's start.
    std::string seekSource(const Expr& column) const {
        if (!column.column || column.columnRaw.empty()) return {};
        const std::string q = text::toUpperAscii(column.qualifier);
        const std::pair<std::string, std::string>* table = nullptr;
        int count = 0;
        for (const auto& t : fromTables_) {
            if (!q.empty() && text::toUpperAscii(t.second) != q) continue;
            table = &t;
            ++count;
        }
        if (count != 1) return {};
        return ", " + detail::quoteText(table->first) + ", " + detail::quoteText(column.columnRaw);
    }

    // Whether the pattern read from start on is made of parameters and texts alone, so that its
    // value is known before any row is read.
    bool boundPattern(size_t start) const {
        for (size_t i = start; i < pos_; ++i) {
            const Token& t = t_[i];
            if (t.type == Token::Param || t.type == Token::Text) continue;
            if (isOp(t, "&") || isOp(t, "+") || isOp(t, "(") || isOp(t, ")")) continue;
            return false;
        }
        return true;
    }

    // The same for a pattern known only when the statement runs: in the narrowing form, the rows
    // of the trigram index that hold the runs of the pattern bound (jet_like_trigrams), where its
    // start gives no index range. The other form reads the rows as before; which one runs is
    // chosen once the parameters are bound (boundNarrowingWhen).
    std::string boundSubstringIndexed(const Expr& column, const std::string& pattern, const std::string& like) {
        const auto [table, index] = trigramIndexOf(column);
        if (index.empty()) return like;
        const std::string query = "jet_like_trigrams(" + pattern + ", " + (dialect_ == Dialect::Dao ? "0" : "1") + ")";
        boundNarrowingWhen.push_back(query + " IS NOT NULL");
        if (!form_.narrowBound) return like;
        substringIndexes.emplace_back(table.first, column.columnRaw);
        return "(" + like + ") AND " + trigramRows(table.second, index, query);
    }

    // The same for a pattern known only when the statement runs (Like ? & "*", LIKE ?): range
    // slots on the column whose ends SQLite works out from the bound value before it reads the
    // index. A slot past the pattern's ranges makes its term Null, not false, so this form is
    // written only where the Like decides a WHERE condition. The pattern's parameters, written
    // several times, are numbered so that each copy reads the same values; the parameters after
    // them keep their places, as SQLite numbers those from them. A slot whose rows all match
    // (jet_like_exact) skips the matching of each row.
    // The slots of a column whose table is known (source) are filled from the spellings its texts
    // hold, while the run that chose the form reads (jet_like_range_count's probe).
    std::string boundIndexedLike(const std::string& column, const std::string& op, const std::string& p,
                                 const std::string& source) const {
        const std::string d = dialect_ == Dialect::Dao ? "0" : "1";
        const std::string like = column + " " + op + " " + p;
        std::string any = form_.textsOnly ? "" : "(" + column + " < '' COLLATE NOCASE AND " + like + ")";
        for (size_t slot = 0; slot < form_.rangeSlots; ++slot) {
            const std::string args = "(" + p + ", " + d + ", " + std::to_string(slot) + source + ")";
            if (!any.empty()) any += " OR ";
            any += "(" + column + " >= jet_like_low" + args + " COLLATE NOCASE AND " + column + " < jet_like_high" + args +
                   " COLLATE NOCASE AND (jet_like_exact" + args + " OR " + like + "))";
        }
        return any;
    }

    Expr call(const char* function, const Expr& a, const Expr& b) {
        return {std::string(function) + "(" + value(a) + ", " + value(b) + ")"};
    }

    Expr concatenation() {
        Expr l = additive();
        while (takeOp("&")) l = call("jet_concat", l, additive());
        return l;
    }

    Expr additive() {
        Expr l = modulo();
        for (;;) {
            if (takeOp("+")) l = call("jet_add", l, modulo());
            else if (takeOp("-")) l = call("jet_sub", l, modulo());
            else return l;
        }
    }

    Expr modulo() {
        Expr l = integerDivision();
        while (takeWord("MOD")) l = call("jet_mod", l, integerDivision());
        return l;
    }

    Expr integerDivision() {
        Expr l = multiplication();
        while (takeOp("\\")) l = call("jet_idiv", l, multiplication());
        return l;
    }

    Expr multiplication() {
        Expr l = unary();
        for (;;) {
            if (takeOp("*")) l = call("jet_mul", l, unary());
            else if (takeOp("/")) l = call("jet_div", l, unary());
            else return l;
        }
    }

    Expr unary() {
        if (takeOp("-")) {
            Expr e = unary();
            if (e.number) return {e.sql[0] == '-' ? e.sql.substr(1) : "-" + e.sql, false, true};
            return {"jet_neg(" + value(e) + ")"};
        }
        if (takeOp("+")) return unary();
        return primary();
    }

    Expr primary() {
        const Token& t = peek();
        switch (t.type) {
        case Token::Text: take(); return {detail::quoteText(t.text), false, false, false, true, t.text};
        case Token::Number: take(); return {t.text, false, true};
        case Token::Param: {
            take();
            Expr e{"?"};
            ++params_;
            return e;
        }
        case Token::Date: {
            take();
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", t.date);
            return {buf, false, true};
        }
        case Token::Op:
            if (isOp(peek(), "(") && !isWord(peek(1), "SELECT")) {
                // Brackets that stand for the whole comparison keep deciding the condition.
                FlagScope decides(truth_, truth_ && pos_ == truthStart_ && bracketsStandAlone());
                take();
                Expr inner = expression();
                expectOp(")");
                return inner;
            }
            if (takeOp("(")) {
                std::string sub = "(" + selectStatement(nullptr) + ")";
                expectOp(")");
                return {sub};
            }
            unexpected();
        case Token::Name: return columnExpr();
        case Token::Word: break;
        case Token::End: unexpected();
        }
        const std::string u = text::toUpperAscii(t.text);
        const bool qualified = isOp(peek(1), ".");
        if (!qualified) {
            if (u == "TRUE" || u == "YES") return take(), Expr{"-1", false, true};
            if (u == "FALSE" || u == "NO") return take(), Expr{"0", false, true};
            if (u == "NULL") return take(), Expr{"NULL"};
            if (u == "EXISTS" && isOp(peek(1), "(") && isWord(peek(2), "SELECT")) {
                take();
                take();
                std::string sub = "(EXISTS (" + selectStatement(nullptr) + "))";
                expectOp(")");
                return {sub, true};
            }
            if (isOp(peek(1), "(")) return functionCall();
        }
        return columnExpr();
    }

    // Whether what follows the brackets opening at the current token ends the comparison.
    bool bracketsStandAlone() const {
        int depth = 0;
        size_t i = pos_;
        for (; i < t_.size(); ++i) {
            if (isOp(t_[i], "(")) ++depth;
            else if (isOp(t_[i], ")") && --depth == 0) break;
            else if (t_[i].type == Token::End) return false;
        }
        if (i + 1 >= t_.size()) return false;
        const Token& after = t_[i + 1];
        return after.type == Token::End || isOp(after, ")") || isWord(after, "AND") || isWord(after, "OR") ||
               isWord(after, "GROUP") || isWord(after, "ORDER") || isWord(after, "HAVING") || isWord(after, "UNION");
    }

    Expr functionCall() {
        FlagScope values(truth_, false);
        const std::string jetName = take().text;
        const std::string u = text::toUpperAscii(jetName);
        expectOp("(");
        if (u == "COUNT" && isOp(peek(), "*")) {
            take();
            expectOp(")");
            return {"count(*)"};
        }
        std::vector<Expr> args;
        if (!isOp(peek(), ")")) {
            do args.push_back(expression());
            while (takeOp(","));
        }
        expectOp(")");
        if (u == "IIF") {
            if (args.size() != 3) syntaxError("IIf takes three arguments");
            // Jet takes a Null condition as false, as CASE does.
            return {"(CASE WHEN " + args[0].sql + " THEN " + value(args[1]) + " ELSE " + value(args[2]) + " END)"};
        }
        for (const auto& f : kFunctions) {
            if (u != f.jet) continue;
            if (static_cast<int>(args.size()) < f.minArgs || static_cast<int>(args.size()) > f.maxArgs)
                syntaxError("wrong number of arguments to " + jetName);
            std::string out = std::string(f.sqlite) + "(";
            for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + value(args[i]);
            return {out + ")"};
        }
        syntaxError("unknown function " + jetName);
    }

    Dialect dialect_;
    const SubstringIndexLookup* lookup_ = nullptr;
    int params_ = 0;
    bool numberedParams_ = true;
    std::vector<std::string> lastColumn_;
    // The plain tables (name, alias) of the FROM being read.
    std::vector<std::pair<std::string, std::string>> fromTables_;
    // Whether the expression being read decides a WHERE condition alone, and the token at which
    // the comparison being read started then.
    bool truth_ = false;
    size_t truthStart_ = std::string::npos;
    TranslateForm form_;
};

}  // namespace

std::vector<std::pair<size_t, size_t>> columnPositionTerms(std::string_view sql) {
    const auto wordAt = [&sql](size_t i, std::string_view word) {
        if (i > 0 && std::isalnum(static_cast<unsigned char>(sql[i - 1]))) return false;
        if (sql.size() - i < word.size() || text::toUpperAscii(sql.substr(i, word.size())) != word) return false;
        const size_t end = i + word.size();
        return end == sql.size() || !std::isalnum(static_cast<unsigned char>(sql[end]));
    };
    const auto space = [&sql](size_t i) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        return i;
    };
    std::vector<std::pair<size_t, size_t>> terms;
    int depth = 0;
    bool inTerms = false;  // inside a top-level ORDER BY or GROUP BY
    bool termStart = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const size_t end = sql.find(c == '[' ? ']' : c, i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            termStart = false;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (std::isspace(static_cast<unsigned char>(c)) || depth != 0 || c == '(' || c == ')') continue;
        if (c == ',') {
            termStart = inTerms;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if ((wordAt(i, "ORDER") || wordAt(i, "GROUP")) && wordAt(space(i + 5), "BY")) {
                i = space(i + 5) + 1;
                inTerms = termStart = true;
                continue;
            }
            // LIMIT, OFFSET, HAVING and a following SELECT end the terms.
            if (wordAt(i, "LIMIT") || wordAt(i, "OFFSET") || wordAt(i, "HAVING") || wordAt(i, "UNION")) inTerms = false;
        } else if (termStart && inTerms && std::isdigit(static_cast<unsigned char>(c))) {
            size_t end = i;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) ++end;
            const size_t after = space(end);
            if (after == sql.size() || sql[after] == ',' || sql[after] == ')' || wordAt(after, "ASC") ||
                wordAt(after, "DESC") || wordAt(after, "LIMIT") || wordAt(after, "HAVING"))
                terms.emplace_back(i, end - i);
            i = end - 1;
        }
        termStart = false;
    }
    return terms;
}

std::string jetTextLiteral(std::string_view value, Dialect dialect) {
    const char q = dialect == Dialect::Dao ? '"' : '\'';
    std::string out(1, q);
    for (char c : value) {
        if (c == q) out += q;
        out += c;
    }
    out += q;
    return out;
}

TranslatedSql translateJetSql(std::string_view jet, Dialect dialect) { return translateJetSql(jet, dialect, {}); }

TranslatedSql translateJetSql(std::string_view jet, Dialect dialect, const SubstringIndexLookup& lookup,
                              const TranslateForm& form) {
    std::vector<Token> tokens = detail::singleStatement(jet);
    if (tokens.front().type == Token::End) syntaxError("empty statement");
    const std::string first = text::toUpperAscii(tokens.front().text);
    TranslatedSql out;
    if (tokens.front().type != Token::Word) syntaxError(tokens.front().text);

    if (first == "CREATE" || first == "DROP") return detail::translateJetDdl(tokens);

    Translator tr(tokens, dialect, first == "SELECT" ? &lookup : nullptr, form);
    if (first == "SELECT") {
        out.kind = TranslatedSql::Select;
        std::string limit;
        out.sql = tr.statement(limit);
        out.substringIndexes = std::move(tr.substringIndexes);
        if (!limit.empty()) out.sql += " LIMIT " + limit;
        if (!tr.boundRangeCounts.empty()) {
            // max() of one argument would be the aggregate.
            out.boundLikeProbe = "SELECT max(1, 1";
            for (const auto& count : tr.boundRangeCounts) out.boundLikeProbe += ", " + count;
            out.boundLikeProbe += "), ";
            for (const auto& when : tr.boundNarrowingWhen) out.boundLikeProbe += when + " AND ";
            out.boundLikeProbe += tr.boundNarrowingWhen.empty() ? "0" : "1";
            // min() of two arguments at least is the scalar one.
            out.boundLikeProbe += ", min(1, 1";
            for (const auto& texts : tr.boundTextsOnly) out.boundLikeProbe += ", " + texts;
            out.boundLikeProbe += ")";
            // Read from the file, so that the probe's read lasts until it is reset: the ranges
            // it finds in the columns' indexes stay true for the run it chose the form of.
            out.boundLikeProbe += " FROM main.sqlite_master LIMIT 1";
        }
        return out;
    }
    if (first == "DELETE") {
        out.kind = TranslatedSql::Action;
        out.sql = tr.deleteStatement();
        return out;
    }
    if (first == "INSERT" || first == "UPDATE") {
        out.kind = TranslatedSql::Action;
        out.insertOrUpdate = true;
        out.sql = first == "INSERT" ? tr.insertStatement() : tr.updateStatement();
        return out;
    }
    syntaxError(tokens.front().text);
}

std::string translateJetExpression(std::string_view jet, Dialect dialect) {
    std::vector<Token> tokens = detail::tokenize(jet);
    for (const auto& t : tokens)
        if (isOp(t, ";")) syntaxError(";");
    if (tokens.front().type == Token::End) syntaxError("empty criteria");
    return Translator(tokens, dialect).criteria();
}

}  // namespace dao