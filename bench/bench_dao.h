// Helpers of the database benchmarks: the check of the yardsticks' plain SQLite calls and the
// fields the fixtures' tables are described with.
#pragma once

#include "platform/dao/database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace torvek_bench {

// A result other than OK, a row or done throws with the connection's message.
inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// An updatable field taking empty texts, of the type's default size unless one is given.
inline dao::FieldInfo field(const char* name, int16_t type, int32_t size = 0) {
    dao::FieldInfo f;
    f.name = name;
    f.type = type;
    f.size = size ? size : dao::defaultFieldSize(type);
    f.attributes = (type == dao::kText ? dao::kVariableField : dao::kFixedField) | dao::kUpdatableField;
    f.allowZeroLength = true;
    return f;
}

}  // namespace torvek_bench
