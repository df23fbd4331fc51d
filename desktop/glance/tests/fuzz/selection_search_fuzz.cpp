// Fuzz entry for Glance's search on selected text: the bytes are the selection as the bar takes it
// from the PRIMARY selection (through a QString, so always UTF-8), searched as a hot key searches
// it: the restriction set of each of the local engine's six targets, with a profile whose
// prefecture and genre filters are on, handed to the build's facility or address directory over a
// small generated database. Whatever the text:
// - the set holds the text restriction first, on the target's property and comparison, with the
//   text up to its first zero character (the records carry C strings), then the two filters for
//   the name targets only;
// - the search starts and stops its reports at most once each (a refused postcode stops without a
//   start, a search with hits ends on its last progress), nothing comes after the stop, and a
//   result it gives holds
//   no more hits than the directory's bound and lists as many paths as it counts.
// Anything else aborts the run. The corpus (make_corpus.py) holds names, readings, phone numbers,
// addresses and postcodes of the databases, LIKE and GLOB wildcards, quotes, full-width and
// half-width forms, a zero character and texts longer than any name.
#include "appservices/spot_directory.h"
#include "desktop/glance/directory_bar.h"
#include "desktop/glance/search_engines.h"
#include "desktop/glance/search_profiles.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/streetdir/address_database.h"
#include "spotdirs/streetdir/street_directory.h"
#include "spotdirs/venuedir/venue_database.h"
#include "spotdirs/venuedir/venue_directory.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/spotdata/spot_data.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Every directory keeps its hits within its bound (at most 1000 whatever the settings say).
constexpr int32_t kMostHits = 1000;

// The reports of one search, in the order they came.
class Reports : public com::Object<Reports, spotdir::ISpotSearchStatusCallback> {
public:
    int starts = 0, stops = 0, afterStop = 0;
    com::Ptr<spotdir::ISpotSearching> searching;  // the reference handed over, kept until the end
    com::HRESULT OnStartSearching(uint32_t, spotdir::ISpotSearching* handed) override {
        searching = com::Ptr<spotdir::ISpotSearching>::adopt(handed);
        ++starts;
        afterStop += stops;
        return com::S_OK;
    }
    com::HRESULT OnProgress(uint32_t, uint32_t, uint32_t, com::BSTR) override {
        afterStop += stops;
        return com::S_OK;
    }
    com::HRESULT OnStopSearching(com::HRESULT, com::BSTR) override {
        ++stops;
        return com::S_OK;
    }
};

spotdata::Entry facility(std::string code, std::string name, std::string reading, std::string genre, int east) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = std::move(reading);
    e.genreCode = std::move(genre);
    e.longitude = (139 * 3600 + 45 * 60 + 30 + east) * 256;
    e.latitude = (35 * 3600 + 40 * 60 + 12) * 256;
    e.prefCode = 13;
    e.tel = "03" + std::to_string(12345670 + east);
    e.address = "東京都千代田区丸の内" + std::to_string(east);
    e.zipCode = "1000005";
    return e;
}

spotdata::Entry genre(std::string code, std::string name, std::vector<spotdata::Entry> children) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = "ジャンル";
    e.pointRow = false;
    e.children = std::move(children);
    return e;
}

void setDataPath(const char* directory, const std::string& path) {
    registry::Key key;
    const std::string name = std::string("SOFTWARE\\Quarrow Corporation\\DirectoryServices\\") + directory;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, name, registry::KEY_ALL_ACCESS, key) != registry::ERROR_SUCCESS ||
        key.setString("DataPath_0", path) != registry::ERROR_SUCCESS)
        std::abort();
}

// The two directories' databases in the scratch data root, once.
void prepareDirectories() {
    static const bool prepared = [] {
        const auto root = torvek_fuzz::scratchFolder();
        spotdata::SpotData venues;
        venues.kind = spotdata::SpotData::Kind::Guide;
        venues.groups = {
            genre("01", "交通", {genre("01", "駅", {facility("0001", "東京駅", "トウキョウエキ", "TK010101", 0),
                                                     facility("0002", "有楽町駅", "ユウラクチョウエキ", "TK010101", 9)})}),
            genre("02", "買物", {genre("01", "百貨店", {facility("0001", "O'Hara 100%", "オハラ", "TK020101", 3),
                                                          facility("0002", "ＡＢＣ_店*[a]", "エービーシー", "TK020101", 4)})}),
        };
        spotdata::write(root / "guide.dbs", venues);
        spotdata::write(root / "address.dbs", spotdata::sampleAddressData());
        setDataPath("VenueDirectory", (root / "guide.dbs").string());
        setDataPath("StreetDirectory", (root / "address.dbs").string());
        venuedir::reloadSettingsForTesting();
        streetdir::reloadSettingsForTesting();
        return true;
    }();
    (void)prepared;
}

void searchTarget(const std::string& text, const glance::SearchField& target) {
    glance::SearchProfile profile;
    profile.fCheckPrefCode = true;
    profile.PrefCodes = {13, 27};
    profile.fCheckGenreCode = true;
    profile.GenreCodes = {"TK02", "TK01"};

    spotdir::RESTRICTIONSET* set = glance::BuildRestrictionSet(text, profile, target);
    FUZZ_CHECK(set != nullptr);
    const spotdirs::RestrictionList list = spotdirs::copyRestrictionSet(set);
    FUZZ_CHECK(list.items.size() == (glance::AcceptsFilters(target) ? 3u : 1u));
    const spotdirs::Restriction& first = list.items[0];
    FUZZ_CHECK(first.kind == spotdir::RT_PR && first.name.view() == target.PropertyName);
    FUZZ_CHECK(static_cast<int32_t>(first.sign) == target.Comparison);
    FUZZ_CHECK(first.value.toString() == std::string_view(text.c_str()));

    com::Ptr<spotdir::ISpotSearch> engine;
    if (target.EngineProgID == glance::kVenueDirectoryProgID)
        engine = com::make<venuedir::VenueDirectory>();
    else
        engine = com::make<streetdir::StreetDirectory>();
    com::Ptr<Reports> reports = com::make<Reports>();
    com::Ptr<spotdir::ISpotContainer> result;
    const com::HRESULT hr = engine->Search(set, reports.get(), result.put());
    FUZZ_CHECK(reports->starts <= 1 && reports->stops <= 1 && reports->afterStop == 0);
    if (com::SUCCEEDED(hr) && result) {
        int32_t count = -1;
        FUZZ_CHECK(com::SUCCEEDED(result->get_Count(&count)) && count >= 0 && count <= kMostHits);
        spotdir::OBJECTPATH** paths = nullptr;
        int32_t listed = -1;
        FUZZ_CHECK(com::SUCCEEDED(result->EnumObjectPath(&paths, &listed)) && listed == count);
        spotdirs::freeObjectPathArray(paths, listed);
    }
    glance::FreeRestrictionSet(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    prepareDirectories();
    const std::string text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toStdString();
    // A hot key without a selection searches nothing.
    if (text.empty()) return 0;
    glance::SearchEngineTable engines;
    engines.Initialize();
    const glance::SearchEngineDesc* local = engines.Find(glance::kLocalEngineName);
    FUZZ_CHECK(local != nullptr && local->GetTargets().size() == 6);
    for (const glance::SearchField& target : local->GetTargets()) searchTarget(text, target);
    return 0;
}
