// What the navigation export writes, the navigation import gives back: for every kind and every
// model the records go through the export wizard's model onto a card in a temporary folder and
// come back through the import wizard's model, compared field by field.
#include "devsync/app/navi_export_model.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/tests/navi_import_test_support.h"
#include "devsync/camera/camera_pictures.h"

#include <QImage>

namespace {

using namespace devsync;
using namespace navi_import_testing;

struct ModelCase {
    int button;
    int model;
};
constexpr ModelCase kModels[] = {{NaviExportModel::kButtonVol1, kNaviModel1},
                                 {NaviExportModel::kButtonVol23, kNaviModel2},
                                 {NaviExportModel::kButtonTypeII, kNaviModel3}};

NaviExportModel exportModel(std::string& drive, NaviDataKind kind, int button) {
    NaviExportModel m(drive);
    m.ChooseKind(kind);
    m.CheckModelButton(button);
    m.LeaveKindPage();
    return m;
}

// The import of the file the export wrote, every row chosen.
void importAll(NaviImportModel& in, NaviDataKind kind, const std::string& file) {
    in.SetKind(kind);
    in.FileChosen(file);
    ASSERT_TRUE(in.LeaveKindPage());
    in.ReadFile();
    std::vector<std::size_t> rows(in.RowCount());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    ASSERT_TRUE(in.LeaveListPage(rows)) << file;
}

NaviExportSpot spot(const char* name, const char* reading, const char* phone, int32_t dx, int32_t dy,
                    bool picture = false) {
    NaviExportSpot s;
    s.name = name;
    s.reading = reading;
    s.phone = phone;
    s.longitude = kTokyoX + dx;
    s.latitude = kTokyoY + dy;
    s.hasPicture = picture;
    return s;
}

TEST(NaviRoundTrip, PointsComeBackAsTheyWereWrittenForEveryModel) {
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.model);
        Messages messages;
        const fs::path root = torvek_testing::dataRoot() / ("points-card-" + std::to_string(c.model));
        fs::create_directories(root);
        std::string drive = root.string();
        // As the sample database holds them: a kanji name with a reading that ends in a digit, a
        // katakana reading, the home point, a name longer than the device takes, no phone.
        std::vector<NaviExportSpot> spots = {
            spot("大手町", "みせ2", "03-3211-0000", 0, 0, true),
            spot("日本橋", "ニホンバシ", "03(3241)1234", 2560, -1280),
            spot("自宅", "じたく", "", -5120, 2560),
            spot("とても長い名前のスポットです", "ながい", "0312345678901234", 9000, 9000),
        };
        NaviExportModel out = exportModel(drive, kNaviPoints, c.button);
        ASSERT_TRUE(out.LeaveSpotPage(spots));
        out.FillPointFile();
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const std::vector<uint8_t> dib = PackedDib24(image);
        out.SetPictureSource([&](const NaviExportSpot& s) { return s.hasPicture ? dib : std::vector<uint8_t>(); });
        // A mark and a 3-D mark the user chose on the points page.
        out.ApplyMark({1}, 12);
        out.Apply3dMark({1}, 7);
        ASSERT_TRUE(out.LeavePointPage("Ｔｏｒｖｅｋ"));
        out.ComputeDestination();
        ASSERT_TRUE(out.Finish());
        const NaviPointFile& written = out.pointFile();

        std::string importDrive;
        NaviImportModel in(importDrive);
        importAll(in, kNaviPoints, out.destination());
        EXPECT_EQ(in.model(), c.model);
        const NaviPointFile& read = in.points();
        EXPECT_EQ(read.groupName, "Ｔｏｒｖｅｋ");
        ASSERT_EQ(read.size(), spots.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(written.names[i]);
            EXPECT_EQ(read.names[i], written.names[i]);
            EXPECT_EQ(read.readings[i], written.readings[i]);
            EXPECT_EQ(read.phones[i], written.phones[i]);
            EXPECT_EQ(read.marks[i], written.marks[i]);
            // The first model has no 3-D marks.
            EXPECT_EQ(read.marks3d[i], c.model == kNaviModel1 ? 0 : written.marks3d[i]);
            EXPECT_EQ(read.sounds[i], written.sounds[i]);
            EXPECT_EQ(read.longitudes[i], written.longitudes[i]);
            EXPECT_EQ(read.latitudes[i], written.latitudes[i]);
            if (c.model == kNaviModel3 && !written.pictures[i].empty()) {
                const auto file = CardPictureFile(root, read.pictures[i]);
                ASSERT_TRUE(file) << read.pictures[i];
                EXPECT_EQ(*file, fs::canonical(written.pictures[i]));
            } else {
                EXPECT_EQ(read.pictures[i], "");
            }
        }
        // What the points page showed is what the device got: names and readings in its forms.
        EXPECT_EQ(written.names[0], "大手町");
        EXPECT_EQ(written.readings[0], "みせ");
        EXPECT_EQ(written.readings[1], "にほんばし");
        EXPECT_EQ(written.marks[2], 1);
        EXPECT_EQ(written.marks[1], 12);
        EXPECT_EQ(c.model == kNaviModel3, !written.pictures[0].empty());
        EXPECT_EQ(messages.texts().back(), kNaviExportDoneText);
    }
}

TEST(NaviRoundTrip, RoutesComeBackAsTheyWereWrittenForEveryModel) {
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.model);
        Messages messages;
        const fs::path root = torvek_testing::dataRoot() / ("routes-card-" + std::to_string(c.model));
        fs::create_directories(root);
        std::string drive = root.string();
        NaviExportModel out = exportModel(drive, kNaviRoutes, c.button);
        // As many routes as the model takes, the first with all seven points.
        const std::size_t count = c.model == kNaviModel3 ? 1 : 3;
        for (std::size_t r = 0; r < count; ++r) {
            ASSERT_TRUE(out.NewRoute());
            const std::size_t points = r == 0 ? kNaviRouteMaxPoints : 2 + r;
            for (std::size_t p = 0; p < points; ++p) {
                const std::string name = p == 0 ? "大手町" : "経由地" + std::to_string(p);
                ASSERT_TRUE(out.AddPoint({name, kTokyoX + static_cast<int32_t>(p * 700 + r),
                                          kTokyoY - static_cast<int32_t>(p * 300), kNaviVia}));
            }
        }
        ASSERT_TRUE(out.LeaveRoutePage());
        out.ComputeDestination();
        ASSERT_TRUE(out.Finish());
        const NaviRouteFile& written = out.routeFile();

        std::string importDrive;
        NaviImportModel in(importDrive);
        importAll(in, kNaviRoutes, out.destination());
        const NaviRouteFile& read = in.routes();
        ASSERT_EQ(read.routes.size(), count);
        for (std::size_t r = 0; r < count; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(read.routes[r].name, written.routes[r].name);
            EXPECT_EQ(read.routes[r].viaCount(), written.routes[r].viaCount());
            EXPECT_EQ(read.routes[r].points(), written.routes[r].points());
        }
        EXPECT_EQ(read.routes[0].points().size(), kNaviRouteMaxPoints);
        EXPECT_EQ(read.routes[0].points().front().kind, kNaviStart);
        EXPECT_EQ(read.routes[0].points().back().kind, kNaviGoal);
        EXPECT_EQ(messages.texts().back(), kNaviExportDoneText);
    }
}

TEST(NaviRoundTrip, TracksComeBackAsTheyWereWrittenForEveryModel) {
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.model);
        Messages messages;
        const fs::path root = torvek_testing::dataRoot() / ("tracks-card-" + std::to_string(c.model));
        fs::create_directories(root);
        std::string drive = root.string();
        NaviExportModel out = exportModel(drive, kNaviTracks, c.button);
        std::vector<std::pair<int32_t, int32_t>> points;
        for (int32_t i = 0; i < 250; ++i) points.emplace_back(kTokyoX + i * 97, kTokyoY - i * 41 + (i % 7) * 13);
        ASSERT_TRUE(out.LeaveTrackPage({{"皇居一周", points}}));
        out.ComputeDestination();
        ASSERT_TRUE(out.Finish());

        std::string importDrive;
        NaviImportModel in(importDrive);
        importAll(in, kNaviTracks, out.destination());
        const NaviTrackFile& read = in.track();
        EXPECT_EQ(read.name, out.trackFile().name);
        EXPECT_EQ(read.longitudes, out.trackFile().longitudes);
        EXPECT_EQ(read.latitudes, out.trackFile().latitudes);
        ASSERT_EQ(read.longitudes.size(), points.size());
        EXPECT_EQ(read.longitudes[249], points[249].first);
        EXPECT_EQ(read.latitudes[249], points[249].second);
        EXPECT_EQ(messages.texts().back(), kNaviExportDoneText);
    }
}

}  // namespace
