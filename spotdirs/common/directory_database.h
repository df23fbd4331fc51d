#pragma once
// A directory module's settings and its process-wide database connection.
//
// Settings live under a HKEY_LOCAL_MACHINE key of the module's own: MaxResultCount, CurrentData,
// DataPath_0 and DataPath_1; the database candidates are read each time the database opens.
//
// Every object of a module shares one connection. It is used under one recursive lock, held from
// running a query until its recordset is gone: take lock() around both. The last object of the
// module to go closes it.
#include "spotdirs/common/db_access.h"
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/level_tree_listing.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spotdirs {

struct DirectorySettings {
    std::optional<uint32_t> maxResultCount;
    std::optional<uint32_t> currentData;
    std::string dataPath0;
    std::string dataPath1;
};

// The values under the key; missing ones stay unset or empty.
DirectorySettings readDirectorySettings(std::string_view key);
// 100 for a value of 0 or less (as a signed number), more than 1000, or none.
int32_t boundedMaxResultCount(std::optional<uint32_t> raw);

class DirectoryDatabase : public LevelTreeDatabase {
public:
    std::unique_lock<std::recursive_mutex> lock() override { return std::unique_lock(mutex_); }

    // Opens the first candidate that opens and that the module accepts; false when none does.
    bool open();
    void close();
    bool isOpen() const { return connection_ != nullptr; }
    // The file that is open (empty when closed).
    const std::string& path() const { return path_; }
    // The files open() tried the last time, in order.
    const std::vector<std::string>& lastTried() const { return tried_; }

    // Runs the query, opening the database first when needed; a failed query closes it.
    std::unique_ptr<DbRecordset> run(const BoundQuery& query) override;

    // Tests watch the queries run (each as the text with its values put back); null stops it.
    void setQueryLogForTesting(std::vector<std::string>* log) {
        auto guard = lock();
        queryLog_ = log;
    }

    // The module's objects count themselves so that the last one closes the database.
    void objectMade();
    void objectGone();

protected:
    explicit DirectoryDatabase(std::string settingsKey) : settingsKey_(std::move(settingsKey)) {}
    virtual ~DirectoryDatabase() = default;

    // The files to try for these settings, in order.
    virtual std::vector<std::string> candidates(const DirectorySettings& settings) const = 0;
    // Called with the lock held once a candidate opened: false closes it and tries the next.
    virtual bool accept(DbConnection&) { return true; }
    // The indexes the module's searches need, added to a candidate before it opens.
    virtual std::vector<SearchIndex> searchIndexes() const { return {}; }
    // Called with the lock held when the connection closes.
    virtual void closed() {}

private:
    std::string settingsKey_;
    std::recursive_mutex mutex_;
    std::unique_ptr<DbConnection> connection_;
    std::string path_;
    std::vector<std::string> tried_;
    int objects_ = 0;
    std::vector<std::string>* queryLog_ = nullptr;
};

}  // namespace spotdirs
