// Plain SQLite calls of the yardsticks: a result other than OK, a row or done throws with the
// connection's message.
#pragma once

#include <sqlite3.h>

#include <stdexcept>

namespace torvek_bench {

inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace torvek_bench
