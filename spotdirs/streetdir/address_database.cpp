#include "spotdirs/streetdir/address_database.h"

#include <atomic>

namespace streetdir {

namespace {

constexpr std::string_view kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory";

std::atomic<int32_t>& maxResults() {
    static std::atomic<int32_t> value{boundedMaxResultCount(readStreetSettings().maxResultCount)};
    return value;
}

}  // namespace

StreetSettings readStreetSettings() { return spotdirs::readDirectorySettings(kSettingsKey); }

std::vector<std::string> databaseCandidates(const StreetSettings& s) {
    std::vector<std::string> order;
    uint32_t current = s.currentData.value_or(0);
    if (current == 1) order = {s.dataPath1, s.dataPath0};
    else if (current == 0) order = {s.dataPath0, s.dataPath1};
    else order = {s.dataPath0};
    std::erase_if(order, [](const std::string& p) { return p.empty(); });
    return order;
}

int32_t maxResultCount() { return maxResults().load(); }

void reloadSettingsForTesting() { maxResults().store(boundedMaxResultCount(readStreetSettings().maxResultCount)); }

AddressDatabase::AddressDatabase() : DirectoryDatabase(std::string(kSettingsKey)) {}

AddressDatabase& AddressDatabase::instance() {
    static AddressDatabase db;
    maxResults();  // the module's start reads the limit
    return db;
}

bool AddressDatabase::accept(spotdirs::DbConnection& connection) {
    auto property = connection.Execute("select * from Property");
    if (!property) return false;
    level_ = property->GetLong("Level");
    return true;
}

// The steps of an address search narrow by the codes found so far: a municipality within its
// prefecture, a town within its prefecture, a number within its town. Each code alone leaves
// tens of thousands of rows to read at 10^6 points; these leave tens.
std::vector<spotdirs::SearchIndex> AddressDatabase::searchIndexes() const {
    return {{"Category", {"L2", "L4"}}, {"Point", {"L2", "L5"}}, {"Point", {"L2", "L3", "L4", "L5"}}};
}

}  // namespace streetdir
