#include "spotdirs/common/directory_database.h"

#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"

namespace spotdirs {

DirectorySettings readDirectorySettings(std::string_view keyName) {
    DirectorySettings s;
    try {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, keyName, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
            return s;
        uint32_t n = 0;
        if (key.getDword("MaxResultCount", n) == registry::ERROR_SUCCESS) s.maxResultCount = n;
        if (key.getDword("CurrentData", n) == registry::ERROR_SUCCESS) s.currentData = n;
        std::string text;
        // The installer keeps a path in the home relative to it, so a copied home reads its own data.
        if (key.getString("DataPath_0", text) == registry::ERROR_SUCCESS) s.dataPath0 = paths::resolveStoredPath(text);
        if (key.getString("DataPath_1", text) == registry::ERROR_SUCCESS) s.dataPath1 = paths::resolveStoredPath(text);
    } catch (...) {
        // The registry answers by status; what can still throw here is running out of memory, and
        // the defaults are the answer then: a reader of settings has no one to tell.
    }
    return s;
}

int32_t boundedMaxResultCount(std::optional<uint32_t> raw) {
    if (!raw) return 100;
    auto n = static_cast<int32_t>(*raw);
    if (n <= 0 || n > 1000) return 100;
    return n;
}

bool DirectoryDatabase::open() {
    auto guard = lock();
    close();
    tried_.clear();
    const std::string password = directoryDatabaseCredentials().password;
    for (const std::string& candidate : candidates(readDirectorySettings(settingsKey_))) {
        tried_.push_back(candidate);
        addSearchIndexes(candidate, searchIndexes());
        auto connection = std::make_unique<DbConnection>();
        if (!connection->Open(candidate, password)) continue;
        if (!accept(*connection)) {
            connection->Close();
            continue;
        }
        connection_ = std::move(connection);
        path_ = candidate;
        return true;
    }
    return false;
}

void DirectoryDatabase::close() {
    auto guard = lock();
    closed();
    path_.clear();
    if (connection_) connection_->Close();
    connection_.reset();
}

std::unique_ptr<DbRecordset> DirectoryDatabase::run(const BoundQuery& query) {
    auto guard = lock();
    if (queryLog_) queryLog_->push_back(renderQuery(query));
    if (!connection_ && !open()) return nullptr;
    auto rs = connection_->Execute(query.sql, query.parameters);
    if (!rs) close();
    return rs;
}

void DirectoryDatabase::objectMade() {
    auto guard = lock();
    ++objects_;
}

void DirectoryDatabase::objectGone() {
    auto guard = lock();
    if (--objects_ == 0) close();
}

}  // namespace spotdirs
