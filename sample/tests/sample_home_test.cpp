// The sample home as the build makes it, made here into the test's own data root: the installed
// map read through the installed-sources wrapper, a route searched on it by the route engine, and
// a second run that keeps the user's changes and refreshes the registrations.
#include "sample/sample_home.h"

#include "appservices/folders.h"
#include "appservices/registry_values.h"
#include "corebag/corebag_interfaces.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_set.h"
#include "geostore/notes/mom_char_set.h"
#include "geostore/shapes/road_polyline.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/framework/little_endian.h"
#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "platform/text/cp932.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "torvek/app/shipped/default_forms.h"
#include "tripobj/tripobj_interfaces.h"

#include <QImage>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace torvek_sample;
using com::Ptr;
using com::Variant;

const char* const kMapKey = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0";

// Runs the generator as the build does; answers its exit status (-1 when it did not exit).
int runGenerator(const fs::path& home, const fs::path& seed) {
    std::string program = SAMPLE_HOME_PROGRAM, seedOption = "--seed", seedPath = seed.string(), homeOption = "--home",
                homePath = home.string();
    char* argv[] = {program.data(), seedOption.data(), seedPath.data(), homeOption.data(), homePath.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path seed() {
    const char* s = std::getenv("TORVEK_SEED");
    return s ? fs::path(s) : fs::path();
}

uint32_t userNumber(const char* name) {
    return appservices::ReadRegistryDword(registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(), name);
}

const Place& place(const std::string& name) {
    for (const Place& p : samplePlaces())
        if (p.name == name) return p;
    throw std::logic_error("no sample place " + name);
}


class SampleHome : public ::testing::Test {
protected:
    // The generated home is the test's data root, which TORVEK_HOME names.
    void SetUp() override { ASSERT_EQ(runGenerator(torvek_testing::dataRoot(), seed()), 0); }
};

TEST_F(SampleHome, TheInstalledMapShowsNamedRoadsWardsAndWaterAtHome) {
    // Stored relative to the home, so a copy of the home reads its own map.
    EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_LOCAL_MACHINE, kMapKey, "Path"), kMapFolder);
    const CTKPoint256 home = homePosition();
    EXPECT_EQ(userNumber("Home.Longitude"), static_cast<uint32_t>(home.x));
    EXPECT_EQ(userNumber("Home.Latitude"), static_cast<uint32_t>(home.y));
    EXPECT_EQ(userNumber("Last.Longitude"), static_cast<uint32_t>(home.x));
    EXPECT_EQ(userNumber("Last.Latitude"), static_cast<uint32_t>(home.y));

    std::lock_guard lock(*GetGlobalSyncObject());
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    ASSERT_EQ(wrap.GetCount(), 1);
    EXPECT_STREQ(wrap.GetTitle(), kMapTitle);
    EXPECT_EQ(wrap.GetLandName(home.x, home.y), "東京都 千代田区");
    const Place& ginza = place("銀座");
    EXPECT_EQ(wrap.GetLandName(ginza.at.x, ginza.at.y), "東京都 中央区");

    auto set = com::Ptr<CMomSet>::adopt(wrap.Load(CMomIO::AllData, CMomIO::NoRaster, home.x, home.y, 12500));
    ASSERT_TRUE(set);
    std::set<uint32_t> roadCodes;
    std::set<std::string> names;
    int areas = 0;
    for (int32_t i = 0; i < set->GetCount(); ++i) {
        CMomObject* object = set->GetAt(i);
        if (auto* road = dynamic_cast<CMomRoadPolyline*>(object)) roadCodes.insert(road->GetCode());
        else if (auto* chars = dynamic_cast<CMomCharSet*>(object)) names.insert(text::cp932ToUtf8(chars->GetString()).value_or("?"));
        else ++areas;
    }
    // National, prefectural, ordinary and narrow roads pass the station's unit (codes 0x10 + class).
    EXPECT_EQ(roadCodes, (std::set<uint32_t>{0x12, 0x14, 0x16, 0x17}));
    for (const char* name : {"行幸通り", "八重洲通り", "中央通り", "永代通り", "丸の内仲通り"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_GT(areas, 0);  // land

    // West of the station the palace gardens lie inside their moat.
    const Place& otemachi = place("大手町");
    auto west = com::Ptr<CMomSet>::adopt(wrap.Load(CMomIO::FigureData, CMomIO::NoRaster, otemachi.at.x, otemachi.at.y, 12500));
    ASSERT_TRUE(west);
    std::set<uint32_t> areaCodes;
    for (int32_t i = 0; i < west->GetCount(); ++i) {
        CMomObject* object = west->GetAt(i);
        if (!dynamic_cast<CMomRoadPolyline*>(object) && !dynamic_cast<CMomCharSet*>(object)) areaCodes.insert(object->GetCode());
    }
    EXPECT_EQ(areaCodes, (std::set<uint32_t>{kLandCode, kWaterCode, kParkCode}));
}

TEST_F(SampleHome, TheRouteEngineFindsARouteBetweenTwoSamplePlaces) {
    const auto create = [](const char* progId) {
        com::CLSID clsid;
        EXPECT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
        Ptr<com::IUnknown> p;
        EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid, p.putVoid()),
                  com::S_OK)
            << progId;
        return p;
    };
    auto route = create("qRC.Cartix.Route.TripObject.5");
    ASSERT_TRUE(route);
    auto list = route.query<corebag::IObjectCollection2>();
    ASSERT_TRUE(list);
    for (const char* name : {"東京駅", "銀座"}) {
        auto section = create("qRC.Cartix.Route.RouteSection.5");
        auto bag = section.query<corebag::ICoreBag>();
        ASSERT_TRUE(bag);
        Variant lon(place(name).at.x), lat(place(name).at.y), text{std::string(name)};
        ASSERT_EQ(bag->Write("Longitude", &lon), com::S_OK);
        ASSERT_EQ(bag->Write("Latitude", &lat), com::S_OK);
        ASSERT_EQ(bag->Write("Name", &text), com::S_OK);
        ASSERT_EQ(list->AddTail(section.get()), com::S_OK);
    }
    auto engineUnknown = create("qRC.Cartix.Route.PathFinderEngine.5");
    auto engine = engineUnknown.query<pathfinder::IRouteSearch>();
    ASSERT_TRUE(engine);
    Ptr<com::IUnknown> answer;
    int32_t error = -99;
    ASSERT_EQ(engine->Search(route.get(), nullptr, answer.put(), &error), com::S_OK) << "error " << error;
    EXPECT_EQ(error, pathfinder::PATHERROR_NOERROR);
    ASSERT_TRUE(answer);
    auto sections = answer.query<corebag::IObjectCollection>();
    ASSERT_TRUE(sections);
    int32_t count = 0;
    ASSERT_EQ(sections->get_Count(&count), com::S_OK);
    EXPECT_GE(count, 2);
    // The route runs along the roads: from the station's street through the crossings of the
    // streets that lead to Ginza, in order.
    std::vector<CTKPoint256> nodes;
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<com::IUnknown> item;
        ASSERT_EQ(sections->get_Item(i, item.put()), com::S_OK);
        auto list = item.query<tripobj::INodeCollection>();
        ASSERT_TRUE(list);
        int32_t n = 0;
        ASSERT_EQ(list->get_Count(&n), com::S_OK);
        for (int32_t k = 1; k <= n; ++k) {
            tripobj::ROUTENODE node;
            ASSERT_EQ(list->get_Item(k, &node), com::S_OK);
            nodes.push_back(CTKPoint256(node.Longitude, node.Latitude));
        }
    }
    auto from = nodes.begin();
    for (const char* crossing : {"東京駅前", "通三丁目", "銀座四丁目"}) {
        const CTKPoint256 at = sampleCrossing(crossing);
        from = std::find_if(from, nodes.end(), [&](const CTKPoint256& p) { return p.x == at.x && p.y == at.y; });
        EXPECT_NE(from, nodes.end()) << crossing;
    }
}

TEST_F(SampleHome, ASecondRunKeepsTheUsersChangesAndRefreshesTheRegistrations) {
    const fs::path root = torvek_testing::dataRoot();
    // The user's own changes: a setting, a moved home and a file of their data.
    appservices::WriteRegistryString(registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(), "ThemeColor",
                                     "#123456");
    appservices::WriteRegistryDword(registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(),
                                    "Home.Longitude", 128800000);
    std::ofstream(root / "data" / "mine.txt") << "kept";
    // Changes to the machine store that a rebuild undoes.
    appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Stray", "Left", "over");
    ASSERT_EQ(registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kMapKey), registry::ERROR_SUCCESS);
    fs::remove_all(root / kMapFolder);

    ASSERT_EQ(runGenerator(root, seed()), 0);
    EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(),
                                              "ThemeColor"),
              "#123456");
    EXPECT_EQ(userNumber("Home.Longitude"), 128800000u);
    EXPECT_EQ(userNumber("Home.Latitude"), static_cast<uint32_t>(homePosition().y));
    std::ifstream mine(root / "data" / "mine.txt");
    std::string kept;
    mine >> kept;
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Stray", "Left"), "");
    EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_LOCAL_MACHINE, kMapKey, "Path"), kMapFolder);
    EXPECT_TRUE(fs::is_directory(root / kMapFolder));
    // The registrations came back with the seed's store.
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Cartix.Route.PathFinderEngine.5", &clsid), com::S_OK);
}

TEST_F(SampleHome, TheMainProgramOpensOnItsStartPageAndFindsItsPagesWhileTheUsersChoicesStay) {
    const std::string general = "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\General";
    uint32_t show = 7;
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, general, registry::KEY_READ, key), registry::ERROR_SUCCESS);
    ASSERT_EQ(key.getDword("ShowStartPage", show), registry::ERROR_SUCCESS);
    EXPECT_EQ(show, 1u);
    const fs::path web = appservices::GetWebFolder(false);
    ASSERT_FALSE(web.empty());
    for (const char* page : {"start.html", "notfound.html", "error.html"}) {
        std::ifstream in(web / page);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("<html"), std::string::npos) << page;
        EXPECT_NE(text.find("href=\"tk://torvek/map/pos\""), std::string::npos) << page;
    }
    // Every program with a Help command finds its page where the launcher looks
    // (help/<program name>.html), a Japanese page with a heading and some text.
    for (const char* program : {"Torvek", "DevSync", "Glance", "NavPilot", "ContentSetup", "ChartSetup", "ChartSetupCE"}) {
        const fs::path file = web / "help" / (std::string(program) + ".html");
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("<html lang=\"ja\">"), std::string::npos) << file;
        EXPECT_NE(text.find("<h1>"), std::string::npos) << file;
        EXPECT_NE(text.find("</html>"), std::string::npos) << file;
        EXPECT_GT(text.size(), 500u) << file;
    }
    // The about addresses the program's start page and not-found page are reached by.
    registry::Key about;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs",
                                registry::KEY_READ, about),
              registry::ERROR_SUCCESS);
    for (const auto& [name, page] : {std::pair{"Torvek.StartPage", "start.html"}, {"Torvek.NavigateFailure", "notfound.html"}}) {
        std::string target;
        EXPECT_EQ(about.getString(name, target), registry::ERROR_SUCCESS) << name;
        // Relative to the home, so that a copy of it names its own pages.
        EXPECT_TRUE(fs::path(target).is_relative()) << target;
        EXPECT_EQ(fs::path(paths::resolveStoredPath(target)), web / page) << name;
    }

    appservices::WriteRegistryDword(registry::HKEY_CURRENT_USER, general, "ShowStartPage", 0);
    std::ofstream(web / "start.html") << "mine";
    ASSERT_EQ(runGenerator(torvek_testing::dataRoot(), seed()), 0);
    ASSERT_EQ(key.getDword("ShowStartPage", show), registry::ERROR_SUCCESS);
    EXPECT_EQ(show, 0u);
    std::ifstream in(web / "start.html");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
}

// The number of spots a database file holds, read by a connection of its own; -1 when it does
// not open as a user database.
int32_t spotsIn(const fs::path& file) {
    reclib::CMwConvert reader;
    if (reader.OpenDBReadOnly(file.string()) != reclib::kOk) return -1;
    int32_t spots = -1;
    reader.GetSpotTable().GetRecordNum(spots);
    reader.CloseDB();
    return spots;
}

// Each sample spot carries the reading, prefecture and keywords of its place, read from the
// file as any other program would read it.
TEST_F(SampleHome, TheSampleSpotsReadAndLieWhereTheirPlacesDo) {
    const fs::path database = fs::path(appservices::GetDatabasesFolder(false)) / kSampleDatabaseName;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* raw_statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT name, reading, pref_code, keyword FROM spot ORDER BY spot_id", -1,
                                 &raw_statement, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw_statement, &sqlite3_finalize);
    auto text = [&](int column) {
        const auto* bytes = sqlite3_column_text(statement.get(), column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
    };
    // Written out here rather than taken from the generator, so that a wrong reading shows.
    const std::map<std::string, std::string> readings = {{"東京駅", "とうきょうえき"}, {"日比谷", "ひびや"},
                                                         {"大手町", "おおてまち"},     {"日本橋", "にほんばし"},
                                                         {"銀座", "ぎんざ"},           {"神田", "かんだ"}};
    size_t rows = 0;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        ++rows;
        const std::string name = text(0);
        SCOPED_TRACE(name);
        ASSERT_EQ(readings.count(name), 1u);
        EXPECT_EQ(text(1), readings.at(name));
        EXPECT_EQ(sqlite3_column_int(statement.get(), 2), 13);  // 東京都
        EXPECT_EQ(text(3), place(name).keyword);
        EXPECT_FALSE(text(3).empty());
    }
    EXPECT_EQ(rows, readings.size());
}

// The first picture field of every sample spot, by name, as the bytes the file holds (empty for none).
std::map<std::string, std::vector<uint8_t>> firstPictureFields(const fs::path& database) {
    std::map<std::string, std::vector<uint8_t>> fields;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return fields;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT name, ole_object1 FROM spot", -1, &statement, nullptr) != SQLITE_OK)
        return fields;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 1));
        fields[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
            bytes ? std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(statement, 1)) : std::vector<uint8_t>();
    }
    sqlite3_finalize(statement);
    return fields;
}

// The photographed places' spots carry their photograph as the exchange tool reads a picture field
// (a packed bitmap of the picture's size), the others none; a database an older home made without
// them gets them at the next run.
TEST_F(SampleHome, ThePhotographedPlacesSpotsCarryTheirPictures) {
    const fs::path database = fs::path(appservices::GetDatabasesFolder(false)) / kSampleDatabaseName;
    const auto expectPictures = [&] {
        const auto fields = firstPictureFields(database);
        ASSERT_EQ(fields.size(), samplePlaces().size());
        size_t photographed = 0;
        for (const auto& [name, field] : fields) {
            SCOPED_TRACE(name);
            if (!place(name).photographed) {
                EXPECT_TRUE(field.empty());
                continue;
            }
            ++photographed;
            ASSERT_FALSE(field.empty());
            std::vector<uint8_t> dib;
            const Variant value(com::SafeArray::fromBytes(field));
            ASSERT_EQ(devsync::COlePictureField().FieldToBitmap(dib, value), 1);
            ASSERT_GE(dib.size(), 40u);
            EXPECT_EQ(framework::readI32LE(&dib[4]), kSamplePictureWidth);
            EXPECT_EQ(framework::readI32LE(&dib[8]), kSamplePictureHeight);
        }
        EXPECT_EQ(photographed, 2u);
    };
    expectPictures();

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE spot SET ole_object1 = NULL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_TRUE(firstPictureFields(database).at("東京駅").empty());
    ASSERT_EQ(runGenerator(torvek_testing::dataRoot(), seed()), 0);
    expectPictures();
}

TEST_F(SampleHome, TheMainProgramReopensTheSampleDatabaseUnlessTheUserChoseAnother) {
    const std::string general = "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\General";
    const fs::path database = fs::path(appservices::GetDatabasesFolder(false)) / kSampleDatabaseName;
    EXPECT_EQ(database.parent_path(), torvek_testing::dataRoot() / "data" / "Databases");
    // Stored relative to the home, so a copy of the home opens its own database.
    const std::string storedSample = std::string("data/Databases/") + kSampleDatabaseName;
    EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_CURRENT_USER, general, "DBmFileName"), storedSample);
    EXPECT_EQ(spotsIn(database), static_cast<int32_t>(samplePlaces().size()));

    struct Case {
        const char* what;
        std::string chosen;  // the user's database, "" for none
        std::string stored;  // what the run leaves in the user store
        bool removeSample;
    };
    const Case cases[] = {
        {"the user's own database and the sample kept", (torvek_testing::dataRoot() / "mine.dbm").string(), "mine.dbm",
         false},
        {"a database outside the home", "/srv/shared/theirs.dbm", "/srv/shared/theirs.dbm", false},
        {"the sample as an older build stored it", database.string(), storedSample, false},
        {"no database at all: the user closed it", "", "", false},
        {"the sample removed: made again, the choice kept", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        appservices::WriteRegistryString(registry::HKEY_CURRENT_USER, general, "DBmFileName", c.chosen);
        // A byte the run must keep: the database is the user's once made.
        { std::ofstream(database, std::ios::binary | std::ios::app) << 'x'; }
        const auto size = fs::file_size(database);
        if (c.removeSample) fs::remove(database);
        ASSERT_EQ(runGenerator(torvek_testing::dataRoot(), seed()), 0);
        EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_CURRENT_USER, general, "DBmFileName"), c.stored);
        if (c.removeSample) {
            EXPECT_EQ(spotsIn(database), static_cast<int32_t>(samplePlaces().size()));
        } else {
            EXPECT_EQ(fs::file_size(database), size);
        }
    }
}

TEST(SampleHomeRun, AHomeThatCannotBeMadeFailsTheRun) {
    const fs::path file = torvek_testing::dataRoot() / "taken";
    std::ofstream(file) << "a file where the home goes";
    EXPECT_EQ(runGenerator(file / "home", seed()), 1);
    EXPECT_EQ(runGenerator(file, seed()), 1);
}

}  // namespace

namespace {

// NavPilot exports routes and tracks there before it has ever closed; they are the user's alone.
TEST_F(SampleHome, TheRouteAndTrackFoldersAreThereForTheOwnerOnly) {
    for (const fs::path folder : {appservices::GetRouteFolder(false), appservices::GetTrackFolder(false)}) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        const fs::perms others = fs::perms::group_all | fs::perms::others_all;
        EXPECT_EQ(fs::status(folder).permissions() & others, fs::perms::none) << folder;
    }
}

TEST_F(SampleHome, TheSkinPicturesAreInTheWebFolder) {
    const fs::path folder = fs::path(appservices::GetWebFolder(false)) / "NavPilot";
    struct Case {
        const char* name;
        QSize size;
        QRgb bottom;  // the last row: the skin's fill colour for the backgrounds, the rim for the frames
    };
    const Case cases[] = {
        {"npbk11", {210, 240}, qRgb(0x29, 0xA1, 0x29)}, {"npbk12", {210, 240}, qRgb(0xA0, 0xA0, 0xA0)},
        {"npbk13", {210, 240}, qRgb(0xA6, 0x6A, 0x2C)}, {"npbk14", {210, 240}, qRgb(0xB2, 0xB2, 0x8E)},
        {"npbk21", {210, 240}, qRgb(0x00, 0x75, 0x24)}, {"npbk22", {210, 240}, qRgb(0x1E, 0x2A, 0x63)},
        {"npbk23", {210, 240}, qRgb(0x74, 0x4A, 0x00)}, {"npbk24", {210, 240}, qRgb(0x55, 0x55, 0x3A)},
        {"npbk121", {78, 78}, qRgb(0x60, 0x30, 0x10)},   {"npbk221", {78, 78}, qRgb(0x2A, 0x1A, 0x0C)},
        {"npbk00", {210, 24}, qRgb(0x2B, 0x32, 0x3A)},
    };
    for (const Case& c : cases) {
        const QImage img(QString::fromStdString((folder / (std::string(c.name) + ".bmp")).string()));
        ASSERT_FALSE(img.isNull()) << c.name;
        EXPECT_EQ(img.size(), c.size) << c.name;
        EXPECT_EQ(img.pixel(5, img.height() - 1) & 0xFFFFFF, c.bottom & 0xFFFFFF) << c.name;
        EXPECT_EQ(img.pixel(0, 3), img.pixel(img.width() - 1, 3)) << c.name;
        EXPECT_NE(img.pixel(5, 0), img.pixel(5, img.height() - 1)) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(SampleHome, TheShippedFormsAreInTheFormsFolderAndAUsersOwnIsKept) {
    const fs::path forms = appservices::GetFormsFolder(false);
    const fs::path shipped = fs::path(appservices::GetSystemFolder(false)) / torvek::kDefaultFormsFolder;
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name : {"標準.fst", "標準.fzt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(forms / name));
        EXPECT_EQ(bytes(forms / name), bytes(shipped / name));
    }
    // A form the user changed under the shipped name survives the next run.
    std::ofstream(forms / "標準.fst", std::ios::binary | std::ios::trunc) << "the user's own";
    ASSERT_EQ(runGenerator(torvek_testing::dataRoot(), seed()), 0);
    EXPECT_EQ(bytes(forms / "標準.fst"), "the user's own");
    EXPECT_EQ(bytes(forms / "標準.fzt"), bytes(shipped / "標準.fzt"));
}

}  // namespace
