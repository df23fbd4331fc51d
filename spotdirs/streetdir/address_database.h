#pragma once
// The address directory's settings and its process-wide database.
//
// Settings live under HKEY_LOCAL_MACHINE
// "SOFTWARE\Quarrow Corporation\DirectoryServices\StreetDirectory". MaxResultCount is read
// when the module starts; the database candidates (CurrentData, DataPath_0, DataPath_1) each time
// the database opens.
//
// Every object of the module shares one connection. It is used under one recursive lock, held
// from running a query until its recordset is gone: take lock() around both.
#include "spotdirs/common/db_access.h"
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/level_tree_listing.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace streetdir {

struct StreetSettings {
    std::optional<uint32_t> maxResultCount;
    std::optional<uint32_t> currentData;
    std::string dataPath0;
    std::string dataPath1;
};

StreetSettings readStreetSettings();

// 100 for a value of 0 or less (as a signed number), more than 1000, or none.
int32_t boundedMaxResultCount(std::optional<uint32_t> raw);
// The files to try, in order: CurrentData 1 tries DataPath_1 first, 0 or none DataPath_0 first,
// any other value DataPath_0 alone. Empty paths are left out.
std::vector<std::string> databaseCandidates(const StreetSettings& settings);

// The search limit read when the module started.
int32_t maxResultCount();
// Reads the settings again; the module stays loaded between tests, which change them.
void reloadSettingsForTesting();

class AddressDatabase final : public spotdirs::LevelTreeDatabase {
public:
    static AddressDatabase& instance();

    std::unique_lock<std::recursive_mutex> lock() override { return std::unique_lock(mutex_); }

    // Opens the first candidate that opens and answers its Property row; false when none does.
    bool open();
    void close();
    bool isOpen() const { return connection_ != nullptr; }
    // Property.Level of the open file; 0 when closed.
    int32_t level() const { return level_; }
    // The file that is open (empty when closed).
    const std::string& path() const { return path_; }

    // Runs the query, opening the database first when needed; a failed query closes it.
    std::unique_ptr<spotdirs::DbRecordset> run(const spotdirs::BoundQuery& query) override;

    // Tests watch the queries run (each as the text with its values put back); null stops it.
    void setQueryLogForTesting(std::vector<std::string>* log) {
        auto guard = lock();
        queryLog_ = log;
    }

    // The module's objects count themselves so that the last one closes the database.
    void objectMade();
    void objectGone();

private:
    AddressDatabase() = default;

    std::recursive_mutex mutex_;
    std::unique_ptr<spotdirs::DbConnection> connection_;
    int32_t level_ = 0;
    std::string path_;
    int objects_ = 0;
    std::vector<std::string>* queryLog_ = nullptr;
};

}  // namespace streetdir
