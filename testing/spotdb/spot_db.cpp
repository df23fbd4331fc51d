#include "testing/spotdb/spot_db.h"

#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"

#include <stdexcept>

namespace torvek_testing {

namespace {

void check(reclib::Result r, const char* what) {
    if (r != reclib::kOk) throw std::runtime_error(std::string("spot database fixture: ") + what);
}

// Names cycle through a few cities so that searches find several rows; keywords are RecLib's
// comma-terminated lists, one of them a longer keyword beginning with a shorter one.
constexpr const char* kCities[] = {"東京", "大阪", "札幌", "那覇"};
constexpr int32_t kPrefs[] = {13, 27, 1, 47};
constexpr const char* kKeywords[] = {"食事,", "買物,食事,", "食事処,", "観光,"};

}  // namespace

SpotDb makeSpotDb(const std::string& path, const SpotDbSpec& spec) {
    reclib::CMWDBInterface c;
    check(c.CreateDB(path), "create");
    SpotDb db;
    db.path = path;
    reclib::CAttribTable& kinds = c.GetAttribTable();
    check(kinds.CreateAttrib(0, "お店", "店舗を格納します", 1, 0), "kind");
    uint32_t kindCount = 0;
    kinds.GetAttribNum(kindCount);
    for (uint32_t i = 0; i < kindCount; ++i) {
        int32_t id = 0;
        kinds.GetAttrib(i, id);
        db.kindIds.push_back(id);
    }
    for (int i = 0; i < spec.spotCount; ++i) {
        const int k = i % 4;
        SpotDbRow row;
        row.name = std::string(kCities[k]) + "の店" + std::to_string(i);
        row.keyword = kKeywords[k];
        row.prefCode = kPrefs[k];
        row.locked = i == 0;
        reclib::CMwdbSpotObject record;
        record.SetSpotObjType(reclib::kSpotRecord);
        record.SetAttribID(db.kindIds[static_cast<size_t>(i) % db.kindIds.size()]);
        record.SetName(row.name);
        record.SetReading("みせ" + std::to_string(i));
        record.SetKeyword(row.keyword);
        record.SetPrefCode(row.prefCode);
        record.SetLongitude(503'000'000 + i * 1000);
        record.SetLatitude(128'000'000 + i * 1000);
        record.SetLockFlag(row.locked ? 1 : 0);
        check(c.GetSpotTable().CreateRecord(row.id, reclib::kFullDetail, record.GetSpotObject(reclib::kFullDetail).get()),
              "spot");
        db.spots.push_back(row);
    }
    check(c.GetUserSpotQuery().SetSearchTerm("name", 2, spec.spotQueryText), "spot query term");
    check(c.GetUserSpotQuery().CreateUserQuery("TKSpot/" + spec.spotQuery), "spot query");
    check(c.GetUserObjectQuery().SetSearchTerm("name", 2, spec.objectQueryText), "object query term");
    check(c.GetUserObjectQuery().CreateUserQuery("TKObject/" + spec.objectQuery), "object query");
    check(c.CloseDB(), "close");
    return db;
}

}  // namespace torvek_testing
