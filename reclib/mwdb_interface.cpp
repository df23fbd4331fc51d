// Behaviour the callers leave open, decided here:
// - CreateDB checks every step: a file that cannot be made complete is removed and the result is
//   kDatabaseNotCreated. A new file is left open, held for the process and named by
//   GetDBFileName, and carries the default card forms and items.
// - Files are told apart by identity (device and inode), not by the bytes of their path; a file
//   opened twice in one process stays held until its last connection closes, and the destructor
//   closes like CloseDB.
// - The read-only attribute is a file or folder without write permission, or on a read-only
//   mount (dao::writable), judged the same for root.
// - A file the database layer holds for a partner connection gives kFileInUse, as another
//   process's file does; a file that opens but lacks the spot database's tables gives
//   kFileNotOpenable.
// - CompactDB compacts into a folder of its own beside the file (mkdtemp: no name another process
//   can guess or take) and replaces the file in one step through a Replace stream; any failure
//   gives kDataAccessError with the file as it was, and nothing is thrown. It compacts only a file
//   nobody else has open and reopens the database that was open before, not the compacted path.
// - A writable open keeps trigram indexes on the spot names and keywords, which the searches for
//   a contained name or keyword read instead of every spot. The first open of a file makes them
//   (some seconds for a million spots); one that cannot (the file busy elsewhere) leaves the
//   searches reading every spot, with the same result.
#include "reclib/mwdb_interface.h"

#include "reclib/reclib_app.h"

#include "platform/dao/database.h"
#include "platform/dao/errors.h"
#include "platform/framework/byte_stream.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace reclib {

namespace fs = std::filesystem;

// --- the shared members and steps ---------------------------------------------------------------

CMwDatabaseConnection::CMwDatabaseConnection() {
    spot_.SetLinkTable(&link_);
    spot_.SetLinkRecordQuery(&linkRecord_);
    object_.SetLinkTable(&link_);
    object_.SetLinkRecordQuery(&linkRecord_);
    for (CSpotQuery* q : {static_cast<CSpotQuery*>(&spotList_), static_cast<CSpotQuery*>(&spotSearch_),
                          static_cast<CSpotQuery*>(&spotView_), static_cast<CSpotQuery*>(&spotConvert_)}) {
        q->SetAttribTable(&spot_.GetAttribTable());
        q->SetLinkRecordQuery(&linkRecord_);
    }
    for (CObjectQuery* q : {static_cast<CObjectQuery*>(&objectList_), static_cast<CObjectQuery*>(&objectSearch_),
                            static_cast<CObjectQuery*>(&objectView_), static_cast<CObjectQuery*>(&objectConvert_)})
        q->SetLinkRecordQuery(&linkRecord_);
}

CMwDatabaseConnection::~CMwDatabaseConnection() = default;

Result CMwDatabaseConnection::GetDaoDatabase(dao::Database*& database) {
    database = database_.get();
    return kOk;
}

Result CMwDatabaseConnection::GetDBFileName(std::string& path) {
    path = path_;
    return kOk;
}

std::string CMwDatabaseConnection::FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

Result CMwDatabaseConnection::CreateDBFile(const std::string& path) {
    return guarded(
        [&] {
            database_ = dao::Database::create(path, kDatabaseLocale, 0, framework::kOwnerOnlyFileMode);
            return kOk;
        },
        kDatabaseNotCreated);
}

Result CMwDatabaseConnection::CreateTableClass(dao::Database* database) {
    Result r = kOk;
    r |= spot_.Create(database);
    r |= GetIconTable().Create(database);
    r |= GetAttribTable().Create(database);
    r |= object_.Create(database);
    r |= link_.Create(database);
    r |= keyword_.Create(database);
    r |= form_.Create(database);
    r |= item_.Create(database);
    r |= control_.Create(database);
    return r == kOk ? kOk : kDataAccessError;
}

Result CMwDatabaseConnection::DeleteTableClass() {
    spot_.Delete();
    GetIconTable().Delete();
    GetAttribTable().Delete();
    object_.Delete();
    link_.Delete();
    keyword_.Delete();
    form_.Delete();
    item_.Delete();
    control_.Delete();
    return kOk;
}

Result CMwDatabaseConnection::CreateAttachDBTable(const std::string& otherPath) {
    Result r = kOk;
    for (CMwTable* t : std::initializer_list<CMwTable*>{&spot_, &GetIconTable(), &GetAttribTable(), &object_, &link_,
                                                        &keyword_, &form_, &item_, &control_})
        r |= t->CreateAttachTable(otherPath);
    return r == kOk ? kOk : kDataAccessError;
}

std::array<CMwQuery*, 9> CMwDatabaseConnection::Queries() {
    return {&spotList_, &spotSearch_, &spotView_, &spotConvert_, &objectList_,
            &objectSearch_, &objectView_, &objectConvert_, &linkRecord_};
}

std::array<CMwTable*, 8> CMwDatabaseConnection::Tables() {
    return {&spot_, &GetIconTable(), &GetAttribTable(), &object_, &link_, &keyword_, &form_, &item_};
}

Result CMwDatabaseConnection::CreateQueryClass(dao::Database* database) {
    Result r = kOk;
    for (CMwQuery* q : Queries())
        r |= q->Create(database);
    return r == kOk ? kOk : kDataAccessError;
}

Result CMwDatabaseConnection::DeleteQueryClass() {
    for (CMwQuery* q : Queries())
        q->Delete();
    return kOk;
}

Result CMwDatabaseConnection::OpenTable() {
    Result r = kOk;
    for (CMwTable* t : Tables())
        r |= t->OpenTable();
    if (control_.IsTable()) control_.OpenTable();
    return r == kOk ? kOk : kDataAccessError;
}

Result CMwDatabaseConnection::CloseTable() {
    for (CMwTable* t : Tables()) t->CloseTable();
    control_.CloseTable();
    return kOk;
}

Result CMwDatabaseConnection::CreateDBDefTable() {
    Result r = kOk;
    r |= spot_.CreateTable();
    r |= GetIconTable().CreateTable();
    r |= GetAttribTable().CreateTable();
    r |= object_.CreateTable();
    r |= link_.CreateTable();
    r |= keyword_.CreateTable();
    r |= form_.CreateTable();
    r |= form_.CreateDefaultForm();
    r |= item_.CreateTable();
    r |= item_.CreateDefaultItem();
    r |= control_.CreateTable();
    return r == kOk ? kOk : kDataAccessError;
}

Result CMwDatabaseConnection::OpenQuery() {
    Result r = kOk;
    for (CMwQuery* q : Queries())
        r |= q->OpenQuery();
    return r == kOk ? kOk : kDataAccessError;
}

Result CMwDatabaseConnection::CloseQuery() {
    for (CMwQuery* q : Queries())
        q->CloseQuery();
    return kOk;
}

Result CMwDatabaseConnection::CreateDBDefQuery() {
    Result r = kOk;
    r |= spotList_.CreateQuery();
    r |= spotSearch_.CreateQuery();
    r |= spotView_.CreateQuery();
    r |= spotConvert_.CreateQuery();
    r |= objectList_.CreateQuery();
    r |= objectSearch_.CreateQuery();
    r |= objectView_.CreateQuery();
    r |= objectConvert_.CreateQuery();
    r |= linkRecord_.CreateQuery();
    return r == kOk ? kOk : kDataAccessError;
}

Result CMwDatabaseConnection::CreateNewFile(const std::string& path) {
    std::error_code ec;
    if (path.empty() || fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        return kDatabaseNotCreated;
    if (CreateDBFile(path) != kOk) return kDatabaseNotCreated;
    Result r = CreateTableClass(database_.get());
    if (r == kOk) r = CreateQueryClass(database_.get());
    if (r == kOk) r = CreateDBDefTable();
    if (r == kOk) r = CreateDBDefQuery();
    if (r != kOk) {
        CloseOpened();
        // write-check remove: the database this call created, when its tables could not be made (answered)
        fs::remove(path, ec);
        return kDatabaseNotCreated;
    }
    path_ = FullPath(path);
    return kOk;
}

Result CMwDatabaseConnection::BindOpened() {
    Result r = CreateTableClass(database_.get());
    if (r == kOk) r = CreateQueryClass(database_.get());
    if (r == kOk) r = OpenTable();
    if (r == kOk) r = OpenQuery();
    return r;
}

bool CMwDatabaseConnection::CloseOpened() {
    bool clean = true;
    if (database_) {
        CloseTable();
        CloseQuery();
        DeleteTableClass();
        DeleteQueryClass();
        clean = guarded([&] {
                    if (database_->isOpen()) database_->close();
                    return kOk;
                }) == kOk;
    }
    database_.reset();
    path_.clear();
    return clean;
}

// --- the database flags ---------------------------------------------------------------------------

namespace {
std::atomic<int> gReadOnlyMarkForTest{0};
}  // namespace

Result ROREDEruzoruro::RerIDEvoravIvaz(int& first, int& second) const {
    first = first_;
    second = second_;
    return kOk;
}

void ROREDEruzoruro::SetReadOnlyMarkForTest(int mark) { gReadOnlyMarkForTest = mark; }

void ROREDEruzoruro::ResetDatabaseFlags() {
    first_ = gReadOnlyMarkForTest.load() == 1 ? 1 : 0;
    second_ = 0;
}

// --- the user's connection ----------------------------------------------------------------------

namespace {

// The spot columns whose contents the searches look for (Like "*x*" on a name or a keyword). The
// builds of a file's first open report as one run: column i's rows follow those of the columns
// before it (one table, so each has the same rows).
void keepContainedTextIndexes(dao::Database& db, const std::function<bool(int64_t, int64_t)>& progress) {
    constexpr const char* kColumns[] = {"name", "keyword"};
    constexpr int64_t kCount = std::size(kColumns);
    bool stopped = false;
    for (int64_t i = 0; i < kCount && !stopped; ++i) {
        dao::BuildProgress step;
        if (progress)
            step = [&](int64_t done, int64_t total) {
                stopped = !progress(i * total + done, kCount * total);
                return !stopped;
            };
        try {
            db.ensureSubstringIndex("spot", kColumns[i], step);
        } catch (const dao::Error&) {
            // Busy or refused: the searches read every spot.
        }
    }
}

}  // namespace

CMWDBInterface::CMWDBInterface() {
    // The user queries read records as the others do, should anything ask them to.
    userSpot_.SetAttribTable(&GetAttribTable());
    userSpot_.SetLinkRecordQuery(&GetLinkRecordQuery());
    userObject_.SetLinkRecordQuery(&GetLinkRecordQuery());
}

CMWDBInterface::~CMWDBInterface() { CloseDB(); }

Result CMWDBInterface::CreateQueryClass(dao::Database* database) {
    Result r = CMwDatabaseConnection::CreateQueryClass(database);
    r |= userSpot_.Create(database);
    r |= userObject_.Create(database);
    r |= query_.Create(database);
    return r == kOk ? kOk : kDataAccessError;
}

Result CMWDBInterface::DeleteQueryClass() {
    CMwDatabaseConnection::DeleteQueryClass();
    userSpot_.Delete();
    userObject_.Delete();
    query_.Delete();
    return kOk;
}

Result CMWDBInterface::CreateDB(const std::string& path) {
    return guarded(
        [&] {
            CloseDB();
            ClearDatabaseFlags();
            const Result r = CreateNewFile(path);
            if (r != kOk) return r;
            if (!exclusive_.Register(path)) {
                // Nobody can have opened a file this new through a connection; should the lock
                // still be taken, the file is not left half-owned.
                std::string made = path_;
                CloseOpened();
                std::error_code ec;
                // write-check remove: the database this call created, when its lock could not be taken (answered)
                fs::remove(made, ec);
                return kDatabaseNotCreated;
            }
            theApp().ClearIconPictures();
            return kOk;
        },
        kDatabaseNotCreated);
}

Result CMWDBInterface::OpenDB(const std::string& path, int emptySearch) {
    return OpenFile(path, emptySearch, false);
}

Result CMWDBInterface::OpenDBForReading(const std::string& path, int emptySearch) {
    return OpenFile(path, emptySearch, true);
}

Result CMWDBInterface::OpenFile(const std::string& path, int emptySearch, bool forReading) {
    return guarded(
        [&] {
            CloseDB();
            std::error_code ec;
            if (path.empty() || !fs::is_regular_file(path, ec)) return kFileNotOpenable;
            const fs::path file(path);
            if (!forReading) {
                const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
                if (!dao::writable(file) || !dao::writable(folder)) return kReadOnlyFile;
                // A compaction or a copy killed mid-way left its temporary file beside the database.
                framework::FileStream::removeStaleTemporaries(file);
            }
            if (!exclusive_.Register(file)) return kFileInUse;
            Result r = kOk;
            try {
                database_ = dao::Database::open(file, false, forReading);
            } catch (const dao::Error& e) {
                r = e.number() == dao::kInUse ? kFileInUse : kFileNotOpenable;
            } catch (...) {
                r = kFileNotOpenable;
            }
            if (r == kOk && BindOpened() != kOk) r = kFileNotOpenable;
            if (r != kOk) {
                CloseOpened();
                exclusive_.Unregister(file);
                return r;
            }
            path_ = FullPath(path);
            if (forReading) {
                MarkReadOnly();
            } else {
                ResetDatabaseFlags();
                keepContainedTextIndexes(*database_, indexBuildProgress_);
            }
            if (emptySearch) {
                GetSpotSearchQuery().EmptyList();
                GetObjectSearchQuery().EmptyList();
            }
            theApp().ClearIconPictures();
            return kOk;
        },
        kFileNotOpenable);
}

Result CMWDBInterface::CloseDB() {
    ClearDatabaseFlags();
    return guarded([&] {
        if (!database_) {
            exclusive_.Unregister();
            return kOk;
        }
        Result r = kOk;
        if (database_->isOpen() && database_->updatable() && GetControlTable().IsTable() &&
            GetControlTable().UpdateDate() != kOk)
            r = kDataAccessError;
        if (!CloseOpened()) r = kDataAccessError;
        exclusive_.Unregister();
        return r;
    });
}

template <class Step>
Result CMWDBInterface::Transact(Step step) {
    return guarded([&] {
        if (!database_ || !database_->isOpen()) return kDataAccessError;
        step(*database_);
        return kOk;
    });
}

Result CMWDBInterface::BeginTrans() {
    return Transact([](dao::Database& db) { db.beginTrans(); });
}

Result CMWDBInterface::CommitTrans() {
    return Transact([](dao::Database& db) { db.commitTrans(); });
}

Result CMWDBInterface::Rollback() {
    return Transact([](dao::Database& db) { db.rollback(); });
}

Result CMWDBInterface::StartUndoRecord() {
    return Transact([](dao::Database& db) { db.startUndoRecord(); });
}

Result CMWDBInterface::UndoRecorded() {
    bool undone = false;
    const Result r = Transact([&](dao::Database& db) { undone = db.undoRecorded(); });
    return r == kOk && !undone ? kDataAccessError : r;
}

Result CMWDBInterface::EndUndoRecord() {
    return Transact([](dao::Database& db) { db.endUndoRecord(); });
}

namespace {

// A folder of its own beside the file, removed with this object.
class FolderBeside {
public:
    explicit FolderBeside(const fs::path& file) {
        const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
        std::string pattern = (parent / ".MWDB-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) folder_ = buffer.data();
    }
    ~FolderBeside() {
        std::error_code ec;
        // write-check remove: the scratch folder this call made, at its end
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    FolderBeside(const FolderBeside&) = delete;
    FolderBeside& operator=(const FolderBeside&) = delete;
    const fs::path& path() const { return folder_; }

private:
    fs::path folder_;
};

}  // namespace

Result CMWDBInterface::CompactDB(const std::string& path) {
    return guarded([&] {
        // The database opened for reading takes nothing, a compacted copy in its place neither;
        // it stays open as it was.
        if (database_ && !database_->updatable() && FullPath(path) == path_) return kReadOnlyFile;
        const std::string wasOpen = database_ ? path_ : std::string();
        if (database_) CloseDB();
        Result r = kDataAccessError;
        {
            std::error_code ec;
            const fs::path file(path);
            CExclusiveCtrl hold;
            if (!fs::is_regular_file(file, ec)) {
                r = kDataAccessError;
            } else if (!hold.Register(file)) {
                r = kFileInUse;
            } else {
                FolderBeside folder(file);
                try {
                    if (folder.path().empty()) throw dao::Error(dao::kDiskIo, "no folder beside " + path);
                    dao::repairDatabase(file);
                    const fs::path compacted = folder.path() / "compacted.dbm";
                    dao::compactDatabase(file, compacted, kDatabaseLocale);
                    const fs::perms mode = fs::status(file).permissions();
                    framework::replaceWithCopy(file, compacted, framework::kOwnerOnlyFileMode);
                    fs::permissions(file, mode, ec);
                    r = kOk;
                } catch (const dao::Error& e) {
                    r = e.number() == dao::kInUse ? kFileInUse : kDataAccessError;
                } catch (...) {
                    r = kDataAccessError;
                }
            }
        }
        if (!wasOpen.empty()) OpenDB(wasOpen, 0);
        return r;
    });
}

// --- the partner connection ---------------------------------------------------------------------

CMwConvert::CMwConvert() = default;

CMwConvert::~CMwConvert() { CloseDB(); }

Result CMwConvert::CreateDB(const std::string& path) {
    return guarded(
        [&] {
            CloseDB();
            return CreateNewFile(path);
        },
        kDatabaseNotCreated);
}

Result CMwConvert::OpenDB(const std::string& path) {
    return guarded(
        [&] {
            CloseDB();
            std::error_code ec;
            if (path.empty() || !fs::is_regular_file(path, ec)) return kFileNotOpenable;
            const fs::path file(path);
            const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
            if (!dao::writable(file) || !dao::writable(folder)) return kReadOnlyFile;
            // A compaction or a copy killed mid-way left its temporary file beside the database.
            framework::FileStream::removeStaleTemporaries(file);
            Result r = kOk;
            try {
                database_ = dao::Database::open(file, true, false);
            } catch (const dao::Error& e) {
                r = e.number() == dao::kInUse ? kFileInUse : kFileNotOpenable;
            } catch (...) {
                r = kFileNotOpenable;
            }
            if (r == kOk && BindOpened() != kOk) r = kFileNotOpenable;
            if (r != kOk) {
                CloseOpened();
                return r;
            }
            path_ = FullPath(path);
            return kOk;
        },
        kFileNotOpenable);
}

Result CMwConvert::OpenDBReadOnly(const std::string& path) {
    return guarded(
        [&] {
            CloseDB();
            std::error_code ec;
            if (path.empty() || !fs::is_regular_file(path, ec)) return kFileNotOpenable;
            Result r = kOk;
            try {
                database_ = dao::Database::open(fs::path(path), false, true);
            } catch (const dao::Error& e) {
                r = e.number() == dao::kInUse ? kFileInUse : kFileNotOpenable;
            } catch (...) {
                r = kFileNotOpenable;
            }
            if (r == kOk && BindOpened() != kOk) r = kFileNotOpenable;
            // The stored conversion queries stay as the file has them; SetList writes into
            // definitions that live only as long as this connection.
            if (r == kOk && static_cast<CMwQuery&>(GetSpotConvertQuery()).CreateQuery(nullptr) != kOk) r = kFileNotOpenable;
            if (r == kOk && static_cast<CMwQuery&>(GetObjectConvertQuery()).CreateQuery(nullptr) != kOk)
                r = kFileNotOpenable;
            if (r != kOk) {
                CloseOpened();
                return r;
            }
            readOnly_ = true;
            path_ = FullPath(path);
            return kOk;
        },
        kFileNotOpenable);
}

Result CMwConvert::CloseDB() {
    readOnly_ = false;
    return guarded([&] { return CloseOpened() ? kOk : kDataAccessError; });
}

}  // namespace reclib
