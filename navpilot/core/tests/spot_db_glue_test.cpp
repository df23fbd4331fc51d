// The record database glue over the registered RecGrid controls, offscreen: user databases made by
// RecLib's own fixture builder, spot objects made by the map module, and what was stored read back
// through a RecLib connection of the test's own once the glue has closed the file.
#include "navpilot/core/dbglue/spot_db_glue.h"

#include "appservices/spot_directory.h"
#include "chartview/chartview_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"
#include "testing/ordinary_user.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace fs = std::filesystem;
namespace S = chartview::spot;

// A new user database in the test's data root, with spots and one figure of every type.
std::string userDatabase(const std::string& name = "user.dbm") {
    return torvek_testing::makeSpotDb((torvek_testing::dataRoot() / name).string()).path;
}

com::Ptr<com::IDispatch> newSpot() {
    auto spot = com::tryCreateInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    EXPECT_TRUE(spot) << "the map module is not registered";
    return spot;
}

com::Variant int32Array(const std::vector<int32_t>& values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// A figure as the record pages store one: a route spot or a track spot with a name.
com::Ptr<com::IDispatch> figure(com::DISPID create, const std::string& name, const std::vector<int32_t>& points) {
    auto spot = newSpot();
    if (!spot) return spot;
    EXPECT_TRUE(com::call(spot.get(), create, int32Array(points)).toBool());
    com::putProperty(spot.get(), S::Label, name);
    return spot;
}

std::vector<int32_t> coordinatesOf(com::IDispatch* spot) {
    const com::Variant object = com::call(spot, S::GetObject);
    std::vector<int32_t> values;
    if (!(object.type() & com::VT_ARRAY)) return values;
    const com::SafeArray a = com::SafeArray::copyOf(object.parray);
    for (uint32_t i = 0; i < a.size(); ++i) values.push_back(a.at(a.lowerBound() + static_cast<int32_t>(i)).toInt32());
    return values;
}

struct Rows {
    int32_t spots = -1, objects = -1;
    friend bool operator==(const Rows&, const Rows&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rows& r) { return out << r.spots << " spots, " << r.objects << " objects"; }

// The rows of the file as a connection of the test's own sees them.
Rows rowsOf(const std::string& path) {
    Rows rows;
    reclib::CMWDBInterface c;
    EXPECT_EQ(c.OpenDB(path, 0), reclib::kOk);
    c.GetSpotTable().GetRecordNum(rows.spots);
    c.GetObjectTable().GetRecordNum(rows.objects);
    c.CloseDB();
    return rows;
}

struct StoredFigure {
    int32_t type = 0;
    std::string name;
    std::vector<int32_t> coordinates;
};

// Every figure row, restored.
std::vector<StoredFigure> figuresOf(const std::string& path) {
    std::vector<StoredFigure> figures;
    reclib::CMWDBInterface c;
    EXPECT_EQ(c.OpenDB(path, 0), reclib::kOk);
    int32_t count = 0;
    c.GetObjectTable().GetRecordNum(count);
    for (int32_t i = 0; i < count; ++i) {
        com::Ptr<com::IDispatch> spot;
        EXPECT_EQ(c.GetObjectTable().GetRecordInfo(static_cast<uint32_t>(i), reclib::kFullDetail, spot), reclib::kOk);
        if (!spot) continue;
        figures.push_back({com::getProperty(spot.get(), S::Type).toInt32(),
                           com::getProperty(spot.get(), S::Label).toString(), coordinatesOf(spot.get())});
    }
    c.CloseDB();
    return figures;
}

// An object that answers no IDispatch, and says when it goes.
class NoDispatch : public com::Object<NoDispatch, com::IPersist> {
public:
    explicit NoDispatch(bool* gone = nullptr) : gone_(gone) {}
    ~NoDispatch() override {
        if (gone_) *gone_ = true;
    }
    com::HRESULT GetClassID(com::CLSID*) override { return com::E_NOTIMPL; }

private:
    bool* gone_;
};

// An automation object that is no spot object: the engine finds no record kind in it.
class NotASpot : public com::Object<NotASpot, com::IDispatch> {
public:
    int32_t ping() { return 1; }
    static constexpr auto members = com::members(com::method(1, "Ping", &NotASpot::ping));
};

QList<QWidget*> childWidgets(const QWidget& parent) {
    return parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

class SpotDbGlueTest : public ::testing::Test {
protected:
    QWidget mainWindow;
};

TEST_F(SpotDbGlueTest, ARouteAndATrackStoredComeBackAsRows) {
    const std::string path = userDatabase();
    const Rows before = rowsOf(path);
    const std::vector<int32_t> routePoints = {128'809'359, 32'883'794, 128'796'180, 32'887'480,
                                              128'747'981, 32'891'535};
    const std::vector<int32_t> trackPoints = {128'809'359, 32'883'794, 128'809'900, 32'884'200,
                                              128'810'600, 32'884'900, 128'811'100, 32'885'600};
    auto route = figure(S::CreateRoute, "通勤ルート", routePoints);
    auto track = figure(S::CreatePolypoints, "帰り道", trackPoints);
    ASSERT_TRUE(route && track);
    const std::vector<int32_t> routeShape = coordinatesOf(route.get());
    const std::vector<int32_t> trackShape = coordinatesOf(track.get());

    CSpotDbGlue glue;
    ASSERT_TRUE(glue.CreateControls(path, &mainWindow));
    // The list is a hidden child of the window given; the engine shows nothing at run time.
    ASSERT_TRUE(glue.listWidget());
    EXPECT_EQ(glue.listWidget()->parentWidget(), &mainWindow);
    EXPECT_TRUE(glue.listWidget()->isHidden());
    EXPECT_FALSE(glue.engineWidget());

    EXPECT_TRUE(glue.AddSpotObject(std::move(route)));
    EXPECT_TRUE(glue.AddSpotObject(std::move(track)));
    glue.CloseDatabase();
    // The widgets stay until the glue goes.
    EXPECT_TRUE(glue.listWidget());

    EXPECT_EQ(rowsOf(path), (Rows{before.spots, before.objects + 2}));
    const std::vector<StoredFigure> figures = figuresOf(path);
    ASSERT_EQ(static_cast<int32_t>(figures.size()), before.objects + 2);
    const auto stored = [&](const std::string& name) {
        const auto it = std::find_if(figures.begin(), figures.end(), [&](const StoredFigure& f) { return f.name == name; });
        return it == figures.end() ? StoredFigure{} : *it;
    };
    const StoredFigure storedRoute = stored("通勤ルート");
    const StoredFigure storedTrack = stored("帰り道");
    EXPECT_EQ(storedRoute.type, chartview::lumvixObjectRoute);
    EXPECT_EQ(storedRoute.coordinates, routeShape);
    EXPECT_EQ(storedTrack.type, chartview::lumvixObjectPolypoints);
    EXPECT_EQ(storedTrack.coordinates, trackShape);
}

// The page that stores lists the database through the database directory the whole time; the
// glue opens it a second time for the store.
TEST_F(SpotDbGlueTest, StoresWhileTheDatabaseDirectoryListsTheDatabase) {
    const std::string path = userDatabase();
    const Rows before = rowsOf(path);
    auto directory = com::tryCreateInstance<spotdir::IDBOperation>("SpotDirectoryService.RecordDirectory.1");
    ASSERT_TRUE(directory) << "the database directory is not registered";
    ASSERT_EQ(directory->Open(com::Bstr(path).get(), 0), com::S_OK);

    CSpotDbGlue glue;
    ASSERT_TRUE(glue.CreateControls(path, &mainWindow));
    EXPECT_TRUE(glue.AddSpotObject(figure(S::CreatePolypoints, "軌跡", {128'809'359, 32'883'794, 128'809'900, 32'884'200})));
    glue.CloseDatabase();
    EXPECT_EQ(directory->Close(), com::S_OK);
    EXPECT_EQ(rowsOf(path), (Rows{before.spots, before.objects + 1}));
}

// Whatever keeps the database from opening, the glue is left as constructed: no control, nothing
// to close, and a later try works once the cause is gone.
TEST_F(SpotDbGlueTest, ADatabaseThatCannotBeOpenedLeavesNoControl) {
    TORVEK_RUN_AS_ORDINARY_USER();
    const std::string path = userDatabase();
    const std::string other = userDatabase("other.dbm");
    const Rows otherBefore = rowsOf(other);
    QWidget otherWindow;
    CSpotDbGlue holder;
    reclib::CMwConvert partner;
    struct Case {
        const char* what;
        std::string file;
        std::function<void()> before, after;
    } cases[] = {
        {"missing", (torvek_testing::dataRoot() / "missing.dbm").string(), [] {}, [] {}},
        {"not a database", (torvek_testing::dataRoot() / "folder.dbm").string(),
         [] { fs::create_directories(torvek_testing::dataRoot() / "folder.dbm"); }, [] {}},
        {"read-only", path,
         [&] {
             fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         [&] { fs::permissions(path, fs::perms::owner_write, fs::perm_options::add); }},
        {"in use by another connection", path, [&] { ASSERT_EQ(partner.OpenDB(path), reclib::kOk); },
         [&] { partner.CloseDB(); }},
        // The process's engine holds one database for every engine control: the holder's stays open.
        {"engine holding another database", path, [&] { ASSERT_TRUE(holder.CreateControls(other, &otherWindow)); },
         [&] {
             EXPECT_TRUE(holder.AddSpotObject(figure(S::CreatePolypoints, "残る", {1, 2, 3, 4})));
             holder.CloseDatabase();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        CSpotDbGlue glue;
        EXPECT_FALSE(glue.CreateControls(c.file, &mainWindow));
        EXPECT_TRUE(childWidgets(mainWindow).isEmpty());
        EXPECT_FALSE(glue.listWidget());
        glue.CloseDatabase();
        EXPECT_FALSE(glue.AddSpotObject(newSpot()));
        c.after();
        if (c.file == path) {
            ASSERT_TRUE(glue.CreateControls(path, &mainWindow));
            glue.CloseDatabase();
        }
    }
    EXPECT_EQ(rowsOf(other), (Rows{otherBefore.spots, otherBefore.objects + 1}));
}

TEST_F(SpotDbGlueTest, ObjectsTheEngineCannotStoreAreRefusedAndTheDatabaseKeepsItsRows) {
    const std::string path = userDatabase();
    const Rows before = rowsOf(path);
    CSpotDbGlue glue;
    ASSERT_TRUE(glue.CreateControls(path, &mainWindow));

    // The reference handed over goes with the call.
    bool gone = false;
    EXPECT_FALSE(glue.AddSpotObject(com::make<NoDispatch>(&gone)));
    EXPECT_TRUE(gone);
    EXPECT_FALSE(glue.AddSpotObject(nullptr));
    // An automation object without a record kind: the engine's refusal is the glue's answer.
    EXPECT_FALSE(glue.AddSpotObject(com::make<NotASpot>()));
    glue.CloseDatabase();
    // Without an engine nothing is stored either.
    EXPECT_FALSE(glue.AddSpotObject(figure(S::CreatePolypoints, "閉じた後", {1, 2, 3, 4})));
    EXPECT_FALSE(CSpotDbGlue().AddSpotObject(figure(S::CreatePolypoints, "作る前", {1, 2, 3, 4})));

    EXPECT_EQ(rowsOf(path), before);
}

// A glue that goes without closing lets the database go: the next store is not refused.
TEST_F(SpotDbGlueTest, AGlueThatGoesClosesItsDatabase) {
    const std::string path = userDatabase();
    {
        CSpotDbGlue glue;
        ASSERT_TRUE(glue.CreateControls(path, &mainWindow));
        EXPECT_FALSE(childWidgets(mainWindow).isEmpty());
    }
    EXPECT_TRUE(childWidgets(mainWindow).isEmpty());
    CSpotDbGlue next;
    ASSERT_TRUE(next.CreateControls(path, &mainWindow));
    // Asked again, it closes what it had open before opening.
    EXPECT_TRUE(next.CreateControls(userDatabase("second.dbm"), &mainWindow));
    EXPECT_EQ(childWidgets(mainWindow).size(), 1);
    next.CloseDatabase();
}

}  // namespace
}  // namespace navpilot
