// Jet DDL: CREATE TABLE with Jet's type names and key constraints, CREATE [UNIQUE] INDEX, DROP,
// read into the table and index descriptions the schema store makes them from.
#include "platform/dao/errors.h"
#include "platform/dao/jet_tokens.h"
#include "platform/text/ascii_case.h"

#include <initializer_list>

namespace dao::detail {
namespace {

// Adds the demanding half to the cursor: the take calls report whether a token matched, while the
// expect calls raise a syntax error if it did not. The parsers below use the first for optional
// parts and the second for required ones.
class DdlReader : public TokenCursor {
public:
    using TokenCursor::TokenCursor;
    void expectOp(const char* op) {
        if (!takeOp(op)) syntaxError(std::string("expected ") + op);
    }
    void expectWord(const char* w) {
        if (!takeWord(w)) syntaxError(std::string("expected ") + w);
    }
    // Table, index, constraint and column names all come through here. A token of the wrong kind
    // is a syntax error, but a reserved word is reported as kInvalidName with the word as its
    // detail, whichever of the two token kinds it came as.
    std::string name() {
        const Token& n = take();
        if (n.type != Token::Word && n.type != Token::Name) syntaxError("expected a name");
        if (reservedSqlName(n.text)) throw Error(kInvalidName, n.text);
        return n.text;
    }
    // Each statement ends with this check, so leftover tokens refuse the whole statement instead
    // of being ignored.
    void expectEnd() {
        if (peek().type != Token::End) syntaxError("unexpected " + peek().text);
    }
    // Reads a bracketed list such as (A, B DESC), which gives A ascending and B descending. At
    // least one name is required, as () fails in name(), so the result is never empty; addKeyIndex
    // relies on that when it takes the first column's name.
    std::vector<IndexField> columnList() {
        expectOp("(");
        std::vector<IndexField> cols;
        do {
            IndexField f;
            f.name = name();
            // ASC is accepted and dropped, since ascending is what a field without DESC already
            // means.
            if (takeWord("DESC")) f.descending = true;
            else takeWord("ASC");
            cols.push_back(f);
        } while (takeOp(","));
        expectOp(")");
        return cols;
    }
};

// Fills in type, size and attributes from the type word, in any letter case. The size counts only
// for text and binary types; for the others a written size has no effect.
void setJetType(FieldInfo& f, const std::string& typeWord, int32_t size) {
    const std::string u = text::toUpperAscii(typeWord);
    auto in = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (u == w) return true;
        return false;
    };
    if (in({"TEXT", "VARCHAR", "CHAR", "CHARACTER", "STRING", "ALPHANUMERIC", "NVARCHAR", "NCHAR", "VARYING"})) {
        f.type = kText;
        // No size, or one of 0, becomes 255: TEXT gives 255, TEXT(50) gives 50, and TEXT(300) is
        // refused below.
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
        // Setting the attributes here makes the general step below pass the counter by, so it does
        // not get kUpdatableField.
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
    // Text and binary have their size by now; the remaining types take the default for their type.
    if (f.size == 0) f.size = defaultFieldSize(f.type);
}

// Describes the index behind a key constraint, for table and column constraints alike. Either kind
// is unique; only a primary key also refuses Null.
void addKeyIndex(TableDef& def, const std::string& name, std::vector<IndexField> cols, bool primary) {
    IndexInfo idx;
    // Without a given name, a primary key is called PrimaryKey and a unique key takes its first
    // column's name. This has to be worked out before cols is moved from on the next line.
    idx.name = name.empty() ? (primary ? "PrimaryKey" : cols.front().name) : name;
    idx.fields = std::move(cols);
    idx.primary = primary;
    idx.unique = true;
    idx.required = primary;
    def.indexes.push_back(std::move(idx));
}

// Starts after CREATE TABLE has been read. Each item between the commas is either a table
// constraint or a field, and constraints and fields may come in any order.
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
            // In a do-while loop, continue goes to the condition, so the comma after the
            // constraint is still consumed there.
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
        // CHARACTER VARYING is the one type written as two words; VARYING is consumed only when it
        // follows CHARACTER.
        if (text::toUpperAscii(typeWord) == "CHARACTER" && r.takeWord("VARYING")) typeWord = "VARCHAR";
        int32_t size = 0;
        if (r.takeOp("(")) {
            const Token& n = r.take();
            if (n.type != Token::Number) syntaxError("expected a size");
            size = std::atoi(n.text.c_str());
            // A second number, the scale, is read and dropped: NUMERIC(10,2) leaves size 10, which
            // setJetType then ignores because the field becomes a Double.
            if (r.takeOp(",")) r.take();
            r.expectOp(")");
        }
        setJetType(f, typeWord, size);
        f.allowZeroLength = true;
        // Column options may come in any order and repeat until a token fits none of them. Between
        // NULL and NOT NULL, the last one written decides.
        for (;;) {
            if (r.takeWord("NOT")) {
                r.expectWord("NULL");
                f.required = true;
            } else if (r.takeWord("NULL")) {
                f.required = false;
            } else if (r.takeWord("PRIMARY")) {
                r.expectWord("KEY");
                // A key on the column becomes an index of that one field. The ban on Null is then
                // recorded on the index, while f.required stays as it was.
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
        // The field is moved away only after its options are read, because the key indexes above
        // copy f.name.
        def.fields.push_back(std::move(f));
    } while (r.takeOp(","));
    r.expectOp(")");
    r.expectEnd();
    return out;
}

// Starts after the word INDEX; whether UNIQUE stood before it is passed in by the caller.
TranslatedSql parseCreateIndex(DdlReader& r, bool unique) {
    TranslatedSql out;
    out.kind = TranslatedSql::CreateIndex;
    out.index.name = r.name();
    out.index.unique = unique;
    r.expectWord("ON");
    out.targetTable = r.name();
    out.index.fields = r.columnList();
    if (r.takeWord("WITH")) {
        // WITH needs at least one option. Further ones follow without commas, as in WITH PRIMARY
        // DISALLOW NULL.
        do {
            if (r.takeWord("PRIMARY")) {
                // A primary index is unique and required even if the statement does not say
                // UNIQUE.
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

}  // namespace

// Expects a non-empty token list, since the first word is read at once and the cursor starts
// behind it. Any first word but CREATE is read as a DROP, so the caller must pass only these two
// statements.
TranslatedSql translateJetDdl(const std::vector<Token>& tokens) {
    const std::string first = text::toUpperAscii(tokens.front().text);
    TranslatedSql out;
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
        // Dropping an index returns both its name and its table, so ON is required here as it is
        // when creating one.
        out.targetTable = r.name();
    }
    r.expectEnd();
    return out;
}

}  // namespace dao::detail
