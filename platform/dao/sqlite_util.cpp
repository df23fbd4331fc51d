/*
 * Runs SQL over the SQLite C interface and turns its failures into Error exceptions that carry Jet
 * numbers. A statement is prepared, bound with 1-based parameters, stepped until it reports no
 * more rows, and read with 0-based columns while a row is current; run does this in one call and
 * exec needs no statement object. When an SQLite call fails, throwSqlite passes its code to
 * jetErrorFor, which also reads the connection's last message, so no other call on that connection
 * may come in between. The quoting functions and liftTexts prepare SQL text beforehand, and the
 * values liftTexts collects are in the order bindAll expects.
 */
#include "platform/dao/sqlite_util.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dao::detail {
namespace {

bool contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

// Our column constraints are named "<rule>:<field>" so a failure names the rule it broke.
int32_t checkFailure(const char* msg) {
    // SQLite reports "CHECK constraint failed: size:Name". The marker is 8 characters long, so
    // name becomes "size:Name" and rule "size", which gives kFieldTooSmall.
    const char* marker = msg ? std::strstr(msg, "failed: ") : nullptr;
    if (!marker) return kInvalidArgument;
    const std::string name(marker + 8);
    // Without a colon, find gives npos and the whole name is taken as the rule.
    const std::string rule = name.substr(0, name.find(':'));
    if (rule == "size") return kFieldTooSmall;
    if (rule == "zero") return kZeroLength;
    if (rule == "required") return kRequired;
    if (rule == "indexnull") return kIndexNull;
    if (rule == "range") return kOverflow;
    return kInvalidArgument;
}

}  // namespace

int32_t jetErrorFor(sqlite3* db, int rc, bool preparing) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    // Tested before the result code, since a number the layer put in the message is more exact
    // than any code. atoi stops at the first character that is no digit, so "jet-error:3022 text"
    // gives 3022.
    if (msg && std::strncmp(msg, kJetErrorPrefix, std::strlen(kJetErrorPrefix)) == 0)
        return static_cast<int32_t>(std::atoi(msg + std::strlen(kJetErrorPrefix)));
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        // Only the extended code tells the constraints apart; a plain SQLITE_CONSTRAINT ends in
        // the default.
        switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: return kDuplicateKey;
        case SQLITE_CONSTRAINT_NOTNULL: return kRequired;
        case SQLITE_CONSTRAINT_CHECK: return checkFailure(msg);
        default: return kInvalidArgument;
        }
    case SQLITE_READONLY: return kReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kLocked;
    case SQLITE_NOTADB: return kUnrecognisedFormat;
    case SQLITE_CORRUPT: return kDamaged;
    case SQLITE_CANTOPEN: return kFileNotFound;
    case SQLITE_MISMATCH: return kTypeMismatch;
    case SQLITE_TOOBIG: return kFieldTooSmall;
    case SQLITE_RANGE: return kInvalidArgument;
    case SQLITE_IOERR:
    case SQLITE_FULL: return kDiskIo;
    // SQLITE_ERROR covers many faults, so the English wording of the message decides.
    case SQLITE_ERROR:
        if (contains(msg, "no such table") || contains(msg, "no such view")) return kNoSuchTable;
        // Jet takes a name it cannot resolve for a parameter without a value, hence this number
        // for an unknown column.
        if (contains(msg, "no such column")) return kTooFewParameters;
        if (contains(msg, "already exists") || contains(msg, "duplicate column")) return kObjectExists;
        if (contains(msg, "no such index")) return kItemNotFound;
        return preparing ? kSyntaxError : kInvalidArgument;
    default: return preparing ? kSyntaxError : kInvalidArgument;
    }
}

void throwSqlite(sqlite3* db, int rc, bool preparing) {
    const int32_t number = jetErrorFor(db, rc, preparing);
    std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // "jet-error:3022 text" becomes "text". With no space in the message, npos + 1 wraps to 0 and
    // the message stays whole.
    if (detail.rfind(kJetErrorPrefix, 0) == 0) detail = detail.substr(detail.find(' ') + 1);
    // The system's reason only for a fault of the file: the engine keeps the last one it met, which
    // may belong to an earlier fault it got past. A full disk is told by the engine, not the system.
    int systemError = 0;
    if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_FULL) systemError = db ? sqlite3_system_errno(db) : 0;
    if (systemError == 0 && (rc & 0xff) == SQLITE_FULL) systemError = ENOSPC;
    throw Error(number, detail, systemError);
}

// The name a"b comes out as "a""b"; an empty name still gets its two quotes.
std::string quoteName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string quoteText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// Reads the text once, left to right. SELECT 'x' AS k FROM T WHERE a = 'it''s' becomes SELECT 'x'
// AS k FROM T WHERE a = ?1 with the one value it's. On false, out may be partly filled and must
// not be used.
bool liftTexts(std::string_view sql, LiftedTexts& out) {
    // Matches a whole word in either case; word itself must be given in capitals. FROM is not
    // found in FROMAGE or in DATE_FROM.
    const auto wordAt = [&sql](size_t i, std::string_view word) {
        const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        if (i > 0 && isWordChar(sql[i - 1])) return false;
        if (sql.size() - i < word.size()) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
        return i + word.size() == sql.size() || !isWordChar(sql[i + word.size()]);
    };
    out.sql.clear();
    out.values.clear();
    out.sql.reserve(sql.size());
    int selects = 0, depth = 0;
    bool afterFrom = false;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        // Quoted names and texts are consumed whole here, so a bracket, a question mark or the
        // word SELECT inside them never reaches the tests below.
        if (c == '"' || c == '[' || c == '`' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            size_t end = i + 1;
            std::string value;
            for (;; ++end) {
                if (end >= sql.size()) return false;  // not a text this reads
                // value collects the content with doubled quotes made single, the form a bound
                // parameter needs. A closing square bracket has no doubled form, so the first one
                // ends the name.
                if (sql[end] != close) {
                    value += sql[end];
                } else if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
                    value += close;  // a doubled quote
                    ++end;
                } else {
                    break;
                }
            }
            ++end;
            // A blob literal (X'..') keeps its form.
            const bool blob = i > 0 && std::isalnum(static_cast<unsigned char>(sql[i - 1]));
            // blob is true for any letter or digit right before the quote, so LIKE'a' written
            // without a space keeps its literal too.
            if (c == '\'' && afterFrom && !blob) {
                out.values.push_back(Value::text(std::move(value)));
                out.sql += '?';
                // Numbered after the push, so the first value is ?1 and values[0] belongs to it.
                out.sql += std::to_string(out.values.size());
            } else {
                out.sql.append(sql.substr(i, end - i));
            }
            i = end;
            continue;
        }
        // Its numbering would clash with the ?1, ?2 written here.
        if (c == '?') return false;  // parameters of its own
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // Setting this bit lowers an ASCII letter, a cheap test that spares most characters the
        // call of wordAt.
        const char lower = static_cast<char>(c | 0x20);
        // A second SELECT, whether in a subquery or a UNION, ends the attempt.
        if (lower == 's' && wordAt(i, "SELECT") && ++selects > 1) return false;
        // A FROM inside parentheses belongs to an expression of the select list, whose literals
        // must stay as written.
        if (lower == 'f' && depth == 0 && wordAt(i, "FROM")) afterFrom = true;
        out.sql += c;
        ++i;
    }
    return selects == 1 && !out.values.empty();
}

void exec(sqlite3* db, const std::string& sql) {
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwSqlite(db, rc, false);
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) throwSqlite(db, rc, true);
    // Text that is empty or holds only comments prepares without an error but yields no statement.
    if (!stmt_) throw Error(kSyntaxError, "empty statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// SQLite refuses to bind while a statement is partway through its rows: call reset first.
void Statement::bind(int index, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case Value::Kind::Integer: rc = sqlite3_bind_int64(stmt_, index, v.asInteger()); break;
    case Value::Kind::Real: rc = sqlite3_bind_double(stmt_, index, v.asReal()); break;
    case Value::Kind::Text: {
        // When textData gives no pointer, asText supplies the text; copy is declared at this level
        // so that it lives until the bind, where SQLITE_TRANSIENT makes SQLite take its own copy.
        const std::string* t = v.textData();
        const std::string copy = t ? std::string() : v.asText();
        if (!t) t = &copy;
        // Bound up to its terminator (when it holds no Nul of its own) SQLite knows the text ends
        // there, and the functions that read it (a search's pattern, read once per range slot)
        // get it without a terminated copy each.
        const bool terminated = std::memchr(t->data(), 0, t->size()) == nullptr;
        // With -1 SQLite measures up to the terminator. A text with a Nul inside would be cut
        // there, so its full size is passed instead.
        rc = sqlite3_bind_text(stmt_, index, t->c_str(), terminated ? -1 : static_cast<int>(t->size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Blob: {
        // An empty vector may hold no buffer at all, and a blob bound from a null pointer is Null:
        // a zero-length byte array is bound as one.
        const auto& b = v.asBlob();
        rc = b.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                       : sqlite3_bind_blob(stmt_, index, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK) throwSqlite(db_, rc);
}

void Statement::bindText(int index, std::string_view text) {
    // An empty view may point nowhere, which SQLite would bind as Null.
    const int rc = sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throwSqlite(db_, rc);
}

void Statement::bindInt(int index, int64_t v) {
    const int rc = sqlite3_bind_int64(stmt_, index, v);
    if (rc != SQLITE_OK) throwSqlite(db_, rc);
}

void Statement::bindAll(const std::vector<Value>& values) {
    // This is the highest parameter number, not the number of places: ?1 used twice counts as 1.
    const int expected = sqlite3_bind_parameter_count(stmt_);
    // Checked before anything is bound. Surplus values are ignored.
    if (static_cast<int>(values.size()) < expected) throw Error(kTooFewParameters, "a parameter has no value");
    for (int i = 0; i < expected; ++i) bind(i + 1, values[i]);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement has to be reset before the extended error code describes the failure.
    sqlite3_reset(stmt_);
    // The extended code is what lets jetErrorFor tell a duplicate key from a missing value.
    // throwSqlite does not return, so no result is needed here.
    throwSqlite(db_, sqlite3_extended_errcode(db_));
}

// sqlite3_reset alone keeps the old bindings; clearing them makes each parameter Null until it is
// bound again.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

Value Statement::column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return Value::integer(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT: return Value::real(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form
        // just returned.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return Value::text(std::string(p, sqlite3_column_bytes(stmt_, index)));
    }
    case SQLITE_BLOB: {
        // A zero-length blob comes back as a null pointer with n = 0; the empty range then gives
        // an empty blob, not Null.
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, index));
        const int n = sqlite3_column_bytes(stmt_, index);
        return Value::blob(std::vector<uint8_t>(p, p + n));
    }
    default: return Value();
    }
}

void Statement::appendRow(std::vector<Value>& row, int columns) const {
    // Each sqlite3_column_* call takes the connection's mutex; a column's value read once under a
    // hold of it for the whole row is read with no further locking.
    sqlite3_mutex* mutex = sqlite3_db_mutex(sqlite3_db_handle(stmt_));
    // The connection's mutex is recursive, so the sqlite3_column_value calls below can enter it
    // again on this thread.
    sqlite3_mutex_enter(mutex);
    for (int i = 0; i < columns; ++i) {
        // Such a value is unprotected: the sqlite3_value calls may read it only while the mutex is
        // held.
        sqlite3_value* v = sqlite3_column_value(stmt_, i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: row.push_back(Value::integer(sqlite3_value_int64(v))); break;
        case SQLITE_FLOAT: row.push_back(Value::real(sqlite3_value_double(v))); break;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            row.push_back(Value::text(std::string(p, static_cast<size_t>(sqlite3_value_bytes(v)))));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(v));
            const int n = sqlite3_value_bytes(v);
            row.push_back(Value::blob(std::vector<uint8_t>(p, p + n)));
            break;
        }
        default: row.emplace_back(); break;
        }
    }
    sqlite3_mutex_leave(mutex);
}

std::string Statement::columnText(int index) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // Null and an empty text both give an empty string; columnIsNull tells them apart.
    return p ? std::string(p, sqlite3_column_bytes(stmt_, index)) : std::string();
}

// Null reads as 0.
int64_t Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }
bool Statement::columnIsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

int64_t run(sqlite3* db, const std::string& sql, const std::vector<Value>& values) {
    Statement st(db, sql);
    st.bindAll(values);
    // Rows the statement returns are dropped, but it must be stepped to the end for its work to be
    // complete.
    while (st.step()) {
    }
    // SQLite sets this count on INSERT, UPDATE and DELETE only; after another kind of statement it
    // still holds the number of the last such write.
    return sqlite3_changes64(db);
}

}  // namespace dao::detail
