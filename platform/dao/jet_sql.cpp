#include "platform/dao/jet_sql.h"

#include "platform/com/variant.h"
#include "platform/dao/errors.h"
#include "platform/dao/sqlite_util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dao {
namespace {

struct Token {
    enum Type { Word, Name, Text, Number, Date, Op, Param, End };
    Type type = End;
    std::string text;
    double date = 0;
};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

[[noreturn]] void syntaxError(const std::string& what) { throw Error(kSyntaxError, what); }

// Reads up to three numbers separated by sep from s at pos.
int readGroups(std::string_view s, size_t& pos, char sep, int* out, int maxGroups) {
    int n = 0;
    while (n < maxGroups) {
        if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) break;
        int v = 0, digits = 0;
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
        size_t probe = pos;
        while (probe < body.size() && std::isdigit(static_cast<unsigned char>(body[probe]))) ++probe;
        if (probe < body.size() && (body[probe] == '/' || body[probe] == '-')) {
            const char sep = body[probe];
            int g[3] = {0, 0, 0};
            const size_t firstLen = probe - pos;
            if (readGroups(body, pos, sep, g, 3) != 3) syntaxError("date literal");
            if (firstLen == 4 || sep == '-') {
                year = g[0], month = g[1], day = g[2];
            } else {
                month = g[0], day = g[1], year = g[2];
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
        if (n < 1 || (n == 1 && !haveDate)) syntaxError("time literal");
        hour = t[0], minute = t[1], second = t[2];
        skipSpace();
        const std::string rest = upper(body.substr(pos));
        if (rest == "PM" || rest == "P") {
            if (hour < 12) hour += 12;
        } else if (rest == "AM" || rest == "A") {
            if (hour == 12) hour = 0;
        } else if (!rest.empty()) {
            syntaxError("date literal");
        }
    }
    if (hour > 23 || minute > 59 || second > 59) syntaxError("time literal");
    if (!haveDate) return (hour * 3600 + minute * 60 + second) / 86400.0;
    auto d = com::makeDate(year, month, day, hour, minute, second);
    if (!d) syntaxError("date literal");
    return *d;
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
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
            t.date = parseDateLiteral(s.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.type = Token::Number;
            size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            t.text = std::string(s.substr(i, j - i));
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
    Token end;
    end.type = Token::End;
    out.push_back(end);
    return out;
}

bool isWord(const Token& t, const char* w) { return t.type == Token::Word && upper(t.text) == w; }
bool isOp(const Token& t, const char* op) { return t.type == Token::Op && t.text == op; }

bool reservedName(const std::string& name) {
    const std::string u = upper(name);
    return u.rfind("_DAO_", 0) == 0 || u.rfind("SQLITE_", 0) == 0;
}

// Jet's words and operators that SQLite spells differently.
std::string translateToken(const std::vector<Token>& tokens, size_t i, Dialect dialect) {
    const Token& t = tokens[i];
    const Token* prev = i > 0 ? &tokens[i - 1] : nullptr;
    const Token& next = tokens[i + 1 < tokens.size() ? i + 1 : i];
    switch (t.type) {
    case Token::Text: return detail::quoteText(t.text);
    case Token::Name:
        if (reservedName(t.text)) throw Error(kNoSuchTable, t.text);
        return detail::quoteName(t.text);
    case Token::Number: return t.text;
    case Token::Param: return "?";
    case Token::Date: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", t.date);
        return buf;
    }
    case Token::Op:
        if (t.text == "&") return "||";
        if (t.text == "\\") return "/";
        return t.text;
    case Token::Word: {
        if (reservedName(t.text)) throw Error(kNoSuchTable, t.text);
        const bool qualified = (prev && isOp(*prev, ".")) || isOp(next, ".");
        const bool call = isOp(next, "(");
        const std::string u = upper(t.text);
        if (!qualified && !call) {
            if (u == "TRUE" || u == "YES") return "-1";
            if (u == "FALSE" || u == "NO") return "0";
            if (u == "LIKE") return dialect == Dialect::Dao ? "GLOB" : "LIKE";
            if (u == "MOD") return "%";
            if (u == "DISTINCTROW") return "DISTINCT";
            if (u == "GLOB" || u == "REGEXP" || u == "MATCH" || u == "PRAGMA" || u == "ATTACH" || u == "DETACH")
                syntaxError(t.text);
        }
        // Column names that are words in SQLite (form.left, item.default) are quoted where they
        // stand as names.
        if ((u == "LEFT" || u == "RIGHT") && !isWord(next, "JOIN") && !isWord(next, "OUTER") && !call)
            return detail::quoteName(t.text);
        if (u == "DEFAULT" && !isWord(next, "VALUES")) return detail::quoteName(t.text);
        if (call) {
            if (u == "IIF") return "iif";
            if (u == "LEN") return "length";
            if (u == "UCASE") return "upper";
            if (u == "LCASE") return "lower";
            if (u == "MID") return "substr";
        }
        return t.text;
    }
    case Token::End: return {};
    }
    return {};
}

std::string emit(const std::vector<Token>& tokens, size_t from, size_t to, Dialect dialect) {
    std::string out;
    for (size_t i = from; i < to && tokens[i].type != Token::End; ++i) {
        const std::string piece = translateToken(tokens, i, dialect);
        const bool glue = isOp(tokens[i], ".") || (i > from && isOp(tokens[i - 1], "."));
        if (!out.empty() && !glue) out += ' ';
        out += piece;
    }
    return out;
}

// ---- Jet DDL --------------------------------------------------------------------------------

class DdlReader {
public:
    DdlReader(const std::vector<Token>& t, size_t pos) : t_(t), pos_(pos) {}
    const Token& peek() const { return t_[pos_]; }
    const Token& take() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    bool takeWord(const char* w) {
        if (isWord(peek(), w)) return ++pos_, true;
        return false;
    }
    bool takeOp(const char* op) {
        if (isOp(peek(), op)) return ++pos_, true;
        return false;
    }
    void expectOp(const char* op) {
        if (!takeOp(op)) syntaxError(std::string("expected ") + op);
    }
    void expectWord(const char* w) {
        if (!takeWord(w)) syntaxError(std::string("expected ") + w);
    }
    std::string name() {
        const Token& n = take();
        if (n.type != Token::Word && n.type != Token::Name) syntaxError("expected a name");
        if (reservedName(n.text)) throw Error(kInvalidName, n.text);
        return n.text;
    }
    void expectEnd() {
        if (peek().type != Token::End) syntaxError("unexpected " + peek().text);
    }
    std::vector<IndexField> columnList() {
        expectOp("(");
        std::vector<IndexField> cols;
        do {
            IndexField f;
            f.name = name();
            if (takeWord("DESC")) f.descending = true;
            else takeWord("ASC");
            cols.push_back(f);
        } while (takeOp(","));
        expectOp(")");
        return cols;
    }

private:
    const std::vector<Token>& t_;
    size_t pos_;
};

void setJetType(FieldInfo& f, const std::string& typeWord, int32_t size) {
    const std::string u = upper(typeWord);
    auto in = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (u == w) return true;
        return false;
    };
    if (in({"TEXT", "VARCHAR", "CHAR", "CHARACTER", "STRING", "ALPHANUMERIC", "NVARCHAR", "NCHAR", "VARYING"})) {
        f.type = kText;
        f.size = size > 0 ? size : 255;
        if (f.size > 255) syntaxError("text size");
    } else if (in({"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT"})) {
        f.type = kMemo;
    } else if (in({"BYTE", "TINYINT", "INTEGER1"})) {
        f.type = kByte;
    } else if (in({"SHORT", "SMALLINT", "INTEGER2"})) {
        f.type = kInteger;
    } else if (in({"LONG", "INT", "INTEGER", "INTEGER4"})) {
        f.type = kLong;
    } else if (in({"COUNTER", "AUTOINCREMENT", "IDENTITY"})) {
        f.type = kLong;
        f.attributes = kFixedField | kAutoIncrField;
    } else if (in({"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"})) {
        f.type = kSingle;
    } else if (in({"DOUBLE", "FLOAT", "FLOAT8", "NUMBER", "NUMERIC", "IEEEDOUBLE"})) {
        f.type = kDouble;
    } else if (in({"CURRENCY", "MONEY"})) {
        f.type = kCurrency;
    } else if (in({"DATETIME", "DATE", "TIME", "TIMESTAMP"})) {
        f.type = kDate;
    } else if (in({"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN"})) {
        f.type = kBoolean;
    } else if (in({"LONGBINARY", "OLEOBJECT", "GENERAL", "IMAGE"})) {
        f.type = kLongBinary;
    } else if (in({"BINARY", "VARBINARY"})) {
        f.type = kBinary;
        f.size = size > 0 ? size : 255;
    } else {
        syntaxError("unknown field type " + typeWord);
    }
    if (f.attributes == 0) {
        const bool variable = f.type == kText || f.type == kMemo || f.type == kLongBinary || f.type == kBinary;
        f.attributes = (variable ? kVariableField : kFixedField) | kUpdatableField;
    }
    if (f.size == 0) f.size = defaultFieldSize(f.type);
}

void addKeyIndex(TableDef& def, const std::string& name, std::vector<IndexField> cols, bool primary) {
    IndexInfo idx;
    idx.name = name.empty() ? (primary ? "PrimaryKey" : cols.front().name) : name;
    idx.fields = std::move(cols);
    idx.primary = primary;
    idx.unique = true;
    idx.required = primary;
    def.indexes.push_back(std::move(idx));
}

TranslatedSql parseCreateTable(DdlReader& r) {
    TranslatedSql out;
    out.kind = TranslatedSql::CreateTable;
    TableDef& def = out.table;
    def.name = r.name();
    r.expectOp("(");
    do {
        if (r.takeWord("CONSTRAINT")) {
            const std::string cname = r.name();
            if (r.takeWord("PRIMARY")) {
                r.expectWord("KEY");
                addKeyIndex(def, cname, r.columnList(), true);
            } else if (r.takeWord("UNIQUE")) {
                addKeyIndex(def, cname, r.columnList(), false);
            } else {
                syntaxError("constraint");
            }
            continue;
        }
        if (isWord(r.peek(), "PRIMARY")) {
            r.take();
            r.expectWord("KEY");
            addKeyIndex(def, {}, r.columnList(), true);
            continue;
        }
        FieldInfo f;
        f.name = r.name();
        const Token& typeToken = r.take();
        if (typeToken.type != Token::Word) syntaxError("expected a type");
        std::string typeWord = typeToken.text;
        if (upper(typeWord) == "CHARACTER" && r.takeWord("VARYING")) typeWord = "VARCHAR";
        int32_t size = 0;
        if (r.takeOp("(")) {
            const Token& n = r.take();
            if (n.type != Token::Number) syntaxError("expected a size");
            size = std::atoi(n.text.c_str());
            if (r.takeOp(",")) r.take();
            r.expectOp(")");
        }
        setJetType(f, typeWord, size);
        f.allowZeroLength = true;
        for (;;) {
            if (r.takeWord("NOT")) {
                r.expectWord("NULL");
                f.required = true;
            } else if (r.takeWord("NULL")) {
                f.required = false;
            } else if (r.takeWord("PRIMARY")) {
                r.expectWord("KEY");
                addKeyIndex(def, {}, {{f.name, false}}, true);
            } else if (r.takeWord("UNIQUE")) {
                addKeyIndex(def, {}, {{f.name, false}}, false);
            } else if (r.takeWord("CONSTRAINT")) {
                const std::string cname = r.name();
                if (r.takeWord("PRIMARY")) {
                    r.expectWord("KEY");
                    addKeyIndex(def, cname, {{f.name, false}}, true);
                } else if (r.takeWord("UNIQUE")) {
                    addKeyIndex(def, cname, {{f.name, false}}, false);
                } else if (r.takeWord("NOT")) {
                    r.expectWord("NULL");
                    f.required = true;
                } else {
                    syntaxError("constraint");
                }
            } else {
                break;
            }
        }
        def.fields.push_back(std::move(f));
    } while (r.takeOp(","));
    r.expectOp(")");
    r.expectEnd();
    return out;
}

TranslatedSql parseCreateIndex(DdlReader& r, bool unique) {
    TranslatedSql out;
    out.kind = TranslatedSql::CreateIndex;
    out.index.name = r.name();
    out.index.unique = unique;
    r.expectWord("ON");
    out.targetTable = r.name();
    out.index.fields = r.columnList();
    if (r.takeWord("WITH")) {
        do {
            if (r.takeWord("PRIMARY")) {
                out.index.primary = out.index.unique = out.index.required = true;
            } else if (r.takeWord("DISALLOW")) {
                r.expectWord("NULL");
                out.index.required = true;
            } else if (r.takeWord("IGNORE")) {
                r.expectWord("NULL");
                out.index.ignoreNulls = true;
            } else {
                syntaxError("index option");
            }
        } while (!isWord(r.peek(), "") && r.peek().type == Token::Word);
    }
    r.expectEnd();
    return out;
}

// Cuts the text at a final ";"; anything after it is a second statement.
std::vector<Token> singleStatement(std::string_view jet) {
    std::vector<Token> tokens = tokenize(jet);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (isOp(tokens[i], ";")) {
            for (size_t j = i + 1; j < tokens.size(); ++j)
                if (tokens[j].type != Token::End && !isOp(tokens[j], ";")) throw Error(kAfterEnd);
            tokens.resize(i);
            Token end;
            tokens.push_back(end);
            break;
        }
    }
    return tokens;
}

}  // namespace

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

TranslatedSql translateJetSql(std::string_view jet, Dialect dialect) {
    std::vector<Token> tokens = singleStatement(jet);
    if (tokens.front().type == Token::End) syntaxError("empty statement");
    const std::string first = upper(tokens.front().text);
    TranslatedSql out;
    if (tokens.front().type != Token::Word) syntaxError(tokens.front().text);

    if (first == "CREATE" || first == "DROP") {
        DdlReader r(tokens, 1);
        if (first == "CREATE") {
            if (r.takeWord("TABLE")) return parseCreateTable(r);
            const bool unique = r.takeWord("UNIQUE");
            r.expectWord("INDEX");
            return parseCreateIndex(r, unique);
        }
        if (r.takeWord("TABLE")) {
            out.kind = TranslatedSql::DropTable;
            out.targetTable = r.name();
        } else {
            r.expectWord("INDEX");
            out.kind = TranslatedSql::DropIndex;
            out.index.name = r.name();
            r.expectWord("ON");
            out.targetTable = r.name();
        }
        r.expectEnd();
        return out;
    }

    if (first == "SELECT") {
        out.kind = TranslatedSql::Select;
        // SELECT TOP n: SQLite's LIMIT at the end.
        std::string limit;
        size_t body = 1;
        if (isWord(tokens[1], "DISTINCT") || isWord(tokens[1], "DISTINCTROW") || isWord(tokens[1], "ALL")) ++body;
        if (isWord(tokens[body], "TOP") && tokens[body + 1].type == Token::Number) {
            limit = tokens[body + 1].text;
            tokens.erase(tokens.begin() + static_cast<long>(body), tokens.begin() + static_cast<long>(body) + 2);
            if (isWord(tokens[body], "PERCENT")) syntaxError("TOP PERCENT");
        }
        out.sql = emit(tokens, 0, tokens.size(), dialect);
        if (!limit.empty()) out.sql += " LIMIT " + limit;
        return out;
    }
    if (first == "DELETE") {
        out.kind = TranslatedSql::Action;
        // DELETE t.* FROM t, DELETE t.a, t.b FROM t, DELETE * FROM t: the list names no columns
        // SQLite would use; a delete removes whole rows.
        size_t from = 1;
        while (tokens[from].type != Token::End && !isWord(tokens[from], "FROM")) ++from;
        if (tokens[from].type == Token::End) syntaxError("DELETE without FROM");
        out.sql = "DELETE " + emit(tokens, from, tokens.size(), dialect);
        return out;
    }
    if (first == "INSERT" || first == "UPDATE") {
        out.kind = TranslatedSql::Action;
        out.insertOrUpdate = true;
        out.sql = emit(tokens, 0, tokens.size(), dialect);
        return out;
    }
    syntaxError(tokens.front().text);
}

std::string translateJetExpression(std::string_view jet, Dialect dialect) {
    std::vector<Token> tokens = tokenize(jet);
    for (const auto& t : tokens)
        if (isOp(t, ";")) syntaxError(";");
    if (tokens.front().type == Token::End) syntaxError("empty criteria");
    return emit(tokens, 0, tokens.size(), dialect);
}

}  // namespace dao
