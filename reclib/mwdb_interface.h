#pragma once
// The connections to a user's spot database file (.dbm):
// - CMWDBInterface, the connection the record controls open the user's database through: creates
//   a new file with the full schema, opens, closes, compacts, runs transactions and hands out the
//   table and query objects bound to the file. A file it opens is held for this process
//   (CExclusiveCtrl): another process's connection is refused with kFileInUse until it closes.
// - CMwConvert, the partner connection of an export or import: the same tables and the nine
//   stored queries, no user queries, and the file opened for this connection alone (the database
//   layer's exclusive open) instead of the process lock.
// Both share CMwDatabaseConnection's members and steps. Results are result_codes.h's; nothing is
// thrown out of them. A connection is used by one thread at a time.
//
// The nine tables of a new file, in the order they are created, bound, opened and closed: spot,
// icon, attrib, object, link, keyword, form, item, control; then the nine stored queries:
// spot_list, spot_search, spot_view, spot_convert, object_list, object_search, object_view,
// object_convert, link_record.
#include "reclib/attrib_table.h"
#include "reclib/card_form_table.h"
#include "reclib/card_item_table.h"
#include "reclib/control_table.h"
#include "reclib/exclusive_ctrl.h"
#include "reclib/icon_table.h"
#include "reclib/keyword_table.h"
#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/object_query.h"
#include "reclib/object_table.h"
#include "reclib/result_codes.h"
#include "reclib/spot_query.h"
#include "reclib/spot_table.h"
#include "reclib/user_query.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dao {
class Database;
}

namespace reclib {

// The flags the user's connection keeps about its open database. The first is 1 for a database
// marked read-only: one opened for reading (OpenDBForReading); an ordinary open clears both. The
// second is kept for the library and read by nobody here.
class RECLIB_EXPORT ROREDEruzoruro {
public:
    Result RerIDEvoravIvaz(int& first, int& second) const;

    // Tests: the read-only mark every later open of any connection of the process takes, as if
    // the file carried it (0 to stop).
    static void SetReadOnlyMarkForTest(int mark);

protected:
    // What an open leaves: the mark of the test hook, else none.
    void ResetDatabaseFlags();
    void ClearDatabaseFlags() { first_ = second_ = 0; }
    // What an open for reading leaves: the read-only mark.
    void MarkReadOnly() { first_ = 1; }

private:
    int first_ = 0;
    int second_ = 0;
};

// The locale a new database file is created with: Japanese collating order, code page 932.
inline constexpr const char* kDatabaseLocale = ";LANGID=0x0411;CP=932;COUNTRY=0";

class RECLIB_EXPORT CMwDatabaseConnection {
public:
    CMwDatabaseConnection(const CMwDatabaseConnection&) = delete;
    CMwDatabaseConnection& operator=(const CMwDatabaseConnection&) = delete;

    // The open database (null while nothing is open); it stays the connection's. Its handle() is
    // the opaque id that crosses automation calls as a 32-bit integer.
    Result GetDaoDatabase(dao::Database*& database);
    // The full path of the open file (empty while nothing is open).
    Result GetDBFileName(std::string& path);

    CSpotTable& GetSpotTable() { return spot_; }
    CAttribTable& GetAttribTable() { return spot_.GetAttribTable(); }
    CIconTable& GetIconTable() { return spot_.GetAttribTable().GetIconTable(); }
    CObjectTable& GetObjectTable() { return object_; }
    CLinkTable& GetLinkTable() { return link_; }
    CKeywordTable& GetKeywordTable() { return keyword_; }
    CCardFormTable& GetCardFormTable() { return form_; }
    CCardItemTable& GetCardItemTable() { return item_; }
    CControlTable& GetControlTable() { return control_; }
    CSpotListQuery& GetSpotListQuery() { return spotList_; }
    CSpotSearchQuery& GetSpotSearchQuery() { return spotSearch_; }
    CSpotViewQuery& GetSpotViewQuery() { return spotView_; }
    CSpotConvertQuery& GetSpotConvertQuery() { return spotConvert_; }
    CObjectListQuery& GetObjectListQuery() { return objectList_; }
    CObjectSearchQuery& GetObjectSearchQuery() { return objectSearch_; }
    CObjectViewQuery& GetObjectViewQuery() { return objectView_; }
    CObjectConvertQuery& GetObjectConvertQuery() { return objectConvert_; }
    CLinkRecordQuery& GetLinkRecordQuery() { return linkRecord_; }

protected:
    CMwDatabaseConnection();
    virtual ~CMwDatabaseConnection();

    // Creates the file with the locale; kDatabaseNotCreated (nothing made) when it cannot be.
    Result CreateDBFile(const std::string& path);
    // Binds every table to the database, in schema order, and releases them.
    Result CreateTableClass(dao::Database* database);
    Result DeleteTableClass();
    // Gives this database linked tables of every table's name that read the other file's.
    Result CreateAttachDBTable(const std::string& otherPath);
    // Binds the query objects (the nine stored queries, and a subclass's own) and releases them.
    virtual Result CreateQueryClass(dao::Database* database);
    virtual Result DeleteQueryClass();
    // Opens the tables in schema order (the control table only when the file has one);
    // kDataAccessError when any table but the control table is missing.
    Result OpenTable();
    Result CloseTable();
    // Creates the nine tables with their default rows, the card forms and items included.
    Result CreateDBDefTable();
    Result OpenQuery();
    Result CloseQuery();
    // Creates the nine stored queries with their first texts.
    Result CreateDBDefQuery();

    // Every creation step on a new file: bound, created and left open; kDatabaseNotCreated, with
    // the partial file removed, when any step fails.
    Result CreateNewFile(const std::string& path);
    // Binds and opens the tables and queries of the database just opened; kDataAccessError when
    // the file lacks the tables.
    Result BindOpened();
    // Closes the tables and queries and the database, and frees the database object; true when
    // it closed cleanly.
    bool CloseOpened();
    // The path as the connection records it: absolute, without "." and ".." parts.
    static std::string FullPath(const std::string& path);

    std::unique_ptr<dao::Database> database_;
    std::string path_;

private:
    // The nine stored queries and the eight tables every database has (the control table is apart:
    // older files lack it), each in the order they are opened.
    std::array<CMwQuery*, 9> Queries();
    std::array<CMwTable*, 8> Tables();

    CSpotTable spot_;
    CObjectTable object_;
    CLinkTable link_;
    CKeywordTable keyword_;
    CCardFormTable form_;
    CCardItemTable item_;
    CControlTable control_;
    CSpotListQuery spotList_;
    CSpotSearchQuery spotSearch_;
    CSpotViewQuery spotView_;
    CSpotConvertQuery spotConvert_;
    CObjectListQuery objectList_;
    CObjectSearchQuery objectSearch_;
    CObjectViewQuery objectView_;
    CObjectConvertQuery objectConvert_;
    CLinkRecordQuery linkRecord_;
};

class RECLIB_EXPORT CMWDBInterface : public CMwDatabaseConnection, public ROREDEruzoruro {
public:
    CMWDBInterface();
    // Closes an open database (stamping the control table and giving up the file).
    ~CMWDBInterface() override;

    // Creates a new file with the full schema and leaves the connection open on it, the file held
    // for this process. kDatabaseNotCreated when the file exists (left untouched) or any step
    // fails (the partial file removed).
    Result CreateDB(const std::string& path);
    // Opens an existing file after closing what was open. kFileNotOpenable for a missing file or
    // one the database layer cannot open as a spot database, kReadOnlyFile for a file (or folder)
    // that cannot be written, kFileInUse while another process, or a partner connection, holds it.
    // A non-zero emptySearch empties the spot and object search results.
    Result OpenDB(const std::string& path, int emptySearch);
    // Opens an existing file for reading only, for a file (or folder) OpenDB finds cannot be
    // written: the read-only mark is set (RerIDEvoravIvaz), nothing is written to the file, and the
    // lists' query texts change for this connection alone. kFileNotOpenable and kFileInUse as for
    // OpenDB.
    Result OpenDBForReading(const std::string& path, int emptySearch);
    // Hears of the work a file's first open does once (the indexes of contained-text searches,
    // about a second per 10^6 spots): the steps done and the steps in all, from the first report
    // to done == total. False stops it: the file opens all the same, its contained-text searches
    // read every spot, and the next open starts the work again. Kept for every later open.
    void SetIndexBuildProgress(std::function<bool(int64_t done, int64_t total)> progress) {
        indexBuildProgress_ = std::move(progress);
    }
    // Stamps the control table (when the file has one), closes and gives up the file;
    // kDataAccessError when the close met an error (the file is given up all the same).
    Result CloseDB();
    // Checks and compacts the file at the path into a new file beside it, which then replaces it
    // in one step. The database open before (whichever) is closed around it and open afterwards.
    // kFileInUse while another process or connection has the file open, kDataAccessError for any
    // other failure (a damaged file among them), the file then left as it was. kReadOnlyFile for
    // the database opened for reading, which stays open and untouched.
    Result CompactDB(const std::string& path);
    // The database's nestable transaction; kDataAccessError without an open database or when the
    // database refuses.
    Result BeginTrans();
    Result CommitTrans();
    Result Rollback();
    // The connection's undo record (each change committed as it is made, the way back kept beside
    // the connection): started afresh, taken back (kDataAccessError when none is kept or the
    // database refuses), or ended without taking back.
    Result StartUndoRecord();
    Result UndoRecorded();
    Result EndUndoRecord();

    CUserSpotQuery& GetUserSpotQuery() { return userSpot_; }
    CUserObjectQuery& GetUserObjectQuery() { return userObject_; }
    // The general query object: bound to the open database with no query of its own, for the
    // callers that open a stored query by name (a saved search) or make a temporary one.
    CMwQuery& GetMwQuery() { return query_; }

protected:
    Result CreateQueryClass(dao::Database* database) override;
    Result DeleteQueryClass() override;

private:
    template <class Step>
    Result Transact(Step step);
    // OpenDB and OpenDBForReading: a file for reading is neither checked for writing nor cleaned of
    // a killed copy's temporary, and gets the read-only mark instead of the contained-text indexes.
    Result OpenFile(const std::string& path, int emptySearch, bool forReading);

    CUserSpotQuery userSpot_;
    CUserObjectQuery userObject_;
    CMwQuery query_;
    CExclusiveCtrl exclusive_;
    std::function<bool(int64_t, int64_t)> indexBuildProgress_;
};

class RECLIB_EXPORT CMwConvert : public CMwDatabaseConnection {
public:
    CMwConvert();
    ~CMwConvert() override;

    // As CMWDBInterface::CreateDB, without the process lock and the icon picture cache.
    Result CreateDB(const std::string& path);
    // Opens the file for this connection alone: kFileNotOpenable, kReadOnlyFile, and kFileInUse
    // while anyone else has it open. No search result is emptied.
    Result OpenDB(const std::string& path);
    // Opens the file for reading only, beside whoever else reads it: kFileNotOpenable for a missing
    // file or one the database layer cannot open as a spot database, kFileInUse while another
    // process holds it alone. Nothing is ever written to it, the stored queries included: the two
    // conversion queries become temporary definitions that SetList fills.
    Result OpenDBReadOnly(const std::string& path);
    bool IsReadOnly() const { return readOnly_; }
    // Closes without stamping the control table.
    Result CloseDB();

private:
    bool readOnly_ = false;
};

}  // namespace reclib
