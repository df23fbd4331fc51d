// DevSync used as a person would: the built program on a copy of the sample home, in an X server of
// its own, driven with real key and pointer input; what it shows is read from its probe lines and
// from the screen, what it wrote from the folders standing for the cards.
#include "testing/desktop/scenario.h"
#include "devsync/app/camera_models.h"
#include "devsync/app/camera_wizards.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_export_model.h"
#include "devsync/app/navi_export_wizard.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/navi_import_wizard.h"
#include "devsync/app/opening_wizard.h"
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/shared_pages.h"
#include "devsync/app/tests/camera_test_support.h"
#include "devsync/app/user_database.h"
#include "devsync/exchange/navi_files.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/desktop/shared_session.h"
#include "testing/program/program_checks.h"
#include "testing/small_disk.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
using torvek_testing::ProbeSeen;
using torvek_testing::Scenario;
using torvek_testing::XSession;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;
constexpr const char* kProfileKey = "Software\\Quarrow Corporation\\Torvek\\5.0\\DevSync";
// The sample database as the program keeps it in its recent list: relative to the home.
constexpr const char* kSampleDatabase = "data/Databases/サンプル.dbm";

XSession& session() { return torvek_testing::sharedXSession(); }

// A copy of the sample home whose DevSync profile holds `general` (CardDrive, CameraDrive) and the
// recent databases given.
fs::path devSyncHome(const std::string& name, const std::map<std::string, std::string>& general,
                     const std::vector<std::string>& recent = {kSampleDatabase}) {
    const fs::path home = torvek_testing::dataRoot() / ("home-" + name);
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    const std::string own = std::getenv("TORVEK_HOME");
    ::setenv("TORVEK_HOME", home.c_str(), 1);
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, std::string(kProfileKey) + "\\General",
                                  registry::KEY_WRITE, key),
              registry::ERROR_SUCCESS);
    for (const auto& [value, text] : general) EXPECT_EQ(key.setString(value, text), registry::ERROR_SUCCESS);
    registry::Key list;
    EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, std::string(kProfileKey) + "\\Recent DBMFile List",
                                  registry::KEY_WRITE, list),
              registry::ERROR_SUCCESS);
    for (size_t i = 0; i < recent.size(); ++i)
        EXPECT_EQ(list.setString("DBMFile" + std::to_string(i + 1), recent[i]), registry::ERROR_SUCCESS);
    ::setenv("TORVEK_HOME", own.c_str(), 1);
    return home;
}

fs::path folderFor(const std::string& name) {
    const fs::path folder = torvek_testing::dataRoot() / name;
    fs::create_directories(folder);
    return folder;
}

// The screen inside a window shows a light face with dark text on it, not a black rectangle.
void expectDrawn(const QImage& image, const std::string& what) {
    ASSERT_FALSE(image.isNull()) << what;
    int black = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (grey < 30) ++black;
            if (grey < 110) ++dark;
        }
    const int total = image.width() * image.height();
    EXPECT_LT(black, total / 4) << what << ": the window is black";
    EXPECT_GT(dark, 40) << what << ": no text is drawn";
}

// A text as a report line carries it: line breaks become blanks.
std::string reported(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// A wizard's buttons, as Qt names them.
constexpr const char* kWizardBack = "__qt__passive_wizardbutton0";
constexpr const char* kWizardNext = "__qt__passive_wizardbutton1";
constexpr const char* kWizardFinish = "qt_wizard_finish";

// DevSync started on a home; its main dialog's buttons found by the keyboard.
class DevSync {
public:
    explicit DevSync(const fs::path& home) : s_(session(), {.program = "DevSync", .home = home}) {}

    Scenario& s() { return s_; }

    bool start() {
        if (!s_.start() || !s_.focusFrame()) return false;
        // The buttons, each reached once by Tab.
        for (const auto& line : s_.run().lines()) note(line.event);
        for (int press = 0; press < 12 && buttons_.size() < 9; ++press) {
            const auto moves = s_.pressForFocus("Tab");
            if (!moves) return false;
            for (const ProbeSeen& seen : *moves)
                if (seen.className == "QPushButton") buttons_[seen.name] = seen.rect;
        }
        return buttons_.size() == 9;
    }

    // Clicks a button of the main dialog.
    bool click(int id) {
        const auto at = buttons_.find(std::to_string(id));
        from_ = s_.run().lines().size();
        return at != buttons_.end() && s_.x().click(at->second.center());
    }
    // Clicks a button of the main dialog and answers the window it opened.
    std::optional<ProbeSeen> open(int id, const std::string& windowClass) {
        if (!click(id)) return std::nullopt;
        const auto line = after("window " + windowClass + " ");
        if (!line || !s_.settle()) return std::nullopt;
        return Scenario::seenIn(line->event);
    }

    // The first report line starting with `prefix` since the last input was sent.
    std::optional<torvek_testing::ReportLine> after(const std::string& prefix) {
        return s_.run().waitForPrefix(prefix, from_, kPatience);
    }

    // The next message box since the last input: its text, and its face as the screen shows it
    // checked; then closed with `key` (Return presses its default button).
    std::optional<std::string> box(const std::string& key = "Return") {
        const std::string event = std::string(ui::kEventMessageBox) + " ";
        const auto said = after(event);
        if (!said) return std::nullopt;
        const auto window = s_.run().waitForPrefix("window QMessageBox ", from_, kPatience);
        if (!window || !s_.settle()) return std::nullopt;
        const ProbeSeen seen = Scenario::seenIn(window->event);
        const std::string text = said->event.substr(event.size());
        expectDrawn(s_.x().grab(seen.rect), "the box \"" + text + "\"");
        if (!keys({key})) return std::nullopt;
        return text;
    }

    // Keys into the window in front, and everything they started handled.
    bool keys(const std::vector<std::string>& keys) {
        from_ = s_.run().lines().size();
        return s_.x().key(keys) && s_.settle();
    }
    bool type(const std::string& text) {
        from_ = s_.run().lines().size();
        return s_.x().type(text) && s_.settle();
    }

    // Tab until the widget of `className` and `name` has the focus.
    bool tabTo(const std::string& className, const std::string& name) {
        from_ = s_.run().lines().size();
        for (int press = 0; press < 16; ++press) {
            const auto moves = s_.pressForFocus("Tab");
            if (!moves) return false;
            for (const ProbeSeen& seen : *moves)
                if (seen.className == className && seen.name == name) return true;
        }
        return false;
    }

    // Tab until the widget named `name` (of whatever class) has the focus: where it is on screen.
    std::optional<ProbeSeen> tabToNamed(const std::string& name) {
        from_ = s_.run().lines().size();
        for (int press = 0; press < 16; ++press) {
            const auto moves = s_.pressForFocus("Tab");
            if (!moves) return std::nullopt;
            for (const ProbeSeen& seen : *moves)
                if (seen.name == name) return seen;
        }
        return std::nullopt;
    }

    // A click with the pointer, and everything it started handled.
    bool clickAt(QPoint at) {
        from_ = s_.run().lines().size();
        return s_.x().click(at) && s_.settle();
    }
    // The widget named `name` in the window in front (a wizard's button among them: kWizardNext
    // ...) found by Tab, then clicked with the pointer.
    bool clickNamed(const std::string& name) {
        const auto seen = tabToNamed(name);
        return seen && clickAt(seen->rect.center());
    }

    // The wizard page's button `button` pressed by the keyboard, and the file dialog it opens given
    // `path`.
    bool chooseThrough(const std::string& button, const fs::path& path) {
        return tabTo("QPushButton", button) && keys({"space"}) && after("window QFileDialog") && type(path.string()) &&
               keys({"Return"});
    }
    // On the camera import's picture page: its add button, and the file dialog given `picture`.
    bool addPicture(const fs::path& picture) { return chooseThrough("1000", picture); }

    // The opening picture's wizard opened and walked to its last page with `picture` typed in.
    bool openingUpToFinish(const fs::path& picture) {
        return open(devsync::kIdOpening, "QWizard") && keys({"alt+n"}) && tabTo("QLineEdit", "1008") &&
               type(picture.string()) && keys({"alt+n"}) && keys({"alt+n"});
    }

    // On a database page: the first recent database chosen, then Next (or Finish on a last page).
    bool chooseRecentDatabase(const std::string& next = "alt+n") {
        return tabTo("QListWidget", "1021") && keys({"Home"}) && keys({next});
    }

private:
    void note(const std::string& event) {
        const ProbeSeen seen = Scenario::seenIn(event);
        if (event.rfind("focus QPushButton ", 0) == 0) buttons_[seen.name] = seen.rect;
    }

    static constexpr std::chrono::milliseconds kPatience{60000};

    Scenario s_;
    std::map<std::string, QRect> buttons_;
    size_t from_ = 0;  // the report's length when the last input was sent
};

// The rows of text a list or tree shows, as the screen has them: for each, a point on its first
// mark (an icon or the text's first stroke), top to bottom. Rows are told apart by the blank lines
// of the list's ground between them; a row cut off at the bottom counts too.
std::vector<QPoint> rowsOnScreen(const QImage& image, QPoint origin) {
    constexpr int kInset = 3;  // the frame
    // The ground is the colour most of the area shows (a corner may hold a scroll bar).
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    const auto inked = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
                   std::abs(qBlue(c) - qBlue(ground)) > 60;
    };
    std::vector<QPoint> rows;
    int top = -1, firstX = image.width();
    for (int y = kInset; y < image.height() - kInset; ++y) {
        int left = -1;
        // The left part only: a scroll bar runs down the right edge.
        for (int x = kInset; x < image.width() * 3 / 5 && left < 0; ++x)
            if (inked(x, y)) left = x;
        if (left >= 0) {
            if (top < 0) top = y;
            firstX = std::min(firstX, left);
        } else if (top >= 0) {
            if (y - top >= 6) rows.push_back(origin + QPoint(firstX + 6, (top + y) / 2));
            top = -1;
            firstX = image.width();
        }
    }
    if (top >= 0 && image.height() - kInset - top >= 6)
        rows.push_back(origin + QPoint(firstX + 6, (top + image.height() - kInset) / 2));
    return rows;
}

// How many pixels of a window's picture are near a colour.
int pixelsNear(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

// What the program reported last, for a step that did not come through.
std::string lastLines(Scenario& s) {
    std::string text = s.error() + "\nthe report's last lines:";
    const auto& lines = s.run().lines();
    for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) text += "\n  " + lines[i].event;
    return text;
}

#define ASSERT_STEP(step) ASSERT_TRUE(step) << lastLines(app.s())

// Points written to a folder standing for a navigation card and read back: the export walked with
// its defaults (the first kind, the last model) over every spot of the sample database, its refusal
// of an empty database field and its completion drawn; the import lists the file's group and
// points and stores them.
TEST(DevSyncScenario, PointsGoToTheCardAndComeBack) {
    const fs::path card = folderFor("navi-card");
    DevSync app(devSyncHome("points", {{"CardDrive", card.string()}}));
    ASSERT_STEP(app.start());

    const auto wizard = app.open(devsync::kIdNaviExport, "QWizard");
    ASSERT_STEP(wizard);
    ASSERT_STEP(app.keys({"alt+n"}));                 // points, the container model
    ASSERT_STEP(app.keys({"alt+n"}));                 // the database field is empty
    EXPECT_EQ(app.box(), devsync::kNoFileNameText);
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after("focus QTreeWidget 1023"));
    ASSERT_STEP(app.keys({"alt+n"}));                 // nothing chosen: refused over the hosted controls
    EXPECT_EQ(app.box(), devsync::kNoSpotToExportText);
    ASSERT_STEP(app.keys({"ctrl+a", "alt+n"}));       // every spot
    ASSERT_STEP(app.after("focus QLineEdit 1009"));
    // The points page's map opens on the points: map colours, not a blank frame.
    const QRect& w = wizard->rect;
    const QRect right(w.x() + w.width() * 72 / 100, w.y() + w.height() * 15 / 100, w.width() * 22 / 100,
                      w.height() * 45 / 100);
    // A blank frame is white with the centre cross; a map has its paper tone, roads and names.
    const auto coloursIn = [](const QImage& image) {
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xF0F0F0);
        return colours.size();
    };
    QImage map = app.s().x().grab(right);
    for (int wait = 0; wait < 10 && coloursIn(map) < 12; ++wait) {  // the map draws as its tiles come
        app.s().settle();
        map = app.s().x().grab(right);
    }
    EXPECT_GE(coloursIn(map), 12u) << "the points page's map shows nothing";
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kNaviExportDoneText);
    const fs::path file = card / "point" / "TK000001.V01";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 21900u);
    devsync::NaviPointFile written;
    int model = 0;
    ASSERT_EQ(written.Read(file, model), devsync::NaviRead::Ok);
    EXPECT_EQ(written.groupName, "Ｔｏｒｖｅｋ");
    ASSERT_GE(written.size(), 1u);

    ASSERT_STEP(app.open(devsync::kIdNaviImport, "QWizard"));
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.type(file.string()));
    ASSERT_STEP(app.keys({"alt+n"}));
    const auto listed = app.after(devsync::kEventImportList);
    ASSERT_STEP(listed);
    EXPECT_EQ(listed->event, std::string(devsync::kEventImportList) + " " + std::to_string(written.size()) +
                                 " グループ名：Ｔｏｒｖｅｋ");
    ASSERT_STEP(app.keys({"alt+n"}));  // nothing chosen: refused beside the confirmation map
    EXPECT_EQ(app.box(), devsync::kNoPointSelectedText);
    ASSERT_STEP(app.tabTo("QTreeWidget", "1021"));
    ASSERT_STEP(app.keys({"ctrl+a", "alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kImportDoneText);
    EXPECT_TRUE(app.s().run().running());
}

// On the export's route page after 新規ルート: the recent database chosen, then its first two spots
// added from the spot list (1002 new route, 1001 add, 1023 the spot list).
void addTwoSpotsToTheNewRoute(DevSync& app) {
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after("focus QTreeWidget 1023"));
    for (const char* step : {"1002", "first", "1001", "second", "1001"}) {
        const std::string name = step;
        if (name == "first" || name == "second") {
            ASSERT_STEP(app.tabTo("QTreeWidget", "1023"));
            ASSERT_STEP(app.keys({name == "first" ? "Home" : "Down", "space"}));
            continue;
        }
        ASSERT_STEP(app.tabTo("QPushButton", name));
        ASSERT_STEP(app.keys({"space"}));
    }
}

// On the import's file page with a file of one route typed: Next lists its one group, which is
// chosen whole and imported into the recent database (routes finish on the database page).
void importTheOneListedRoute(DevSync& app) {
    ASSERT_STEP(app.keys({"alt+n"}));
    const auto listed = app.after(devsync::kEventImportList);
    ASSERT_STEP(listed);
    EXPECT_EQ(listed->event, std::string(devsync::kEventImportList) + " 1 ");
    ASSERT_STEP(app.tabTo("QTreeWidget", "1021"));
    ASSERT_STEP(app.keys({"ctrl+a", "alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase("alt+f"));
    EXPECT_EQ(app.box(), devsync::kImportDoneText);
}

// A route of two spots made on the selection page (新規ルート, then ↓スポットから追加 twice), written
// to the card and read back.
TEST(DevSyncScenario, ARouteGoesToTheCardAndComesBack) {
    const fs::path card = folderFor("navi-card-routes");
    DevSync app(devSyncHome("routes", {{"CardDrive", card.string()}}));
    ASSERT_STEP(app.start());

    // A route: 新規ルート, then two spots added from the spot list.
    ASSERT_STEP(app.open(devsync::kIdNaviExport, "QWizard"));
    ASSERT_STEP(app.keys({"Down"}));  // ルート
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_NO_FATAL_FAILURE(addTwoSpotsToTheNewRoute(app));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kNaviExportDoneText);
    const fs::path routes = card / "route" / "TK000001.V01";
    ASSERT_TRUE(fs::exists(routes));

    ASSERT_STEP(app.open(devsync::kIdNaviImport, "QWizard"));
    ASSERT_STEP(app.keys({"Down"}));  // ルート
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.type(routes.string()));
    ASSERT_NO_FATAL_FAILURE(importTheOneListedRoute(app));
    EXPECT_TRUE(app.s().run().running());
}

// A route written under a name typed on the last page, without an ending: the file gets the ending
// of its format and the import reads it by that name, typed in turn; the name as first typed
// (no such file) is refused with a message naming it, on the first page.
TEST(DevSyncScenario, ARouteExportedUnderATypedNameImportsBack) {
    const fs::path card = folderFor("navi-card-typed");
    DevSync app(devSyncHome("typed", {{"CardDrive", card.string()}}));
    ASSERT_STEP(app.start());

    ASSERT_STEP(app.open(devsync::kIdNaviExport, "QWizard"));
    ASSERT_STEP(app.keys({"Down"}));  // ルート, the container model
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_NO_FATAL_FAILURE(addTwoSpotsToTheNewRoute(app));
    ASSERT_STEP(app.keys({"alt+n"}));
    const fs::path typed = card / "my-route";
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.keys({"ctrl+a"}));
    ASSERT_STEP(app.type(typed.string()));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kNaviExportDoneText);
    const fs::path written = card / "my-route.V01";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(typed));
    devsync::NaviRouteFile check;
    ASSERT_EQ(check.Read(written), devsync::NaviRead::Ok);
    ASSERT_EQ(check.routes.size(), 1u);

    ASSERT_STEP(app.open(devsync::kIdNaviImport, "QWizard"));
    ASSERT_STEP(app.keys({"Down"}));  // ルート
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.type(typed.string()));
    ASSERT_STEP(app.keys({"alt+n"}));
    EXPECT_EQ(app.box(), reported(std::string(devsync::kUnreadableNaviFileText) + "\n" + typed.string()));
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.keys({"ctrl+a"}));
    ASSERT_STEP(app.type(written.string()));
    ASSERT_NO_FATAL_FAILURE(importTheOneListedRoute(app));
    EXPECT_TRUE(app.s().run().running());
}

// A track read from a card into the database, then written from the database to the card again:
// the same points come out.
TEST(DevSyncScenario, ATrackGoesFromTheCardIntoTheDatabaseAndBack) {
    const fs::path card = folderFor("navi-card-track");
    devsync::NaviTrackFile track;
    track.name = "皇居一周";
    for (int32_t i = 0; i < 40; ++i) {
        track.longitudes.push_back(128'620'000 + i * 512);
        track.latitudes.push_back(32'440'000 - i * 256 + (i % 5) * 64);
    }
    fs::create_directories(card / "trace");
    const fs::path source = card / "trace" / "WALK.TRC";
    ASSERT_EQ(track.Write(devsync::kNaviModel1, source), 1);
    DevSync app(devSyncHome("track", {{"CardDrive", card.string()}}));
    ASSERT_STEP(app.start());

    ASSERT_STEP(app.open(devsync::kIdNaviImport, "QWizard"));
    ASSERT_STEP(app.keys({"Down", "Down"}));  // 軌跡
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.type(source.string()));
    ASSERT_STEP(app.keys({"alt+n"}));
    const auto listed = app.after(devsync::kEventImportList);
    ASSERT_STEP(listed);
    EXPECT_EQ(listed->event, std::string(devsync::kEventImportList) + " 40 ");
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase("alt+f"));  // tracks finish on the database page
    EXPECT_EQ(app.box(), devsync::kImportDoneText);

    ASSERT_STEP(app.open(devsync::kIdNaviExport, "QWizard"));
    ASSERT_STEP(app.keys({"Down", "Down"}));  // 軌跡, the container model
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after("focus QTreeWidget 1023"));
    ASSERT_STEP(app.keys({"Home", "space", "alt+n"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kNaviExportDoneText);
    devsync::NaviTrackFile back;
    ASSERT_EQ(back.Read(card / "trace" / "TK000001.V01"), devsync::NaviRead::Ok);
    EXPECT_EQ(back.name, track.name);
    EXPECT_EQ(back.longitudes, track.longitudes);
    EXPECT_EQ(back.latitudes, track.latitudes);
    EXPECT_TRUE(app.s().run().running());
}

// The camera export onto a folder standing for a camera card, chosen with the フォルダ... button:
// a picture with a position in the set's area lands in the set.
TEST(DevSyncScenario, CameraExportOntoAFolderChosenForTheCard) {
    const fs::path card = camera_testing::makeCard("camera-card", {1});
    const fs::path picture = folderFor("camera-pictures") / "GATE.JPG";
    camera_testing::writePicture(picture, {.description = std::string("Gate"),
                                           .gps = camera_testing::gpsAt(139, 0, 30, 35, 0, 30),
                                           .thumbnail = QSize(160, 120)});
    // The profile names a folder that is no camera card: said as the wizard opens on it.
    const fs::path stick = folderFor("not-a-camera-card");
    DevSync app(devSyncHome("camera", {{"CameraDrive", stick.string()}}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.click(devsync::kIdCameraExport));
    EXPECT_EQ(app.box(), devsync::kNotCameraCardText);
    ASSERT_STEP(app.after("window QWizard "));
    ASSERT_STEP(app.chooseThrough(devsync::kIdCardFolderButton, card));
    ASSERT_STEP(app.keys({"alt+n"}));                // the set listed and chosen
    ASSERT_STEP(app.tabTo("QRadioButton", "1011"));
    ASSERT_STEP(app.keys({"Down", "alt+n"}));        // picture files
    ASSERT_STEP(app.addPicture(picture));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kExportDoneText);
    int related = 0;
    for (const auto& entry : fs::directory_iterator(camera_testing::setFolder(card, 1))) {
        const std::string name = entry.path().filename().string();
        if (name != "MAPTITLE.JPG" && name.size() == 12 && name[0] == 'M' && name[7] != '0') ++related;
    }
    EXPECT_EQ(related, 1);
    EXPECT_TRUE(app.s().run().running());
}

// The camera export of the spots of one kind, clicked in the kind tree: two pictures with
// positions in the set's area come in through the camera import, each under a kind of its own; the
// export lists every spot of the sample database until お店 is clicked, then that kind's only, and
// writes the picture of the one spot there that can go, not the other kind's.
TEST(DevSyncScenario, CameraExportOfTheSpotsOfTheKindClickedInTheTree) {
    const fs::path card = camera_testing::makeCard("kind-card", {1});
    const fs::path pictures = folderFor("kind-pictures");
    camera_testing::writePicture(pictures / "GATE.JPG", {.description = std::string("Gate"),
                                                          .gps = camera_testing::gpsAt(139, 0, 30, 35, 0, 30)});
    camera_testing::writePicture(pictures / "TOWER.JPG", {.description = std::string("Tower"),
                                                           .gps = camera_testing::gpsAt(139, 0, 40, 35, 0, 20)});
    DevSync app(devSyncHome("camera-kinds", {{"CameraDrive", card.string()}}));
    ASSERT_STEP(app.start());

    // GATE.JPG as a spot of お店, TOWER.JPG of 景勝地 (the sample's second and third kinds).
    for (const auto& [file, downs] : {std::pair{"GATE.JPG", 1}, std::pair{"TOWER.JPG", 2}}) {
        ASSERT_STEP(app.open(devsync::kIdCameraImport, "QWizard"));
        ASSERT_STEP(app.addPicture(pictures / file));
        ASSERT_STEP(app.keys({"alt+n"}));
        ASSERT_STEP(app.chooseRecentDatabase());
        ASSERT_STEP(app.tabTo("QTreeWidget", "1024"));
        for (int i = 0; i < downs; ++i) ASSERT_STEP(app.keys({"Down"}));
        ASSERT_STEP(app.keys({"alt+f"}));
        EXPECT_EQ(app.box(), devsync::kImportDoneText);
    }

    ASSERT_STEP(app.open(devsync::kIdCameraExport, "QWizard"));
    ASSERT_STEP(app.keys({"alt+n"}));  // the card's set
    ASSERT_STEP(app.keys({"alt+n"}));  // the database
    ASSERT_STEP(app.chooseRecentDatabase());
    // Six of the sample and the two imported.
    ASSERT_STEP(app.after(std::string(devsync::kEventCameraSpots) + " 8"));
    const auto tree = app.tabToNamed("AttribTreeWnd");
    ASSERT_STEP(tree);
    const std::vector<QPoint> kinds = rowsOnScreen(app.s().x().grab(tree->rect), tree->rect.topLeft());
    ASSERT_EQ(kinds.size(), 4u) << "スポット and its three kinds";
    ASSERT_STEP(app.clickAt(kinds[2]));  // お店
    ASSERT_STEP(app.after(std::string(devsync::kEventCameraSpots) + " 3"));
    ASSERT_STEP(app.tabTo("QTreeWidget", "spots"));
    ASSERT_STEP(app.keys({"ctrl+a"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kExportDoneText);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(camera_testing::setFolder(card, 1))) {
        const std::string name = entry.path().filename().string();
        if (name == "MAPTITLE.JPG" || name == "M0100000.JPG" || name == "M0102030.JPG") continue;
        written.push_back(camera_testing::exifText(entry.path(), "Exif.Image.ImageDescription"));
    }
    EXPECT_EQ(written, std::vector<std::string>{"Gate"});
    EXPECT_TRUE(app.s().run().running());
}

// The spots of each kind of a database, in the kinds' order.
std::vector<int> spotsPerKind(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<int> counts;
    for (auto kinds = db->openRecordset("SELECT attrib_id FROM attrib ORDER BY attrib_id", dao::kOpenSnapshot);
         !kinds->eof(); kinds->moveNext()) {
        auto spots = db->openRecordset(
            "SELECT Count(*) FROM spot WHERE attrib_id = " + std::to_string(kinds->rawValue(0).asInteger()),
            dao::kOpenSnapshot);
        counts.push_back(static_cast<int>(spots->rawValue(0).asInteger()));
    }
    return counts;
}

// The camera export's spot page over the sample database on a full disk: choosing the database
// lists its six spots, and clicking each kind in the kind tree lists that kind's; nothing is said,
// and the database's bytes are the same at the end (no journal begun).
TEST(DevSyncScenario, TheKindsOfADatabaseOnAFullDiskListTheirSpots) {
    torvek_testing::SmallDisk disk("full-databases", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path card = camera_testing::makeCard("full-disk-card", {1});
    const fs::path home = devSyncHome("full-databases", {{"CameraDrive", card.string()}});
    fs::copy(home / "data/Databases", disk.dir(), fs::copy_options::recursive);
    fs::remove_all(home / "data/Databases");
    fs::create_directory_symlink(disk.dir(), home / "data/Databases");
    const fs::path database = disk.dir() / fs::path(kSampleDatabase).filename();
    const std::vector<int> perKind = spotsPerKind(database);
    ASSERT_EQ(perKind.size(), 3u);
    const auto bytes = [&] {
        std::ifstream in(database, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(disk.fill());

    DevSync app(home);
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.open(devsync::kIdCameraExport, "QWizard"));
    ASSERT_STEP(app.keys({"alt+n"}));  // the card's set
    ASSERT_STEP(app.keys({"alt+n"}));  // the database
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after(std::string(devsync::kEventCameraSpots) + " 6"));
    const auto tree = app.tabToNamed("AttribTreeWnd");
    ASSERT_STEP(tree);
    const std::vector<QPoint> kinds = rowsOnScreen(app.s().x().grab(tree->rect), tree->rect.topLeft());
    ASSERT_EQ(kinds.size(), 4u) << "スポット and its three kinds";
    for (const size_t kind : {size_t{1}, size_t{2}, size_t{0}}) {
        ASSERT_STEP(app.clickAt(kinds[kind + 1]));
        ASSERT_STEP(app.after(std::string(devsync::kEventCameraSpots) + " " + std::to_string(perKind[kind])));
    }
    ASSERT_STEP(app.keys({"Escape"}));
    const std::string box = std::string(ui::kEventMessageBox) + " ";
    for (const auto& line : app.s().run().lines()) EXPECT_FALSE(line.event.starts_with(box)) << line.event;
    EXPECT_FALSE(fs::exists(database.string() + "-journal")) << "a write was begun";
    EXPECT_TRUE(bytes() == before) << "listing wrote to the database";
    EXPECT_TRUE(app.s().run().running());
}

// The navigation export as a user clicks through it: the kind clicked in the first page's list
// decides the card picture the database page shows (the track's purple trail, the points' red
// pins), and the kind clicked in the selection page's tree narrows the spots that go to the card.
TEST(DevSyncScenario, NaviExportShowsTheKindsPictureAndNarrowsTheSpotsByTheTree) {
    const fs::path card = folderFor("navi-card-kinds");
    DevSync app(devSyncHome("navi-kinds", {{"CardDrive", card.string()}}));
    ASSERT_STEP(app.start());
    const auto wizard = app.open(devsync::kIdNaviExport, "QWizard");
    ASSERT_STEP(wizard);
    const auto kindList = app.tabToNamed("kinds");
    ASSERT_STEP(kindList);
    const std::vector<QPoint> kinds = rowsOnScreen(app.s().x().grab(kindList->rect), kindList->rect.topLeft());
    ASSERT_EQ(kinds.size(), 3u) << "地点, ルート, 軌跡";

    const QColor trail(0x8c, 0x3c, 0xc8), pin(0xdc, 0x3c, 0x28);
    ASSERT_STEP(app.clickAt(kinds[2]));  // 軌跡
    ASSERT_STEP(app.keys({"alt+n"}));
    QImage page = app.s().x().grab(wizard->rect);
    EXPECT_GT(pixelsNear(page, trail), 20) << "the track's picture";
    EXPECT_EQ(pixelsNear(page, pin), 0);
    ASSERT_STEP(app.keys({"alt+b"}));
    ASSERT_STEP(app.clickAt(kinds[0]));  // 地点
    ASSERT_STEP(app.keys({"alt+n"}));
    page = app.s().x().grab(wizard->rect);
    EXPECT_GT(pixelsNear(page, pin), 20) << "the points' picture";
    EXPECT_EQ(pixelsNear(page, trail), 0);

    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after(std::string(devsync::kEventExportSpots) + " 6"));
    const auto tree = app.tabToNamed("AttribTreeWnd");
    ASSERT_STEP(tree);
    const std::vector<QPoint> rows = rowsOnScreen(app.s().x().grab(tree->rect), tree->rect.topLeft());
    ASSERT_GE(rows.size(), 4u) << "スポット and its three kinds";
    ASSERT_STEP(app.clickAt(rows[2]));  // お店: the sample's second and fifth spots
    ASSERT_STEP(app.after(std::string(devsync::kEventExportSpots) + " 2"));
    ASSERT_STEP(app.tabTo("QTreeWidget", "1023"));
    ASSERT_STEP(app.keys({"ctrl+a", "alt+n"}));
    ASSERT_STEP(app.after("focus QLineEdit 1009"));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kNaviExportDoneText);
    devsync::NaviPointFile written;
    int model = 0;
    ASSERT_EQ(written.Read(card / "point" / "TK000001.V01", model), devsync::NaviRead::Ok);
    std::vector<std::string> names(written.names.begin(), written.names.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"日比谷", "銀座"}));
    EXPECT_TRUE(app.s().run().running());
}

// The navigation export of the sample's spots onto a card where the picture folder cannot be made
// (a file stands where NAVI_IMG goes): the points are written without their pictures, and the end
// says that the two photographed spots' pictures were not written, naming the folder and why.
TEST(DevSyncScenario, ANaviExportWithoutPictureNamesOnTheCardSaysThePicturesWereNotWritten) {
    const fs::path card = folderFor("navi-card-without-picture-folder");
    std::ofstream(card / "NAVI_IMG").put('x');
    DevSync app(devSyncHome("navi-no-picture-names", {{"CardDrive", card.string()}}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.open(devsync::kIdNaviExport, "QWizard"));
    ASSERT_STEP(app.keys({"alt+n"}));  // 地点
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after(std::string(devsync::kEventExportSpots) + " 6"));
    ASSERT_STEP(app.tabTo("QTreeWidget", "1023"));
    ASSERT_STEP(app.keys({"ctrl+a", "alt+n"}));
    ASSERT_STEP(app.after("focus QLineEdit 1009"));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    char sentence[512];
    std::snprintf(sentence, sizeof sentence, devsync::kNaviPicturesNotWrittenFormat, 2L);
    EXPECT_EQ(app.box(), reported(std::string(sentence) + "\n" + (card / "NAVI_IMG" / "SRAM_IMG").string() +
                                  "\n途中がフォルダではありません。"));
    devsync::NaviPointFile written;
    int model = 0;
    ASSERT_EQ(written.Read(card / "point" / "TK000001.V01", model), devsync::NaviRead::Ok);
    EXPECT_EQ(written.size(), 6u);
    EXPECT_TRUE(
        std::all_of(written.pictures.begin(), written.pictures.end(), [](const std::string& p) { return p.empty(); }));
    EXPECT_TRUE(app.s().run().running());
}

// The other wizards to their end with their defaults: the camera import of one picture, the opening
// picture onto the card folder, and the map-set deletion, which names the folder before it goes.
TEST(DevSyncScenario, CameraImportOpeningPictureAndMapDeletion) {
    const fs::path card = camera_testing::makeCard("delete-card", {1, 2});
    const fs::path picture = folderFor("import-pictures") / "SPOT.JPG";
    camera_testing::writePicture(picture, {.description = std::string("Spot"),
                                           .gps = camera_testing::gpsAt(139, 45, 0, 35, 40, 30),
                                           .thumbnail = QSize(160, 120)});
    DevSync app(devSyncHome("others", {{"CardDrive", card.string()}, {"CameraDrive", card.string()}}));
    ASSERT_STEP(app.start());

    ASSERT_STEP(app.open(devsync::kIdCameraImport, "QWizard"));
    ASSERT_STEP(app.keys({"alt+n"}));  // nothing chosen yet
    EXPECT_EQ(app.box(), devsync::kNoFilesText);
    ASSERT_STEP(app.addPicture(picture));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kImportDoneText);

    ASSERT_STEP(app.openingUpToFinish(picture));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kOpeningDoneText);
    EXPECT_TRUE(fs::exists(card / "MYOPMORN.GIF"));

    ASSERT_STEP(app.open(devsync::kIdMapDelete, "QDialog"));
    ASSERT_STEP(app.tabTo("QPushButton", "1000"));
    ASSERT_STEP(app.keys({"space"}));
    const std::string set = camera_testing::setFolder(card, 1).string();
    EXPECT_EQ(app.box(), reported(std::string(devsync::kConfirmDeleteSetText) + "\n" + set));
    EXPECT_EQ(app.box(), devsync::kDeleteDoneText);
    EXPECT_FALSE(fs::exists(set));
    EXPECT_TRUE(fs::exists(camera_testing::setFolder(card, 2)));
    ASSERT_STEP(app.keys({"Escape"}));
    EXPECT_TRUE(app.s().run().running());
}

// The camera import of two pictures into the sample database: each new spot holds one link, to its
// picture's copy below the home's pictures folder (what Torvek's card lists under ハイパーリンク).
TEST(DevSyncScenario, ACameraImportLinksEachSpotToItsPictureCopy) {
    const fs::path pictures = folderFor("linked-import-pictures");
    for (const char* name : {"ONE.JPG", "TWO.JPG"})
        camera_testing::writePicture(
            pictures / name, {.description = std::string(name), .gps = camera_testing::gpsAt(139, 45, 0, 35, 40, 30)});
    DevSync app(devSyncHome("linked-import", {}));
    ASSERT_STEP(app.start());
    const fs::path home = app.s().run().home();
    ASSERT_STEP(app.open(devsync::kIdCameraImport, "QWizard"));
    ASSERT_STEP(app.addPicture(pictures / "ONE.JPG"));
    ASSERT_STEP(app.addPicture(pictures / "TWO.JPG"));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kImportDoneText);

    // Each picture's spot, with the texts it links (none: an empty list).
    std::map<std::string, std::vector<std::string>> linked;
    auto db = dao::Database::open(home / kSampleDatabase, false, true);
    for (auto rs = db->openRecordset("SELECT spot.name, link.link_string FROM spot LEFT JOIN link ON "
                                     "link.link_table_id = 1 AND link.link_record_id = spot.spot_id "
                                     "WHERE spot.name IN ('ONE.JPG', 'TWO.JPG')",
                                     dao::kOpenSnapshot);
         !rs->eof(); rs->moveNext()) {
        std::vector<std::string>& texts = linked[rs->value(0).toString()];
        if (!rs->value(1).isNull()) texts.push_back(rs->value(1).toString());
    }
    ASSERT_EQ(linked.size(), 2u);
    for (const auto& [name, texts] : linked) {
        ASSERT_EQ(texts.size(), 1u) << name << " links no copy";
        const fs::path copy = texts.front();
        EXPECT_EQ(copy.filename(), name);
        EXPECT_EQ(copy.parent_path().parent_path(), home / "data/Pictures") << copy;
        ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
        EXPECT_EQ(fs::file_size(copy), fs::file_size(pictures / name)) << copy;
    }
    EXPECT_TRUE(app.s().run().running());
}

// A second start while a wizard is open: the program comes to the front with the wizard in front of
// its dialog, not the dialog over the wizard the user was in.
TEST(DevSyncScenario, ASecondStartKeepsTheOpenWizardInFront) {
    DevSync app(devSyncHome("second-start", {}));
    ASSERT_STEP(app.start());
    const auto wizard = app.open(devsync::kIdCameraImport, "QWizard");
    ASSERT_STEP(wizard);
    // The dialog lies under the wizard: brought over it, it would hide part of it.
    ASSERT_TRUE(app.s().frame().rect.intersects(wizard->rect));
    const QImage before = app.s().x().grabStill(wizard->rect);
    const size_t mark = app.s().run().lines().size();
    torvek_testing::ProgramRun second(torvek_testing::sharingHome(app.s().run(), "DevSync"));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second));
    ASSERT_STEP(app.s().run().waitForPrefix("raised", mark));
    const auto front = app.s().settle();
    ASSERT_STEP(front);
    EXPECT_TRUE(front->starts_with("QWizard ")) << *front;
    const QImage after = app.s().x().grabStill(wizard->rect);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_LT(changed, after.width() * after.height() / 50) << "the wizard is covered by the dialog";
    // The wizard is still the one the keys reach.
    ASSERT_STEP(app.keys({"alt+n"}));
    EXPECT_EQ(app.box(), devsync::kNoFilesText);
    EXPECT_TRUE(app.s().run().running());
}

// The camera import of two pictures while the pictures folder's disk is full: the spots are stored
// (the sample database takes them), but the end says that two pictures were not copied, naming the
// first one's copy and why, and the pictures folder holds no empty or partial copy.
TEST(DevSyncScenario, ACameraImportIntoAFullPicturesFolderSaysWhichPicturesWereNotCopied) {
    torvek_testing::SmallDisk disk("full-pictures", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path pictures = folderFor("full-import-pictures");
    for (const char* name : {"ONE.JPG", "TWO.JPG"})
        camera_testing::writePicture(
            pictures / name, {.description = std::string(name), .gps = camera_testing::gpsAt(139, 45, 0, 35, 40, 30)});
    const fs::path made = devSyncHome("full-pictures", {});
    fs::remove_all(made / "data/Pictures");
    fs::create_directory_symlink(disk.dir(), made / "data/Pictures");
    const uintmax_t databaseBefore = fs::file_size(made / kSampleDatabase);
    ASSERT_TRUE(disk.fill());

    DevSync app(made);
    ASSERT_STEP(app.start());
    const fs::path home = app.s().run().home();  // the copy the program runs on
    ASSERT_STEP(app.open(devsync::kIdCameraImport, "QWizard"));
    ASSERT_STEP(app.addPicture(pictures / "ONE.JPG"));
    ASSERT_STEP(app.addPicture(pictures / "TWO.JPG"));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.keys({"alt+f"}));
    const auto told = app.box();
    ASSERT_STEP(told);
    char sentence[512];
    std::snprintf(sentence, sizeof sentence, devsync::kPicturesNotCopiedFormat, 2L);
    // The day folder is the program's date: the copy's path is read around it.
    const std::string start = reported(std::string(sentence) + "\n" + (home / "data/Pictures").string() + "/");
    EXPECT_TRUE(told->starts_with(start)) << *told;
    EXPECT_TRUE(told->ends_with("/ONE.JPG ディスクに空きがありません。")) << *told;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(disk.dir()))
        if (!entry.is_directory() && entry.path() != disk.filler()) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "partial copies were left";
    // The wizard ended: the database was closed with the two spots in it.
    const auto front = app.s().settle();
    ASSERT_STEP(front);
    EXPECT_FALSE(front->starts_with("QWizard ")) << *front;
    EXPECT_GT(fs::file_size(home / kSampleDatabase), databaseBefore);
    EXPECT_TRUE(app.s().run().running());
}

// The camera import on a home whose registration names no install root, so that the folder object
// gives no pictures folder: the spots are stored, but the end says that both pictures were not
// copied, naming the first and why, instead of that the import is done.
TEST(DevSyncScenario, ACameraImportWithoutAPicturesFolderSaysThePicturesWereNotCopied) {
    const fs::path pictures = folderFor("unfiled-import-pictures");
    for (const char* name : {"ONE.JPG", "TWO.JPG"})
        camera_testing::writePicture(
            pictures / name, {.description = std::string(name), .gps = camera_testing::gpsAt(139, 45, 0, 35, 40, 30)});
    const fs::path made = devSyncHome("no-pictures-folder", {});
    {
        const std::string own = std::getenv("TORVEK_HOME");
        ::setenv("TORVEK_HOME", made.c_str(), 1);
        registry::Key root;
        EXPECT_EQ(
            registry::openKey(registry::HKEY_LOCAL_MACHINE, "Software\\Quarrow Corporation\\Torvek\\5.0\\InstallRoot",
                              registry::KEY_ALL_ACCESS, root),
            registry::ERROR_SUCCESS);
        EXPECT_EQ(root.deleteValue("Path"), registry::ERROR_SUCCESS);
        ::setenv("TORVEK_HOME", own.c_str(), 1);
    }
    const uintmax_t databaseBefore = fs::file_size(made / kSampleDatabase);

    DevSync app(made);
    ASSERT_STEP(app.start());
    const fs::path home = app.s().run().home();
    ASSERT_STEP(app.open(devsync::kIdCameraImport, "QWizard"));
    ASSERT_STEP(app.addPicture(pictures / "ONE.JPG"));
    ASSERT_STEP(app.addPicture(pictures / "TWO.JPG"));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.keys({"alt+f"}));
    char sentence[512];
    std::snprintf(sentence, sizeof sentence, devsync::kPicturesNotCopiedFormat, 2L);
    EXPECT_EQ(app.box(),
              reported(std::string(sentence) + "\n" + (pictures / "ONE.JPG").string() + "\n" +
                       devsync::kPicturesFolderUnknownText + "。Torvekの登録情報に画像フォルダがありません。"));
    const auto front = app.s().settle();
    ASSERT_STEP(front);
    EXPECT_FALSE(front->starts_with("QWizard ")) << *front;
    EXPECT_GT(fs::file_size(home / kSampleDatabase), databaseBefore);
    // No folder is made up for the copies.
    EXPECT_FALSE(fs::exists(home / "data/Pictures"));
    EXPECT_TRUE(app.s().run().running());
}

// The lines since `from` that report a window of that title being shown.
bool windowShownSince(Scenario& s, size_t from, const std::string& title) {
    const auto& lines = s.run().lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].event.rfind("window ", 0) == 0 && lines[i].event.ends_with(" " + title)) return true;
    return false;
}

// The camera export on the sample database as a new user meets it, onto a set over the sample's
// streets: a spot without a picture is refused (with no conversion window left behind the box),
// then every spot chosen sends the sample's two photographed spots into the set.
TEST(DevSyncScenario, TheSampleSpotsWithAPictureGoToTheCamera) {
    const fs::path card = camera_testing::makeCard("sample-card", {1}, "E139.44.0.0N35.43.0.0E139.49.0.0N35.39.0.0");
    DevSync app(devSyncHome("camera-sample", {{"CameraDrive", card.string()}}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.open(devsync::kIdCameraExport, "QWizard"));
    ASSERT_STEP(app.keys({"alt+n"}));  // the card's set
    ASSERT_STEP(app.keys({"alt+n"}));  // the database
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.after(std::string(devsync::kEventCameraSpots) + " 6"));
    ASSERT_STEP(app.tabTo("QTreeWidget", "spots"));
    ASSERT_STEP(app.keys({"End"}));  // 神田, which has no picture
    const size_t before = app.s().run().lines().size();
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kNoExportableSpotText);
    EXPECT_FALSE(windowShownSince(app.s(), before, "変換中")) << "a conversion window behind the refusal";
    ASSERT_STEP(app.keys({"ctrl+a"}));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kExportDoneText);
    int related = 0;
    for (const auto& entry : fs::directory_iterator(camera_testing::setFolder(card, 1))) {
        const std::string name = entry.path().filename().string();
        if (name != "MAPTITLE.JPG" && name != "M0100000.JPG" && name != "M0102030.JPG") ++related;
    }
    EXPECT_EQ(related, 2);
    EXPECT_TRUE(app.s().run().running());
}

// A picture cut short in copying, chosen for the camera import: the box names it; Yes leaves it
// out (nothing is left to import), No takes it as it is. An empty file is named in its own words
// and left out the same way.
TEST(DevSyncScenario, ACutPictureIsNamedAndCanBeSkippedByTheCameraImport) {
    const fs::path picture = folderFor("cut-pictures") / "HALF.JPG";
    camera_testing::writePicture(picture, {.width = 320, .height = 240, .description = std::string("Half")});
    fs::resize_file(picture, fs::file_size(picture) / 2);
    const fs::path empty = folderFor("cut-pictures") / "EMPTY.JPG";
    std::ofstream(empty, std::ios::binary).close();
    DevSync app(devSyncHome("camera-cut", {}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.open(devsync::kIdCameraImport, "QWizard"));
    ASSERT_STEP(app.addPicture(empty));
    EXPECT_EQ(app.box("Return"), reported(std::string(devsync::kEmptyPictureText) + "\n" + empty.string() + "\n" +
                                          devsync::kSkipCutPictureQuestion));
    const std::string asked = reported(std::string(devsync::kCutPictureText) + "\n" + picture.string() + "\n" +
                                       devsync::kSkipCutPictureQuestion);
    for (const char* answer : {"Return", "Escape"}) {  // Yes, then No
        ASSERT_STEP(app.addPicture(picture));
        EXPECT_EQ(app.box(answer), asked);
    }
    // Skipped once, then taken: the picture is listed once and becomes a spot.
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kImportDoneText);
    EXPECT_TRUE(app.s().run().running());
}

// The opening picture onto a card with no room left: the box says so and the wizard stays, and
// once room is made the same Finish writes it.
TEST(DevSyncScenario, AnOpeningPictureForAFullCardSaysTheCardIsFull) {
    torvek_testing::SmallDisk card("full-card", {.size = "256k"});
    if (!card.mounted()) GTEST_SKIP() << "a full card needs root to mount it";
    ASSERT_TRUE(card.fill());
    const fs::path picture = folderFor("opening-pictures") / "OPENING.JPG";
    camera_testing::writePicture(picture, {.width = 640, .height = 480});
    DevSync app(devSyncHome("opening-full", {{"CardDrive", card.dir().string()}}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.openingUpToFinish(picture));
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), reported(std::string(devsync::kOpeningFailedText) + "\n" +
                                  (card.dir() / "MYOPMORN.GIF").string() + "\nディスクに空きがありません。"));
    const auto front = app.s().settle();
    ASSERT_STEP(front);
    EXPECT_TRUE(front->starts_with("QWizard ")) << *front;
    EXPECT_FALSE(fs::exists(card.dir() / "MYOPMORN.GIF"));
    card.free();
    ASSERT_STEP(app.keys({"alt+f"}));
    EXPECT_EQ(app.box(), devsync::kOpeningDoneText);
    EXPECT_TRUE(fs::exists(card.dir() / "MYOPMORN.GIF"));
    EXPECT_TRUE(app.s().run().running());
}

// The opening wizard looks at a picture file when it is chosen, with the pointer throughout: an
// empty file picked through 参照... is named at once and not taken; a file that is no picture,
// typed and sent on with 次へ, is named and the wizard stays. A drive typed on the last page stays
// when the user goes back a page and forward again, and the picture is written there.
TEST(DevSyncScenario, TheOpeningWizardChecksThePictureWhenChosenAndKeepsATypedDrive) {
    const fs::path folder = folderFor("opening-sources");
    const fs::path empty = folder / "EMPTY.JPG";
    std::ofstream(empty, std::ios::binary).close();
    const fs::path notes = folder / "NOTES.GIF";
    std::ofstream(notes) << "notes, not a picture";
    const fs::path picture = folder / "OPENING.JPG";
    camera_testing::writePicture(picture, {.width = 640, .height = 480});
    const fs::path remembered = folderFor("opening-remembered-card");
    const fs::path typed = folderFor("opening-typed-card");
    DevSync app(devSyncHome("opening-checks", {{"CardDrive", remembered.string()}}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.open(devsync::kIdOpening, "QWizard"));
    ASSERT_STEP(app.clickNamed(kWizardNext));  // 朝, ワイド

    ASSERT_STEP(app.clickNamed("1000"));  // 参照...
    ASSERT_STEP(app.after("window QFileDialog"));
    ASSERT_STEP(app.type(empty.string()));
    ASSERT_STEP(app.keys({"Return"}));
    const auto named = [](const fs::path& file) {
        return reported(std::string(devsync::kOpeningUnreadableText) + "\n" + file.string());
    };
    EXPECT_EQ(app.box(), named(empty));
    ASSERT_STEP(app.clickNamed(kWizardNext));  // the field was left empty
    EXPECT_EQ(app.box(), devsync::kChoosePictureText);
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.type(notes.string()));
    ASSERT_STEP(app.clickNamed(kWizardNext));
    EXPECT_EQ(app.box(), named(notes));
    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.keys({"ctrl+a"}));
    ASSERT_STEP(app.type(picture.string()));
    ASSERT_STEP(app.clickNamed(kWizardNext));  // the preview
    ASSERT_STEP(app.clickNamed(kWizardNext));  // 書き込み先, filled with the drive last chosen

    ASSERT_STEP(app.tabTo("QLineEdit", "1008"));
    ASSERT_STEP(app.keys({"ctrl+a"}));
    ASSERT_STEP(app.type(typed.string()));
    ASSERT_STEP(app.clickNamed(kWizardBack));
    ASSERT_STEP(app.clickNamed(kWizardNext));
    ASSERT_STEP(app.clickNamed(kWizardFinish));
    EXPECT_EQ(app.box(), devsync::kOpeningDoneText);
    EXPECT_TRUE(fs::exists(typed / "MYOPMORN.GIF"));
    EXPECT_FALSE(fs::exists(remembered / "MYOPMORN.GIF"));
    EXPECT_TRUE(app.s().run().running());
}

// Help hands the home's help page to the desktop's opener (the scenario's stand-in, which notes what
// it was given); without the page, a message names it. バージョン情報 shows the version box, which names
// the program.
TEST(DevSyncScenario, HelpOpensTheHomesPageAndAboutShowsTheVersion) {
    const fs::path home = devSyncHome("help", {});
    DevSync app(home);
    ASSERT_STEP(app.start());
    const auto about = app.open(devsync::kIdAbout, "QDialog");
    ASSERT_STEP(about);
    EXPECT_EQ(about->name, "DevSyncのバージョン情報");  // the box names the program
    ASSERT_STEP(app.keys({"Escape"}));

    ASSERT_STEP(app.click(devsync::kIdHelp));
    const auto help = app.after(std::string(devsync::kEventHelp) + " ");
    ASSERT_STEP(help);
    const std::string page = help->event.substr(std::string(devsync::kEventHelp).size() + 1);
    EXPECT_TRUE(page.ends_with("/help/DevSync.html")) << page;
    // The opener ran with the page.
    for (int wait = 0; wait < 50 && app.s().opened().empty(); ++wait) app.s().settle();
    const auto opened = app.s().opened();
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.front().find("/help/DevSync.html"), std::string::npos) << opened.front();

    // The page gone (it lies in the run's own copy of the home): the message names it.
    fs::remove(page);
    ASSERT_STEP(app.click(devsync::kIdHelp));
    EXPECT_EQ(app.box(), reported(std::string(devsync::kHelpPageMissingText) + "\n" + page));
    EXPECT_TRUE(app.s().run().running());
}

// A database that is not there any more: chosen from the recent list, the page says which file is
// missing and stays.
TEST(DevSyncScenario, AMissingDatabaseIsNamed) {
    const std::string gone = (torvek_testing::dataRoot() / "gone.dbm").string();
    DevSync app(devSyncHome("missing", {}, {gone}));
    ASSERT_STEP(app.start());
    ASSERT_STEP(app.open(devsync::kIdNaviExport, "QWizard"));
    ASSERT_STEP(app.keys({"alt+n"}));
    ASSERT_STEP(app.chooseRecentDatabase());
    EXPECT_EQ(app.box(), reported(std::string(devsync::kDatabaseMissingText) + "\n" + gone));
    ASSERT_STEP(app.keys({"Escape"}));
    EXPECT_TRUE(app.s().run().running());
}

}  // namespace
