#pragma once
// The address directory's settings and its process-wide database: the shared directory
// connection (spotdirs/common/directory_database.h) under
// "SOFTWARE\Quarrow Corporation\DirectoryServices\StreetDirectory", accepting a file only when it
// answers its Property row, whose Level limits the address search.
#include "spotdirs/common/directory_database.h"
#include "spotdirs/common/level_tree_listing.h"

namespace streetdir {

using StreetSettings = spotdirs::DirectorySettings;
using spotdirs::boundedMaxResultCount;

StreetSettings readStreetSettings();
// The files to try, in order: CurrentData 1 tries DataPath_1 first, 0 or none DataPath_0 first,
// any other value DataPath_0 alone. Empty paths are left out.
std::vector<std::string> databaseCandidates(const StreetSettings& settings);

// The search limit read when the module started.
int32_t maxResultCount();
// Reads the settings again; the module stays loaded between tests, which change them.
void reloadSettingsForTesting();

class AddressDatabase final : public spotdirs::DirectoryDatabase {
public:
    static AddressDatabase& instance();

    // Property.Level of the open file; 0 when closed.
    int32_t level() const { return level_; }

private:
    AddressDatabase();
    std::vector<std::string> candidates(const StreetSettings& settings) const override {
        return databaseCandidates(settings);
    }
    bool accept(spotdirs::DbConnection& connection) override;
    std::vector<spotdirs::SearchIndex> searchIndexes() const override;
    void closed() override { level_ = 0; }

    int32_t level_ = 0;
};

}  // namespace streetdir
