#include "spotdirs/venuedir/venue_database.h"

#include "platform/registry/registry.h"

#include <atomic>

namespace venuedir {

namespace {

constexpr std::string_view kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory";

std::atomic<int32_t>& maxResults() {
    static std::atomic<int32_t> value{boundedMaxResultCount(readVenueSettings().maxResultCount)};
    return value;
}

}  // namespace

VenueSettings readVenueSettings() {
    VenueSettings s;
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

std::vector<std::string> databaseCandidates(const VenueSettings& s) {
    uint32_t current = s.currentData.value_or(0);
    std::vector<std::string> order;
    if (current == 1) order = {s.dataPath1, s.dataPath0};
    else if (current == 0) order = {s.dataPath0, s.dataPath1};
    else order = {s.dataPath0, s.dataPath0};
    std::erase_if(order, [](const std::string& p) { return p.empty(); });
    return order;
}

int32_t maxResultCount() { return maxResults().load(); }

void reloadSettingsForTesting() { maxResults().store(boundedMaxResultCount(readVenueSettings().maxResultCount)); }

VenueDatabase& VenueDatabase::instance() {
    static VenueDatabase db;
    maxResults();  // the module's start reads the limit
    return db;
}

bool VenueDatabase::open() {
    auto guard = lock();
    close();
    tried_.clear();
    const std::string password = spotdirs::directoryDatabaseCredentials().password;
    for (const std::string& candidate : databaseCandidates(readVenueSettings())) {
        tried_.push_back(candidate);
        auto connection = std::make_unique<spotdirs::DbConnection>();
        if (!connection->Open(candidate, password)) continue;
        connection_ = std::move(connection);
        path_ = candidate;
        return true;
    }
    return false;
}

void VenueDatabase::close() {
    auto guard = lock();
    path_.clear();
    if (connection_) connection_->Close();
    connection_.reset();
}

std::unique_ptr<spotdirs::DbRecordset> VenueDatabase::run(const spotdirs::BoundQuery& query) {
    auto guard = lock();
    if (queryLog_) queryLog_->push_back(spotdirs::renderQuery(query));
    if (!connection_ && !open()) return nullptr;
    auto rs = connection_->Execute(query.sql, query.parameters);
    if (!rs) close();
    return rs;
}

void VenueDatabase::objectMade() {
    auto guard = lock();
    ++objects_;
}

void VenueDatabase::objectGone() {
    auto guard = lock();
    if (--objects_ == 0) close();
}

}  // namespace venuedir
