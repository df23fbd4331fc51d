#pragma once
// Small RAII helpers over the SQLite C interface, and the mapping of SQLite's failures to Jet's
// error numbers. Internal to the database layer.
#include "platform/dao/errors.h"
#include "platform/dao/value.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

// The start of the message with which the layer's own SQL functions fail: the Jet number follows.
inline constexpr const char* kJetErrorPrefix = "jet-error:";

// Jet's number for an SQLite failure, judged from the result code and the message.
int32_t jetErrorFor(sqlite3* db, int rc, bool preparing);
[[noreturn]] void throwSqlite(sqlite3* db, int rc, bool preparing = false);

// "name" with inner quotes doubled: the only way a name reaches SQL text.
std::string quoteName(std::string_view name);
// 'text' with inner quotes doubled.
std::string quoteText(std::string_view text);

void exec(sqlite3* db, const std::string& sql);

// A SELECT text whose 'text' literals are written as parameters ?1, ?2 ..., and their values in
// that order: texts that differ only in those literals share one prepared statement, planned once.
struct LiftedTexts {
    std::string sql;
    std::vector<Value> values;
};
// The lifted form of a single SELECT (no other SELECT inside it) without parameters of its own,
// lifting only the literals after its FROM, whose select list (and so its columns' names) stays as
// written; false where there is no such form or no literal to lift.
bool liftTexts(std::string_view sql, LiftedTexts& out);

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const Value& v);     // 1-based
    void bindText(int index, std::string_view text);
    void bindInt(int index, int64_t v);
    void bindAll(const std::vector<Value>& values);
    bool step();                               // true: a row; false: done
    void reset();
    int columnCount() const;
    Value column(int index) const;             // 0-based
    // Appends the current row's columns (column(0) ... column(n - 1)) to row, holding the
    // connection's mutex once for the row instead of once for each call of every column.
    void appendRow(std::vector<Value>& row, int columns) const;
    std::string columnText(int index) const;
    int64_t columnInt(int index) const;
    bool columnIsNull(int index) const;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement to its end, binding the values; gives the number of rows changed.
int64_t run(sqlite3* db, const std::string& sql, const std::vector<Value>& values = {});

}  // namespace dao::detail
