#pragma once
// The list's rows read a page at a time. A view query's result is re-read with its SQL narrowed to
// the list's four columns and a row limit, so the first rows of a large result show before the
// rest is read; each later read takes up to a larger limit and keeps only the rows past those the
// list already holds.
#include "recgrid/views/view_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace recgrid {

// Where a list query's rows come from: its SQL as it stood when the list loaded, and the table and
// columns that hold a row's id and kind (a spot's kind id, a figure's object type).
struct ListSource {
    std::string sql;
    std::string table;
    std::string idColumn;
    std::string kindColumn;
};

// The source of a query whose SQL selects every column of one table ("SELECT spot.* FROM ...");
// nullopt for SQL of any other shape, which the list then reads whole.
std::optional<ListSource> listSourceOf(reclib::CSpotQuery& query);
std::optional<ListSource> listSourceOf(reclib::CObjectQuery& query);

// The source's SQL reading only the list's columns, and at most `limit` rows (every row for a
// negative limit).
std::string listPageSql(const ListSource& source, int64_t limit);

// The first `limit` rows of the source's result (every row for a negative limit), converted as
// readListData converts them: a missing or Null id or kind reads 0, a name that is not text reads
// empty, a lock flag reads -1 for any value but 0. nullopt when the SQL cannot be read (the file
// held by another program's write, say), which is not the same as no rows.
std::optional<ListData> readListPage(dao::Database& db, const ListSource& source, int64_t limit);

// The ids of every row of the source's result, in its order (a missing or Null id reads 0); the
// narrowest read of the order, for whoever reads the rows by their ids later. nullopt as above.
std::optional<std::vector<int32_t>> readListIds(dao::Database& db, const ListSource& source);

}  // namespace recgrid
