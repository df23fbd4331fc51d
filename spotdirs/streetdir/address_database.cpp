#include "spotdirs/streetdir/address_database.h"

#include "platform/registry/registry.h"

#include <atomic>

namespace streetdir {

namespace {

constexpr std::string_view kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory";

std::atomic<int32_t>& maxResults() {
    static std::atomic<int32_t> value{boundedMaxResultCount(readStreetSettings().maxResultCount)};
    return value;
}

}  // namespace

StreetSettings readStreetSettings() {
    StreetSettings s;
    try {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_READ, key) !=
            registry::ERROR_SUCCESS)
            return s;
        uint32_t n = 0;
        if (key.getDword("MaxResultCount", n) == registry::ERROR_SUCCESS) s.maxResultCount = n;
        if (key.getDword("CurrentData", n) == registry::ERROR_SUCCESS) s.currentData = n;
        std::string text;
        if (key.getString("DataPath_0", text) == registry::ERROR_SUCCESS) s.dataPath0 = text;
        if (key.getString("DataPath_1", text) == registry::ERROR_SUCCESS) s.dataPath1 = text;
    } catch (...) {
    }
    return s;
}

int32_t boundedMaxResultCount(std::optional<uint32_t> raw) {
    if (!raw) return 100;
    auto n = static_cast<int32_t>(*raw);
    if (n <= 0 || n > 1000) return 100;
    return n;
}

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

AddressDatabase& AddressDatabase::instance() {
    static AddressDatabase db;
    maxResults();  // the module's start reads the limit
    return db;
}

bool AddressDatabase::open() {
    auto guard = lock();
    close();
    const std::string password = spotdirs::directoryDatabaseCredentials().password;
    for (const std::string& candidate : databaseCandidates(readStreetSettings())) {
        auto connection = std::make_unique<spotdirs::DbConnection>();
        if (!connection->Open(candidate, password)) continue;
        auto property = connection->Execute("select * from Property");
        if (!property) {
            connection->Close();
            continue;
        }
        level_ = property->GetLong("Level");
        property.reset();
        connection_ = std::move(connection);
        path_ = candidate;
        return true;
    }
    return false;
}

void AddressDatabase::close() {
    auto guard = lock();
    level_ = 0;
    path_.clear();
    if (connection_) connection_->Close();
    connection_.reset();
}

std::unique_ptr<spotdirs::DbRecordset> AddressDatabase::run(const spotdirs::BoundQuery& query) {
    auto guard = lock();
    if (queryLog_) queryLog_->push_back(spotdirs::renderQuery(query));
    if (!connection_ && !open()) return nullptr;
    auto rs = connection_->Execute(query.sql, query.parameters);
    if (!rs) close();
    return rs;
}

void AddressDatabase::objectMade() {
    auto guard = lock();
    ++objects_;
}

void AddressDatabase::objectGone() {
    auto guard = lock();
    if (--objects_ == 0) close();
}

}  // namespace streetdir
