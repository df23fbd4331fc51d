/*
 * Reads and changes spot databases and turns engine errors into return values. Methods that read
 * or change a file by its path open it for that call alone, so two calls are two opens and share
 * no transaction. Apart from IsFileFree(), they open through OpenDatabase(), which tells the user
 * why it failed. OpenRecordset() accepts a null database, so a method can open both and test just
 * the recordset. A database is declared before its recordsets, so they are released first. Copying
 * or deleting a genre is one transaction.
 */
#include "installers/contentsetup/spot_data_store.h"

#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_install.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/spot_data_statements.h"
#include "platform/dao/database.h"
#include "platform/dao/errors.h"
#include "platform/dao/recordset.h"
#include "platform/ipc/runtime_folder.h"
#include "spotdirs/common/db_access.h"

#include <unistd.h>

#include <cerrno>

namespace contentsetup {

namespace {

// Fail on error and consistent updates.
constexpr int32_t kExecuteOptions = dao::kFailOnError | dao::kConsistent;
// The engine's old file format and decryption: neither means anything to an SQLite file.
constexpr int32_t kCompactOptions = 36;

std::string password() { return spotdirs::directoryDatabaseCredentials().password; }
std::string connectText() { return ";pwd=" + password(); }

// L1 first, then L2, as the "?" marks of the genre statements expect them.
std::vector<dao::Value> codes(const GenreCodes& g) { return {dao::Value::text(g.l1), dao::Value::text(g.l2)}; }

// Opens read-only or writable without a message (the callers that stay quiet about a file).
DatabasePtr openQuietly(const std::string& path, bool readOnly) {
    try {
        return dao::Database::open(path, true, readOnly, connectText());
    } catch (const dao::Error&) {
        return nullptr;
    }
}

}  // namespace

// Returns null after exactly one message. The causes are tested from the plainest on, so "in use"
// is what remains when the file exists and its permissions allow the access asked for.
DatabasePtr SpotDataStore::OpenDatabase(const std::string& path, bool readOnly) {
    DatabasePtr db = openQuietly(path, readOnly);
    if (db) return db;
    // A file that is not there (a disc taken out) is said to be missing, and one this user may not
    // read (nor, to change it, write) is named with why: neither is in use. An installed file the
    // user cannot read would otherwise leave its genres listed as not installed with no reason.
    if (!FileExists(path))
        ShowMessage(FormatMessage(kFileNotFoundMessage, path));
    else if (::access(path.c_str(), readOnly ? R_OK : R_OK | W_OK) != 0)
        ShowMessage(ipc::fileErrorMessage(kFileNotReadMessage, path, errno));
    else
        ShowMessage(FormatMessage(kFileInUseMessage, path));
    return db;
}

// Opens the file for writing and lets it go at once. A missing file or one that may not be written
// also gives false, and no message is shown.
bool SpotDataStore::IsFileFree(const std::string& path) { return openQuietly(path, false) != nullptr; }

RecordsetPtr SpotDataStore::OpenRecordset(dao::Database* db, const std::string& sql,
                                          const std::vector<dao::Value>& parameters) {
    // Null or closed databases give null, which lets callers pass the result of a failed
    // OpenDatabase() straight on.
    if (!db || !db->isOpen()) return nullptr;
    try {
        return db->openRecordset(sql, dao::kOpenDynaset, 0, parameters);
    } catch (const dao::Error&) {
        return nullptr;
    }
}

// Runs one statement in a transaction of its own, so a series of calls is not undone as a whole
// when a later one fails. A failed open has been told to the user; a failed statement is reported
// only by the result.
bool SpotDataStore::ExecuteSql(const std::string& path, const std::string& sql, const std::vector<dao::Value>& parameters) {
    DatabasePtr db = OpenDatabase(path, false);
    if (!db) return false;
    try {
        db->beginTrans();
        db->execute(sql, kExecuteOptions, parameters);
        db->commitTrans();
        return true;
    } catch (const dao::Error&) {
        try {
            // beginTrans() itself may be what failed, so there may be nothing to roll back. An
            // error from the rollback is dropped, as the result is false either way.
            if (db->transactionLevel() > 0) db->rollback();
        } catch (const dao::Error&) {
        }
        return false;
    }
}

bool SpotDataStore::CreateDatabase(const std::string& path) {
    try {
        // Sets the same password that connectText() gives, so the new file can be opened by the
        // other methods.
        DatabasePtr db = dao::Database::create(path, ";pwd=" + password() + dao::kJapaneseLocale);
        db->close();
        return true;
    } catch (const dao::Error&) {
        // The file and why (a folder this user may not write is no full disk), as every failed write
        // of an install is told.
        ShowMessage(InstallFailedText(path));
        return false;
    }
}

bool SpotDataStore::CompactDatabase(const std::string& source, const std::string& destination) {
    try {
        // The password goes in bare here, without the ";pwd=" that the connect text carries. The
        // compacted copy is left at the destination path; putting it in the source's place is up
        // to the caller.
        dao::compactDatabase(source, destination, dao::kJapaneseLocale, kCompactOptions, password());
        return true;
    } catch (const dao::Error&) {
        ShowMessage(kCompactFailedMessage);
        return false;
    }
}

// Gives "" when the recordset is not open or the field cannot be read, so the caller cannot tell
// those cases from an empty value.
std::string SpotDataStore::GetFieldText(dao::Recordset* rs, const std::string& field) {
    if (!rs || !rs->isOpen()) return {};
    try {
        const int i = rs->fieldIndex(field);
        return rs->rawValue(i).asText();
    } catch (const dao::Error&) {
        return {};
    }
}

bool SpotDataStore::ReadFirstFieldText(const std::string& path, const std::string& sql,
                                       const std::vector<dao::Value>& parameters, const std::string& field,
                                       std::string& text) {
    text.clear();
    DatabasePtr db = OpenDatabase(path, true);
    RecordsetPtr rs = OpenRecordset(db.get(), sql, parameters);
    if (!rs) return false;
    try {
        // Finding no row is still a success: the result is true with an empty text. Only a failure
        // to open or read gives false, and LookupGenreCodes() relies on that difference.
        if (!rs->eof()) text = rs->rawValue(rs->fieldIndex(field)).asText();
        return true;
    } catch (const dao::Error&) {
        return false;
    }
}

bool SpotDataStore::IsNameFree(const std::string& path, const std::string& name) {
    DatabasePtr db = OpenDatabase(path, true);
    RecordsetPtr rs = OpenRecordset(db.get(), sql::kCategoryByName, {dao::Value::text(name)});
    // A file that cannot be read answers false, the same as a name already taken, so true means
    // that the lookup really ran and found nothing.
    if (!rs) return false;
    try {
        return rs->eof();
    } catch (const dao::Error&) {
        return false;
    }
}

int64_t SpotDataStore::CountRecords(const std::string& path, const std::string& sql,
                                    const std::vector<dao::Value>& parameters) {
    DatabasePtr db = OpenDatabase(path, true);
    RecordsetPtr rs = OpenRecordset(db.get(), sql, parameters);
    if (!rs) return -1;
    try {
        if (rs->eof()) return 0;
        // A DAO dynaset counts the records visited so far, so the count is complete only after
        // going to the last one. An empty set has no last record and is answered before this; -1
        // stands for a failure.
        rs->moveLast();
        return rs->recordCount();
    } catch (const dao::Error&) {
        return -1;
    }
}

int64_t SpotDataStore::EstimateGenreSize(const std::string& path, const GenreCodes& genre) {
    const int64_t points = CountRecords(path, sql::kGenrePoints, codes(genre));
    const int64_t categories = CountRecords(path, sql::kGenreCategories, codes(genre));
    return static_cast<int64_t>(double(kBytesPerPoint) * double(points) + double(kBytesPerCategory) * double(categories));
}

bool SpotDataStore::IsProductData(const std::string& path, const std::string& dataName) {
    DatabasePtr db = OpenDatabase(path, true);
    RecordsetPtr rs = OpenRecordset(db.get(), sql::kProperty);
    if (!rs) return false;
    try {
        // Only the first Property row is looked at, and both names must match exactly.
        return !rs->eof() && GetFieldText(rs.get(), "ProductName") == "Torvek" &&
               GetFieldText(rs.get(), "DataName") == dataName;
    } catch (const dao::Error&) {
        return false;
    }
}

// Falls back to kStandardLevel for an empty Property table, a version that does not begin with '5'
// or a missing Level column. An unreadable table or an unusable Level gives 0. With version "5.1",
// a Level of 3 gives 3 and a Level of 7 gives 0; with version "4.0" the column is not read.
int SpotDataStore::GetDataLevel(const std::string& path) {
    DatabasePtr db = OpenDatabase(path, true);
    RecordsetPtr rs = OpenRecordset(db.get(), sql::kProperty);
    if (!rs) return 0;
    try {
        if (rs->eof()) return kStandardLevel;
        const std::string version = GetFieldText(rs.get(), "ProductVersion");
        if (version.empty() || version[0] != '5') return kStandardLevel;
        int index = -1;
        // This try stands apart so that a missing column is settled on its own, before a value is
        // read.
        try {
            index = rs->fieldIndex("Level");
        } catch (const dao::Error&) {
            return kStandardLevel;  // a version-5 file without the column
        }
        const dao::Value v = rs->rawValue(index);
        if (v.isNull() || v.kind() == dao::Value::Kind::Blob) return 0;
        const int64_t level = v.asInteger();
        return level >= 1 && level <= 5 ? static_cast<int>(level) : 0;
    } catch (const dao::Error&) {
        return kStandardLevel;
    }
}

std::string SpotDataStore::GetGenreCode(dao::Database& db, const GenreCodes& genre) {
    RecordsetPtr rs = OpenRecordset(&db, sql::kGenreCode, codes(genre));
    if (!rs) return {};
    try {
        if (rs->eof()) return {};
        // Keeps the first six characters and sets the last two to zeros: "12345678" becomes
        // "12345600". The code comes from the first point found; a genre without points gives "".
        return GetFieldText(rs.get(), "TK99GenreCode").substr(0, 6) + "00";
    } catch (const dao::Error&) {
        return {};
    }
}

bool SpotDataStore::LookupGenreCodes(const std::string& path, const std::string& name, GenreCodes& genre) {
    const std::vector<dao::Value> p{dao::Value::text(name)};
    // The codes are gathered in a local and handed over only when both were found, so a failed
    // lookup leaves the caller's genre as it was.
    GenreCodes found;
    if (!ReadFirstFieldText(path, sql::kGenreByName, p, "L1", found.l1)) return false;
    if (!ReadFirstFieldText(path, sql::kGenreByName, p, "L2", found.l2)) return false;
    if (found.l1.empty() || found.l2.empty()) return false;  // no genre of that name
    genre = found;
    return true;
}

int SpotDataStore::HasGroupRow(const std::string& path, const std::string& l1) {
    DatabasePtr db = OpenDatabase(path, true);
    if (!db) return kGroupUnknown;
    return HasGroupRow(*db, l1);
}

// Works on a database that is already open, so CopyGenreData() can ask inside its transaction
// without opening the file a second time.
int SpotDataStore::HasGroupRow(dao::Database& db, const std::string& l1) {
    RecordsetPtr rs = OpenRecordset(&db, sql::kGroupRow, {dao::Value::text(l1)});
    if (!rs) return kGroupUnknown;
    try {
        return rs->eof() ? kGroupMissing : kGroupPresent;
    } catch (const dao::Error&) {
        return kGroupUnknown;
    }
}

bool SpotDataStore::DeleteGroupRow(const std::string& path, const std::string& l1) {
    return ExecuteSql(path, sql::kDeleteGroupRow, {dao::Value::text(l1)});
}

bool SpotDataStore::DeleteGenre(const std::string& path, const GenreCodes& genre) {
    DatabasePtr db = OpenDatabase(path, false);
    bool done = false;
    if (db) {
        try {
            // Both deletions share one transaction, so a genre cannot lose its categories and keep
            // its points. The group's row has an L2 of '0' and needs DeleteGroupRow().
            db->beginTrans();
            db->execute(sql::kDeleteGenreCategories, kExecuteOptions, codes(genre));
            db->execute(sql::kDeleteGenrePoints, kExecuteOptions, codes(genre));
            db->commitTrans();
            done = true;
        } catch (const dao::Error&) {
            try {
                if (db->transactionLevel() > 0) db->rollback();
            } catch (const dao::Error&) {
            }
        }
    }
    if (!done) ShowMessage(kDeleteFailedMessage);
    return done;
}

// Each statement is committed by itself in ExecuteSql(), so a failure leaves the tables made so
// far in the file. A failed index is passed over, while a failed table or root row ends the set-up
// with false.
bool SpotDataStore::CreateGuideTables(const std::string& path) {
    for (const char* table : {sql::kCreateGuideCategory, sql::kCreateGuidePoint}) {
        if (!ExecuteSql(path, table)) {
            ShowMessage(kUnusableFileMessage);
            return false;
        }
    }
    for (const char* index : sql::kGuideIndexes) ExecuteSql(path, index);
    if (!ExecuteSql(path, sql::kGuideRootRow)) {
        ShowMessage(kUnusableFileMessage);
        return false;
    }
    return true;
}

bool SpotDataStore::CopyPropertyTable(const std::string& source, const std::string& destination) {
    DatabasePtr from = OpenDatabase(source, true);
    // The destination is opened only if the source was, so a failed source brings one message and
    // not two.
    DatabasePtr to = from ? OpenDatabase(destination, false) : nullptr;
    RecordsetPtr src = OpenRecordset(from.get(), sql::kProperty);
    RecordsetPtr dst = OpenRecordset(to.get(), sql::kProperty);
    if (!src || !dst) return false;
    try {
        to->beginTrans();
        if (CopyRecords(src.get(), dst.get(), nullptr) != kCopyDone) {
            to->rollback();
            return false;
        }
        to->commitTrans();
        return true;
    } catch (const dao::Error&) {
        try {
            if (to->transactionLevel() > 0) to->rollback();
        } catch (const dao::Error&) {
        }
        return false;
    }
}

// Appends the rows from the source's current position to its end. It opens no transaction: after a
// cancel or an error the rows written so far stay until the caller rolls back.
int SpotDataStore::CopyRecords(dao::Recordset* from, dao::Recordset* to, const RowProgress* progress) {
    if (!from || !to || !from->isOpen() || !to->isOpen()) return kCopyNotOpen;
    try {
        // The destination field of each source field, by name, found once.
        std::vector<int> target;
        // Matching by name lets the two tables order their columns differently. Columns that only
        // the destination has are not set.
        for (int i = 0; i < from->fieldCount(); ++i) target.push_back(to->fieldIndex(from->field(i).name));
        while (!from->eof()) {
            to->addNew();
            for (size_t i = 0; i < target.size(); ++i) to->setRawValue(target[i], from->rawValue(static_cast<int>(i)));
            to->update();
            from->moveNext();
            // Asked after the row is stored, so a cancel on the last row still gives
            // kCopyCancelled. Both a null pointer and an empty function mean that nobody is
            // counting.
            if (progress && *progress && (*progress)()) return kCopyCancelled;
        }
        return kCopyDone;
    } catch (const dao::Error&) {
        return kCopyEngineError;
    }
}

int SpotDataStore::CopyTable(const RowProgress* progress, dao::Database& source, dao::Database& destination,
                             const std::string& sql, const std::string& filter,
                             const std::vector<dao::Value>& parameters) {
    // The filter and its values apply to the source alone, giving for example "SELECT * FROM Point
    // WHERE L1=? AND L2=?". The destination is opened unfiltered, since it only takes new rows.
    RecordsetPtr from = OpenRecordset(&source, sql + " " + filter, parameters);
    RecordsetPtr to = OpenRecordset(&destination, sql);
    if (!from || !to) return kCopyNotOpen;
    return CopyRecords(from.get(), to.get(), progress);
}

// Copies categories, points and, if the destination lacks it, the group's row in one transaction.
// Progress is called for each of these rows: 3 categories and 200 points give 203 calls, or 204
// when a single group row is added.
int SpotDataStore::CopyGenreData(const RowProgress* progress, const std::string& source, const std::string& destination,
                                 const GenreCodes& genre) {
    DatabasePtr from = OpenDatabase(source, true);
    DatabasePtr to = from ? OpenDatabase(destination, false) : nullptr;
    if (!from || !to) return kCopyNotOpen;
    try {
        to->beginTrans();
        int result = CopyTable(progress, *from, *to, sql::kAllCategories, sql::kGenreFilter, codes(genre));
        if (result == kCopyDone) result = CopyTable(progress, *from, *to, sql::kAllPoints, sql::kGenreFilter, codes(genre));
        // Genres of one group share its row, so it is copied with the first of them and not
        // doubled by the next.
        if (result == kCopyDone && HasGroupRow(*to, genre.l1) == kGroupMissing)
            result = CopyTable(progress, *from, *to, sql::kAllCategories, sql::kGroupFilter, {dao::Value::text(genre.l1)});
        // A cancel arrives here like a failure, and the rollback takes out all rows of this genre,
        // including tables already copied in full.
        if (result != kCopyDone) {
            to->rollback();
            return result;
        }
        to->commitTrans();
        return kCopyDone;
    } catch (const dao::Error&) {
        try {
            if (to->transactionLevel() > 0) to->rollback();
        } catch (const dao::Error&) {
        }
        return kCopyEngineError;
    }
}

}  // namespace contentsetup
