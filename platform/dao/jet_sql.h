#pragma once
// Jet SQL as the suite's callers write it, translated to SQLite.
//
// Two dialects: DAO's (Like with * ? # [list] [!list], "double" and 'single' quoted text, True/Yes,
// &, IIf, DELETE t.* FROM t, DELETE * FROM t) and ADO's (LIKE with % _ [list]). Both take
// #m/d/yyyy h:m:s# date literals (as OLE date numbers), != and <>, and Jet DDL (CREATE TABLE with
// Jet's type names, CREATE INDEX, DROP). One statement per text; "?" marks are parameters, bound
// later, never inlined. Text literals are re-written quoted, so nothing in them becomes SQL.
//
// Expressions are read under Jet's precedence and keep Jet's meaning: + adds numbers or joins two
// texts, & joins text forms with Null as empty, / divides as real numbers, \ and Mod round both
// sides half to even first; these become calls of functions every connection registers. Only the
// functions IIf, Len, UCase, LCase, Mid and the one-argument aggregates Count, Sum, Avg, Min and
// Max are translated; any other function name, and any operator Jet does not have (||), is
// refused with 3075, so no SQLite function can be reached from a Jet text. A column Like a pattern
// with a literal start also gets ranges on the column for that start's spellings, so that an
// index on the column (text compared without case) finds the rows the pattern is tested on. In a
// SELECT, a bound pattern, or a start with more spellings than the text lists, gets range slots
// filled when the statement runs, from the spellings the column's index holds.
#include "torvekdao_export.h"
#include "platform/dao/database.h"
#include "platform/dao/like_match.h"
#include "platform/dao/schema.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dao {

// A Jet text literal holding the value, its quote doubled ('it''s' in ADO, "say ""hi""" in DAO),
// for callers whose stored Jet text must hold a value.
// Where a SELECT's own ORDER BY and GROUP BY name a column by its position in the list (a bare
// number as a term), as (offset, length) of each number in sql: outside brackets, quotes and
// LIMIT/OFFSET. The same in Jet's SQL and in SQLite's.
TORVEKDAO_EXPORT std::vector<std::pair<size_t, size_t>> columnPositionTerms(std::string_view sql);

TORVEKDAO_EXPORT std::string jetTextLiteral(std::string_view value, Dialect dialect = Dialect::Dao);

struct TranslatedSql {
    enum Kind { Select, Action, CreateTable, CreateIndex, DropTable, DropIndex };
    Kind kind = Select;
    std::string sql;         // SQLite text for Select and Action
    bool insertOrUpdate = false;  // an INSERT or UPDATE (Jet drops refused rows unless told to fail)
    TableDef table;          // CreateTable
    std::string targetTable; // CreateIndex, DropTable, DropIndex
    IndexInfo index;         // CreateIndex, DropIndex (name)
    // The trigram indexes the statement reads, as (table, column): it is right only while they
    // are in step with their tables.
    std::vector<std::pair<std::string, std::string>> substringIndexes;
    // A SELECT with Like on patterns bound as parameters: the statement that, bound with a run's
    // parameters, gives the number of range slots the patterns need, whether (1) the trigram
    // indexes of their columns serve every one of them, and whether (1) their columns hold texts
    // only; empty when there is no such Like. The statement's other forms (TranslateForm) are
    // chosen from that answer.
    std::string boundLikeProbe;
};

// The form of a SELECT with Like on bound patterns: the number of range slots each such Like
// gets, and whether it also reads its column's trigram index (where one is kept).
struct TranslateForm {
    size_t rangeSlots = kLikeRangeSlots;
    bool narrowBound = false;
    // The columns of those Likes hold no numbers (their values are stored as text), so no slot
    // looks for numbers, which sort before every text: one range is then one index range.
    bool textsOnly = false;
};

// The trigram index kept for a table's column (names as the statement writes them): the name of
// the index's table, or empty when there is none to use.
using SubstringIndexLookup = std::function<std::string(const std::string& table, const std::string& column)>;

// Throws Error(3075) for a text it cannot read or does not translate, Error(3142) for more than
// one statement.
TORVEKDAO_EXPORT TranslatedSql translateJetSql(std::string_view jet, Dialect dialect);
// The same for a SELECT whose Like "*x*" on a column of its one table may read that column's
// trigram index for the rows to test.
TORVEKDAO_EXPORT TranslatedSql translateJetSql(std::string_view jet, Dialect dialect, const SubstringIndexLookup& lookup,
                                              const TranslateForm& form = {});
// A WHERE expression alone (Find criteria).
TORVEKDAO_EXPORT std::string translateJetExpression(std::string_view jet, Dialect dialect);

}  // namespace dao
