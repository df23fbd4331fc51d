#pragma once
// The facility directory's settings and its process-wide database: the shared directory
// connection (spotdirs/common/directory_database.h) under
// "SOFTWARE\Quarrow Corporation\DirectoryServices\VenueDirectory".
#include "spotdirs/common/directory_database.h"
#include "spotdirs/common/level_tree_listing.h"

namespace venuedir {

using VenueSettings = spotdirs::DirectorySettings;
using spotdirs::boundedMaxResultCount;

VenueSettings readVenueSettings();
// The files to try, in order: CurrentData 1 tries DataPath_1 then DataPath_0, 0 or none DataPath_0
// then DataPath_1, any other value DataPath_0 twice. Empty paths are left out.
std::vector<std::string> databaseCandidates(const VenueSettings& settings);

// The search limit read when the module started.
int32_t maxResultCount();
// Reads the settings again; the module stays loaded between tests, which change them.
void reloadSettingsForTesting();

class VenueDatabase final : public spotdirs::DirectoryDatabase {
public:
    static VenueDatabase& instance();

private:
    VenueDatabase();
    std::vector<std::string> candidates(const VenueSettings& settings) const override {
        return databaseCandidates(settings);
    }
};

}  // namespace venuedir
