/*
 * Turns the stored settings into an ordered list of files to open and a limit on search results.
 * The limit is one process-wide atomic, read on first use and changed only by the reload function,
 * while the file list is worked out from whatever settings are passed in. Creating the database
 * also makes sure that the limit has been read.
 */
#include "spotdirs/venuedir/venue_database.h"

#include <atomic>

namespace venuedir {

namespace {

constexpr std::string_view kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory";

std::atomic<int32_t>& maxResults() {
    static std::atomic<int32_t> value{boundedMaxResultCount(readVenueSettings().maxResultCount)};
    return value;
}

}  // namespace

VenueSettings readVenueSettings() { return spotdirs::readDirectorySettings(kSettingsKey); }

std::vector<std::string> databaseCandidates(const VenueSettings& s) {
    uint32_t current = s.currentData.value_or(0);
    std::vector<std::string> order;
    if (current == 1) order = {s.dataPath1, s.dataPath0};
    else if (current == 0) order = {s.dataPath0, s.dataPath1};
    else order = {s.dataPath0, s.dataPath0};
    // With 5 and an empty first path both copies go, and the list is empty even if the second path
    // is set.
    std::erase_if(order, [](const std::string& p) { return p.empty(); });
    return order;
}

int32_t maxResultCount() { return maxResults().load(); }

void reloadSettingsForTesting() { maxResults().store(boundedMaxResultCount(readVenueSettings().maxResultCount)); }

VenueDatabase::VenueDatabase() : DirectoryDatabase(std::string(kSettingsKey)) {}

VenueDatabase& VenueDatabase::instance() {
    static VenueDatabase db;
    maxResults();  // the module's start reads the limit
    return db;
}

}  // namespace venuedir
