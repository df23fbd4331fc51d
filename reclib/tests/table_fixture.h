#pragma once
// What the RecLib tests share: a database file in the test's data root, the schema of a table as
// rows to compare with a table of expected rows, and small icon resource images of the tests' own.
#include "platform/dao/database.h"
#include "platform/dao/schema.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace reclib_test {

// A new database file in the test's data root.
std::filesystem::path databasePath(const std::string& name = "test.dbm");
std::unique_ptr<dao::Database> newDatabase(const std::string& name = "test.dbm");

// One field as the schema gives it.
struct FieldRow {
    std::string name;
    int type = 0;
    int size = 0;
    int attributes = 0;
    bool required = false;
    bool zeroLength = false;
    std::string caption;
    bool operator==(const FieldRow&) const = default;
};
// One index: its fields joined with ",", "-" before a descending one.
struct IndexRow {
    std::string name;
    std::string fields;
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
    bool operator==(const IndexRow&) const = default;
};
void PrintTo(const FieldRow& row, std::ostream* os);
void PrintTo(const IndexRow& row, std::ostream* os);

// The table's fields in order and its indexes, read back from the database file.
std::vector<FieldRow> fieldsOf(const dao::Database& db, const std::string& table);
std::vector<IndexRow> indexesOf(const dao::Database& db, const std::string& table);

// An icon resource image of the given size at 4 bits: a checker of colours 1 and 14 (squares of
// 4 pixels), the left column transparent.
std::vector<uint8_t> checkerIcon(int width, int height);
// The image checkerIcon's bytes stand for, drawn here without reading them.
QImage checkerImage(int width, int height);

}  // namespace reclib_test
