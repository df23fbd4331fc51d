#pragma once
// DbConnection and DbRecordset: the read-only access the address and facility directories share
// to their spot databases. Nothing here raises: every failure of the database layer turns into
// the neutral answer (false, null, empty text, 0), because the directories answer their hosts
// with those neutral values rather than errors.
//
// A connection is used by one thread at a time; a plug-in that shares one between its objects
// guards it and every recordset read through it with one lock.
#include "platform/dao/value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dao {
class Database;
class Recordset;
}  // namespace dao

namespace spotdirs {

// The database user and password the directories and the installer present when they open a
// spot database; kept in the machine store (HKEY_LOCAL_MACHINE
// "SOFTWARE\Quarrow Corporation\DirectoryServices", values "DatabaseUser" and "DatabasePassword")
// so that no build carries them, with the historical values as defaults.
struct DatabaseCredentials {
    std::string user;
    std::string password;
};
DatabaseCredentials directoryDatabaseCredentials();

class DbRecordset {
public:
    explicit DbRecordset(std::unique_ptr<dao::Recordset> recordset);
    ~DbRecordset();
    DbRecordset(const DbRecordset&) = delete;
    DbRecordset& operator=(const DbRecordset&) = delete;

    bool IsEOF() const;
    bool MoveNext();
    // Column names match exactly, letter case included.
    bool HasField(std::string_view name);
    // The column's text; empty for an unknown column, NULL, a value of another type or an error.
    std::string GetText(std::string_view name);
    // The column's whole number when it fits in 32 bits; 0 for an unknown column, NULL, a real
    // number, text or an error.
    int32_t GetLong(std::string_view name);
    // The column's bytes; empty for an unknown column, NULL, a value of another type or an error.
    std::vector<uint8_t> GetBytes(std::string_view name);
    // The same for the column at that position (0 first): results whose column has no fixed name.
    int32_t GetLongAt(int index);

private:
    int indexOf(std::string_view name);
    int32_t longAt(int index);

    std::unique_ptr<dao::Recordset> recordset_;
    bool namesRead_ = false;
    std::vector<std::string> names_;  // the result's columns in their order
};

// An index a directory's searches need beyond the ones its files carry: an ordinary index over
// the columns, or, for a search of a column's contents (Like "%x%"), a trigram index on each.
struct SearchIndex {
    std::string table;
    std::vector<std::string> columns;
    bool containedText = false;
};
// Adds the indexes missing from the file when it can be written (through a connection of its own,
// closed again), and brings its trigram indexes in step with the writes since, so that read-only
// connections can read them; a file that cannot be written, or is busy, is searched without them.
void addSearchIndexes(const std::filesystem::path& path, const std::vector<SearchIndex>& indexes);

class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Opens the file for reading in the ADO dialect. The password is presented and, on these
    // files, ignored. False for a missing, damaged or non-database file.
    bool Open(const std::filesystem::path& path, const std::string& password);
    bool Close();
    bool isOpen() const;

    // Runs a query whose "?" marks take the values in order; null when closed or on any SQL error.
    std::unique_ptr<DbRecordset> Execute(const std::string& sql, const std::vector<dao::Value>& parameters = {});

private:
    std::unique_ptr<dao::Database> database_;
};

}  // namespace spotdirs
