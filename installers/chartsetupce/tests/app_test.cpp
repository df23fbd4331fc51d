// The program's application, frame, document and view in process, offscreen, with the map
// control module of the build and a built map installed as map 0; messages and dialogs answered
// by hooks.
#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "chartview/shared/lls.h"
#include "devsync/files/drive_combo.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "installers/chartsetupce/app/automation.h"
#include "installers/chartsetupce/app/chartsetce_app.h"
#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/chartsetce_view.h"
#include "installers/chartsetupce/app/dsc_map_wizard.h"
#include "installers/chartsetupce/app/main_frame.h"
#include "installers/chartsetupce/app/properties_dialog.h"
#include "installers/chartsetupce/camera_range.h"
#include "installers/chartsetupce/dsc_map_generator.h"
#include "installers/chartsetupce/range_rules.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/remote/running_objects.h"
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"
#include "platform/framework/byte_stream.h"
#include "platform/ipc/call_channel.h"
#include "platform/paths/data_root.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "programkit/installed_map_folders.h"
#include "programkit/tk_url.h"
#include "programkit/window_placement.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolBar>
#include <QWizard>

#include <set>

#include <cerrno>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace chartsetupce;
namespace fs = std::filesystem;
namespace L = chartview::lumvix;
namespace S = chartview::spot;

// The number is used as a bit index as well: a level mask holding this level alone is 1u << 9,
// that is 512. The fixture's home scale of 12500 gives a new document this level, so a fresh
// document stands where the built map has data.
constexpr int kLevel = 9;  // the built roads' level, 1:12,500
// The control keeps its centre as a coordinate text of tenths of a second (25.6 units).
constexpr int32_t kTextStep = 26;

// Fixture for the in-process program. SetUp installs the map and makes the application, while the
// frame is made by the first call of frame(), so a test can still change settings before any
// window exists. Message boxes go through a hook that records their texts in `messages` and takes
// its replies from `answers`. Dialogs, file choosers and menus have no default answer here, so a
// test that reaches one sets its own hook.
class AppTest : public ::testing::Test {
protected:
    // A fatal assertion in here makes gtest skip the test's body but still run TearDown, so
    // TearDown has to cope with a frame or application that was never made.
    void SetUp() override {
        constexpr int32_t kDegree = geostore::kUnitsPerDegree;
        // The point 139 degrees plus 700000 units by 35 degrees plus 600000 units merely picks a
        // map unit; what is kept is that unit's corner. The roads are laid from it and center() is
        // reckoned from it, so the tests' positions move along if the point changes.
        origin_ = CTKUnitCode(CTKPoint256(139 * kDegree + 700000, 35 * kDegree + 600000), 0x02000000).opGetCorner();
        torvek_testing::MapFolderBuilder builder;
        torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(origin_, 0x08000000));
        const auto folder = torvek_testing::dataRoot() / "cross";
        builder.write(folder);
        // The map has to be written and installed before the control below is told to reset, since
        // the reset reads the installed maps anew and would otherwise miss this one.
        torvek_testing::installMap(0, 1, folder.string());
        // The process's map sources were read for an earlier test's data root: read them again.
        const com::Ptr<com::IDispatch> map = control();
        ASSERT_TRUE(map);
        ASSERT_TRUE(com::call(map.get(), L::ResetMap).toBool());
        // Each box takes the next answer from the front of the queue, and an empty queue answers
        // IDOK. With answers = {IDNO}, the first box gets No and a second one OK. An unexpected
        // box therefore does not block a test; it shows as an extra entry in `messages`, which is
        // why many tests end by expecting that list to be empty.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            if (answers.empty()) return ui::IDOK;
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
        // The settings are loaded and the service objects created before CommonSettings() is used
        // below. The home position and scale set there are what a new document takes as its centre
        // and level.
        app_ = std::make_unique<CChartSetCEApp>();
        app_->LoadSettings();
        ASSERT_TRUE(app_->CreateServiceObjects());
        app_->CommonSettings()->SetHomePosition(center().x, center().y);
        app_->CommonSettings()->put_HomeScale(12500);
    }
    // The frame was built on a reference to the application, so it goes first. The message hook
    // stays until both are gone, as a box told while they are destroyed still has to land in
    // `messages`. The hooks must then be cleared because they capture this fixture or locals of
    // the test's body.
    void TearDown() override {
        frame_.reset();
        app_.reset();
        ui::setMessageBoxHook({});
        ui::setDialogHook({});
        ui::setFileChooserHook({});
    }
    // A hidden map control of the test's own.
    static com::Ptr<com::IDispatch> control() {
        // Makes the control in this process from its program id. CoCreateInstance hands back a
        // reference that the caller owns, so the pointer adopts it rather than counting another
        // one.
        com::CLSID clsid;
        com::IDispatch* made = nullptr;
        // Either failure gives an empty pointer. The second call runs only when the first has
        // filled `clsid`, and SetUp asserts on the result before using it.
        if (com::FAILED(com::CLSIDFromProgID(chartview::kLumvixProgId, &clsid)) ||
            com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::iidOf<com::IDispatch>(),
                                              reinterpret_cast<void**>(&made))))
            return {};
        return com::Ptr<com::IDispatch>::adopt(made);
    }
    // The frame is created and shown on first use, so the visibility checks in the tests start
    // from a shown window. EXPECT stands here instead of ASSERT because gtest's ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    CMainFrame& frame() {
        if (!frame_) {
            frame_ = std::make_unique<CMainFrame>(*app_);
            EXPECT_TRUE(frame_->Create());
            frame_->resize(800, 600);
            frame_->show();
        }
        return *frame_;
    }
    // Makes the frame too if there is none yet. A failure is recorded but the null pointer is
    // still returned, so callers assert on it before using it.
    CChartSetCEDoc* newDocument() {
        CChartSetCEDoc* doc = frame().NewDocument();
        EXPECT_NE(doc, nullptr);
        return doc;
    }
    // The view of whichever document is active at the moment of the call. After a second document
    // is opened this is the second one's view, so a test that goes on working through view()
    // changes that document and not the first.
    CChartSetCEView* view() { return frame().ActiveMapView(); }
    CTKPoint256 center() const { return CTKPoint256(origin_.x + 5000, origin_.y + 4000); }
    // Asks the active view's control for its spot objects, with both optional arguments left out
    // as COM's "missing" value.
    std::vector<com::Ptr<com::IDispatch>> spots() {
        std::vector<com::Ptr<com::IDispatch>> list;
        const com::Variant all = com::call(view()->Control(), L::GetSpotObject, com::Variant::missing(), com::Variant::missing());
        // An answer that is no array means there are no spots, and gives an empty list. Elements
        // that hold no object are passed over, so the list's size is the number of real spots.
        if (all.vt & com::VT_ARRAY)
            for (const com::Variant& e : com::arrayElements(all))
                if (com::Ptr<com::IDispatch> spot = e.toDispatch()) list.push_back(spot);
        return list;
    }
    // Asks the frame for the state of a command through a CommandUi made for the id, without
    // reading any menu item or button. The answer is worked out anew on each call, so a test can
    // change a setting and ask again at once.
    bool enabled(unsigned id) {
        docview::CommandUi ui(id);
        return frame().updateCommand(ui).enabled;
    }

    CTKPoint256 origin_;
    // Declared before the frame so that, members being destroyed in reverse order, the application
    // would still outlive the frame that refers to it.
    std::unique_ptr<CChartSetCEApp> app_;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<std::string> messages;
    std::deque<int> answers;
};

// The camera card's root and the spot databases are kept relative to the home when they lie in
// it, so that a copy of the home uses its own; paths elsewhere stay whole, and whole paths of the
// home written by an older build are read as well.
TEST_F(AppTest, FoldersInTheHomeAreKeptRelativeToIt) {
    // Nothing creates this folder in the test, so the shortening to "card" is checked on the
    // path's text, with no folder behind it.
    const std::string card = (torvek_testing::dataRoot() / "card").string();
    app_->Settings().dscRoot = card;
    app_->Settings().guide = "/media/disc/Guide.dbs";
    app_->SaveSettings();
    EXPECT_EQ(profile::GetProfileString("Settings", "DSCRoot"), "card");
    EXPECT_EQ(profile::GetProfileString("Settings", "Guide"), "/media/disc/Guide.dbs");
    // Emptied first, so that the value found after LoadSettings can have come from the profile
    // alone and not be left over in memory.
    app_->Settings().dscRoot.clear();
    app_->LoadSettings();
    EXPECT_EQ(app_->Settings().dscRoot, card);
    // A whole path is put straight into the profile, past SaveSettings, to stand for what an older
    // build left. Loading has to give the same card path as the short form did.
    profile::WriteProfileString("Settings", "DSCRoot", card);
    app_->LoadSettings();
    EXPECT_EQ(app_->Settings().dscRoot, card);
}

TEST_F(AppTest, ANewDocumentStartsAtTheHomeScalesLevelAlone) {
    // Changed after SetUp but before the first document, which takes the home scale when it is
    // made. 3125 gives level 11 and so a mask of 1u << 11, or 2048, although the built map has no
    // data at that level.
    app_->CommonSettings()->put_HomeScale(3125);
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->ViewLevel(), 11);
    EXPECT_EQ(doc->RealScale(), 3125);
    EXPECT_EQ(doc->LevelMask(), 1u << 11);
    EXPECT_EQ(doc->ColorMode(), 8);
    EXPECT_FALSE(doc->HasRange());
    EXPECT_FALSE(doc->IsModified());
    // The centre is compared within one text step because it may be read back from the control,
    // which rounds it to tenths of a second; an exact comparison would fail on that rounding.
    EXPECT_NEAR(doc->CenterLongitude(), center().x, kTextStep);
    EXPECT_EQ(doc->GetTitle(), "VevOra1");
    // A second document takes the next number and becomes the active one, and the window's title
    // begins with the active document's name.
    ASSERT_NE(newDocument(), nullptr);
    EXPECT_EQ(frame().ActiveDocument()->GetTitle(), "VevOra2");
    EXPECT_TRUE(frame().windowTitle().startsWith(QStringLiteral("VevOra2"))) << frame().windowTitle().toStdString();
    EXPECT_TRUE(messages.empty());
}

TEST_F(AppTest, ColourSettingMinusOneMakesTwoColourDocumentsAndDisablesTheToggle) {
    // Set before the document is made: the document takes its colour mode from the setting at that
    // time, and -1 gives it mode 1.
    app_->Settings().color = -1;
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->ColorMode(), 1);
    EXPECT_FALSE(enabled(ID_COLOR_MODE));
    // The toggle goes by the setting as it stands when asked, so it becomes usable again at once
    // though the open document was made in two colours.
    app_->Settings().color = 8;
    EXPECT_TRUE(enabled(ID_COLOR_MODE));
}

TEST_F(AppTest, SelectTakesOneTileAndDrawsTheRangeInTheColourOfTheMode) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    // One level in the mask is a precondition for the sizes below: the range that Select makes is
    // measured against the tile span of exactly this level.
    ASSERT_EQ(doc->LevelMask(), 1u << kLevel);
    // Saving is refused to a document without a range; Select gives it one, and the same command
    // is then usable.
    EXPECT_FALSE(enabled(ID_FILE_SAVE));
    view()->OnSelect();
    ASSERT_TRUE(doc->HasRange()) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(doc->Range().east - doc->Range().west, TileSpanLongitude(kLevel));
    EXPECT_EQ(doc->Range().north - doc->Range().south, TileSpanLatitude(kLevel));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(enabled(ID_FILE_SAVE));
    EXPECT_TRUE(enabled(ID_PROPERTIES));
    ASSERT_NE(view()->RangeSpotId(), 0);
    // Reads both colours from the one rectangle on the map. With no spot it returns a pair of -1,
    // which matches neither expected colour, so the comparison fails instead of the list being
    // read past its end.
    auto colours = [&] {
        const auto list = spots();
        EXPECT_EQ(list.size(), 1u);
        if (list.empty()) return std::pair<int32_t, int32_t>{-1, -1};
        return std::pair<int32_t, int32_t>{com::getProperty(list[0].get(), S::ForeColor).toInt32(),
                                           com::getProperty(list[0].get(), S::LineColor).toInt32()};
    };
    EXPECT_EQ(colours(), (std::pair<int32_t, int32_t>{0x8080FF, 0x8080FF}));
    // The command changes three things together: the document's mode from 8 to 1, the
    // application's setting for later documents, and the colours of the rectangle already drawn.
    // The second toggle below brings the first colours back.
    ASSERT_TRUE(frame().routeCommand(ID_COLOR_MODE));
    EXPECT_EQ(doc->ColorMode(), 1);
    EXPECT_EQ(app_->Settings().color, 1);
    EXPECT_EQ(colours(), (std::pair<int32_t, int32_t>{0x808080, 0x808080}));
    ASSERT_TRUE(frame().routeCommand(ID_COLOR_MODE));
    EXPECT_EQ(colours(), (std::pair<int32_t, int32_t>{0x8080FF, 0x8080FF}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(AppTest, SelectWhereTheMapHasNoDataChangesNothing) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    // 100 degrees divided by 10 moves the centre ten degrees to the east, far outside the few
    // roads that were built. The update with kHintCenter follows so that the view stands there too
    // when it is told to select.
    doc->SetCenter(center().x + 100 * geostore::kUnitsPerDegree / 10, center().y);
    doc->UpdateAllViews(nullptr, kHintCenter);
    // Kept from before the call, so that the refused selection can be shown to leave the level
    // mask alone as well as the range and the modified flag.
    const uint16_t mask = doc->LevelMask();
    view()->OnSelect();
    EXPECT_EQ(messages, std::vector<std::string>{kNoMapAtScale});
    EXPECT_FALSE(doc->HasRange());
    EXPECT_EQ(doc->LevelMask(), mask);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(AppTest, SpotsTheUserDrawsAreDiscardedAndTheMovedRectangleBecomesTheRange) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    ASSERT_EQ(spots().size(), 1u);
    // A rectangle the view did not add (as one the user draws) does not stay.
    com::call(view()->Control(), L::AddRectangle, center().x, center().y, center().x + 100, center().y + 100);
    // Still one, the view's own range rectangle: the added one has gone by the time the call on
    // the control returns.
    EXPECT_EQ(spots().size(), 1u);

    // The rectangle as the user leaves it after a drag: the same size, elsewhere (made by a control
    // of its own, so that only the event's spot tells where it went).
    const MapRange before = doc->Range();
    // Must stay alive while its spot is in use. The view's own control never sees this rectangle,
    // so a range read from there would still give the old place and the comparisons below would
    // fail.
    const com::Ptr<com::IDispatch> other = control();
    com::call(other.get(), L::AddRectangle, before.west + 2000, before.south + 1000, before.east + 2000, before.north + 1000);
    const com::Variant all = com::call(other.get(), L::GetSpotObject, com::Variant::missing(), com::Variant::missing());
    const std::vector<com::Variant> list = com::arrayElements(all);
    ASSERT_EQ(list.size(), 1u);
    // The flag is cleared and a known title set just before the event, so that a changed title or
    // a set flag afterwards can be laid to the event alone.
    doc->SetModifiedFlag(false);
    doc->SetTitle("old");
    com::Variant moved(list[0].toDispatch().get());
    // The handler is called directly with the spot in a Variant, as the control's event would pass
    // it. The whole rectangle moves by 2000 to the east and 1000 to the north, so its width stays
    // and west and south shift by exactly these amounts.
    view()->OnMapAfterModifySpotObject(&moved);
    EXPECT_NE(doc->Range(), before);
    EXPECT_EQ(doc->Range().east - doc->Range().west, before.east - before.west);
    EXPECT_EQ(doc->Range().west, before.west + 2000);
    EXPECT_EQ(doc->Range().south, before.south + 1000);
    // The expected title is built from the same source the document would use: the prefecture and
    // city names at the middle of the new range, joined without a separator.
    const int32_t code = com::call(view()->Control(), L::GetPrefCode, (doc->Range().west + doc->Range().east) / 2,
                                   (doc->Range().south + doc->Range().north) / 2).toInt32();
    const std::string place = com::call(view()->Control(), L::GetPrefName, code).toString() +
                              com::call(view()->Control(), L::GetCityName, code).toString();
    // The built map names no places: the title stays.
    EXPECT_EQ(doc->GetTitle(), place.empty() ? "old" : place);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(AppTest, LevelTogglesFollowTheMapsDataAndKeepFourLevels) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    // A level's toggle has the id ID_LEVEL_FIRST plus the level's number, so level 9 and level 11
    // are asked for by adding 9 and 11.
    EXPECT_TRUE(enabled(ID_LEVEL_FIRST + kLevel));
    EXPECT_FALSE(enabled(ID_LEVEL_FIRST + 11)) << "no data at the finest level here";
    // Starting from level 9, adding 6 keeps within four neighbouring levels (6, 7, 8, 9). Adding
    // 10 would make it five, so 6 is dropped and 9 and 10 remain, a mask of 512 + 1024 = 1536.
    view()->OnToggleLevel(6);
    view()->OnToggleLevel(10);
    EXPECT_EQ(doc->LevelMask(), (1u << 9) | (1u << 10)) << "level 6 is too far from level 10";
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(AppTest, AScaleChangeToACoarseLevelHidesTheFineVectorClasses) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    // The control writes its flags into a Variant passed by reference, as an array of words, and
    // the second word is the one looked at. An array too short gives 0, which none of the
    // expectations accepts.
    auto vectorWord = [&] {
        com::Variant out;
        com::call(view()->Control(), L::GetVectorFlags, com::Variant::byRef(com::VT_VARIANT, &out));
        const std::vector<com::Variant> words = com::arrayElements(out);
        return words.size() > 1 ? static_cast<uint16_t>(words[1].toInt32()) : uint16_t{0};
    };
    EXPECT_EQ(vectorWord(), 0xFFFF);
    // The event passes the scale as a mask, not as a level. At level 3 bits 3 to 7 of the word are
    // cleared, at level 5 only bits 6 and 7, and at level 8 nothing. Bits 3 to 5 coming back
    // between the first two steps show that each word is worked out from the full set and not from
    // the one before.
    view()->OnMapScaleChanged(static_cast<int32_t>(ControlScaleMask(3)));
    EXPECT_EQ(vectorWord(), 0xFF07);
    view()->OnMapScaleChanged(static_cast<int32_t>(ControlScaleMask(5)));
    EXPECT_EQ(vectorWord(), 0xFF3F);
    view()->OnMapScaleChanged(static_cast<int32_t>(ControlScaleMask(8)));
    EXPECT_EQ(vectorWord(), 0xFFFF);
}

TEST_F(AppTest, AMapLinkMovesTheActiveViewAndOnlyLinksParse) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    // Both differ from the home position by far more than one text step, 1500 to the east and 700
    // to the south, so the NEAR comparisons below can pass only if the view really moved.
    const int32_t lon = center().x + 1500, lat = center().y - 700;
    EXPECT_TRUE(frame().HandleMapLink(tklink::MapPositionLink(lon, lat, 25000)));
    EXPECT_NEAR(doc->CenterLongitude(), lon, kTextStep);
    EXPECT_NEAR(doc->CenterLatitude(), lat, kTextStep);
    // The link's scale carries through to three places: 25000 gives the document level 8, is set
    // on the control, and is shown in status pane 1 as "1/25000".
    EXPECT_EQ(doc->ViewLevel(), 8);
    EXPECT_EQ(com::getProperty(view()->Control(), L::nRealScale).toInt32(), 25000);
    EXPECT_EQ(frame().StatusPane(1)->text().toStdString(), "1/25000");
    EXPECT_FALSE(frame().StatusPane(2)->text().isEmpty());

    // Two ways to be refused: a web address that carries a longitude, and the program's own kind
    // of link with a longitude that cannot be read. Both return false, and the view stays where
    // the good link put it.
    EXPECT_FALSE(frame().HandleMapLink("http://example.com/?longitude=E1.2.3.4"));
    EXPECT_FALSE(frame().HandleMapLink("tk://torvek/map/pos?longitude=bad&latitude=N35.0.0.0&realscale=1"));
    EXPECT_NEAR(doc->CenterLongitude(), lon, kTextStep);
    EXPECT_EQ(doc->ViewLevel(), 8);
}

TEST_F(AppTest, WindowPosBeyondTheScreenIsClampedAndWrittenBack) {
    const QRect screen = QApplication::primaryScreen()->geometry();
    // Ten numbers joined by colons, the last four being the window's left, top, right and bottom.
    // The left edge lies at -20 and the right one 500 beyond the screen, so on a screen 800 wide
    // the record says 1300 and both sides need clamping.
    app_->Settings().windowPos = "0:1:0:0:-1:-1:-20:30:" + std::to_string(screen.width() + 500) + ":400";
    torvek::WindowPlacementRecord record;
    ASSERT_TRUE(ParseWindowPos(app_->Settings().windowPos, record));
    // The parser takes exactly ten numbers; one fewer or one more is refused instead of being
    // filled up or cut short.
    EXPECT_FALSE(ParseWindowPos("0:1:0:0:-1:-1:-20:30:400", record)) << "nine numbers";
    EXPECT_FALSE(ParseWindowPos("0:1:0:0:-1:-1:-20:30:400:300:7", record)) << "eleven numbers";
    frame().RestorePlacementAndShow();
    const QRect placed = frame().geometry();
    EXPECT_GE(placed.left(), 0);
    EXPECT_LE(placed.right(), screen.width());
    // Closing the frame is what writes the placement, so the profile is read after it, and the
    // record read back must hold the clamped edge and not the one first given.
    frame().close();
    torvek::WindowPlacementRecord written;
    ASSERT_TRUE(ParseWindowPos(profile::GetProfileString("Settings", "WindowPos", ""), written));
    EXPECT_LE(written.rcNormalPosition.right, screen.width());
}

TEST_F(AppTest, ASavedDocumentOpensAgainEqual) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    // Adds a second level to level 9, and the line below switches to two colours, so the file
    // holds values other than those a new document has. Otherwise a reader that ignored them would
    // pass as well.
    view()->OnToggleLevel(8);
    ASSERT_TRUE(frame().routeCommand(ID_COLOR_MODE));
    const auto path = (torvek_testing::dataRoot() / "area.mmp").string();
    ASSERT_TRUE(doc->OnSaveDocument(path)) << (messages.empty() ? "" : messages.front());
    // The path is given in quotation marks, which the open has to take off: the document's path
    // below is compared with the bare one.
    CChartSetCEDoc* opened = frame().OpenDocumentFile("\"" + path + "\"");
    ASSERT_NE(opened, nullptr);
    // OnSaveDocument writes the file but leaves the first document without this path, so opening
    // the path makes a second document and the two can be compared side by side.
    ASSERT_NE(opened, doc);
    EXPECT_EQ(opened->Range(), doc->Range());
    EXPECT_EQ(opened->LevelMask(), doc->LevelMask());
    EXPECT_EQ(opened->ColorMode(), 1);
    EXPECT_EQ(opened->State().title, doc->State().title);
    EXPECT_EQ(opened->State().display, doc->State().display);
    EXPECT_EQ(opened->GetPathName(), path);
    EXPECT_FALSE(opened->IsModified());
}

TEST_F(AppTest, AFileOpenedTwiceWhileModifiedAsksBeforeReadingItAgain) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const auto path = (torvek_testing::dataRoot() / "twice.mmp").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // The first document does not count as having this file open, so this makes a second one. From
    // here on view() is the second document's view.
    CChartSetCEDoc* opened = frame().OpenDocumentFile(path);
    ASSERT_NE(opened, nullptr);
    // Unmodified: the open document comes forward, nothing asked.
    EXPECT_EQ(frame().OpenDocumentFile(path), opened);
    EXPECT_TRUE(messages.empty());

    view()->OnToggleLevel(8);
    ASSERT_TRUE(opened->IsModified());
    const uint16_t changed = opened->LevelMask();
    const std::string question = path + " は既に開かれています。２重に開くとこれまでの変更内容は失われます。\n" + path + " を開きますか？";
    // No brings the open document forward with its changes: its level mask and modified flag are
    // as they were before the question.
    answers = {ui::IDNO};
    EXPECT_EQ(frame().OpenDocumentFile(path), opened);
    EXPECT_EQ(messages, std::vector<std::string>{question});
    EXPECT_EQ(opened->LevelMask(), changed);
    EXPECT_TRUE(opened->IsModified());

    messages.clear();
    // Yes reads the file again into the same document. Its mask is then that of the first
    // document, from which the file was saved, and the flag is clear. The count stays at two, as
    // no third document is made.
    answers = {ui::IDYES};
    EXPECT_EQ(frame().OpenDocumentFile(path), opened);
    EXPECT_EQ(messages, std::vector<std::string>{question});
    EXPECT_EQ(opened->LevelMask(), doc->LevelMask());
    EXPECT_FALSE(opened->IsModified());
    EXPECT_EQ(frame().Documents().size(), 2u);
}

TEST_F(AppTest, PropertiesShowTheTitleAndTheRange) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    QString title, information;
    ui::setDialogHook([&](QDialog& dialog) {
        // The hook would be given any dialog. One of another type is rejected and the two texts
        // stay empty, so the comparisons below fail instead of reading the wrong dialog.
        auto* properties = dynamic_cast<CMapPropertiesDialog*>(&dialog);
        if (!properties) return static_cast<int>(QDialog::Rejected);
        title = properties->Title();
        information = properties->Information();
        return static_cast<int>(QDialog::Accepted);
    });
    ASSERT_TRUE(frame().routeCommand(ID_PROPERTIES));
    EXPECT_EQ(title.toStdString(), doc->GetTitle());
    const QStringList lines = information.split(QLatin1Char('\n'));
    // Seven lines are expected: the colour mode, the four edges in the order east, west, south,
    // north, and two more that are counted but not compared.
    ASSERT_EQ(lines.size(), 7) << information.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("カラー"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" 東 :E"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral(" 西 :E")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral(" 南 :N")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral(" 北 :N")));
}

TEST_F(AppTest, AFavouriteMovesTheViewToItsPositionAndScale) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    // The favourites folder is asked of the program's own folder object, by member name, so the
    // test writes its file where the frame will look for it.
    const com::Ptr<com::IDispatch> folders = com::createInstance<com::IDispatch>(appservices::kTorvekFolderProgId);
    ASSERT_TRUE(folders);
    const fs::path favourites = com::getProperty(folders.get(), com::dispidOf(folders.get(), "FavoritesFolder")).toString();
    fs::create_directories(favourites);
    const int32_t lon = center().x + 3000, lat = center().y + 500;
    ASSERT_TRUE(chartview::CLls(lon, lat, 25000).SaveToFile(favourites / "交差点.lls"));
    QMenu* menu = nullptr;
    for (QAction* action : frame().menuBar()->actions())
        if (action->text() == QStringLiteral("お気に入り(&A)")) menu = action->menu();
    ASSERT_NE(menu, nullptr);
    // The entry is looked for after this signal, which Qt sends when a menu is about to open. It
    // is emitted by hand because the menu is never opened on a screen here.
    Q_EMIT menu->aboutToShow();
    QAction* mark = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().contains(QStringLiteral("交差点"))) mark = action;
    ASSERT_NE(mark, nullptr);
    // The commands of the favourites run on from ID_FAVORITE_FIRST. One file gives one entry, so
    // the next id names nothing and OpenFavorite refuses it at the end of the test.
    EXPECT_EQ(mark->data().toUInt(), ID_FAVORITE_FIRST);
    mark->trigger();
    // Exact here, unlike after a map link: the position in the document is the one read from the
    // file and has not passed through the control's rounded text.
    EXPECT_EQ(doc->CenterLongitude(), lon);
    EXPECT_EQ(doc->CenterLatitude(), lat);
    EXPECT_EQ(doc->RealScale(), 25000);
    EXPECT_EQ(com::getProperty(view()->Control(), L::nRealScale).toInt32(), 25000);
    EXPECT_FALSE(frame().OpenFavorite(ID_FAVORITE_FIRST + 1)) << "no such favourite";
}

TEST_F(AppTest, TheContextMenuOffersHomeJumpAndTheScales) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    // Moves the view 9000 units away from the range, so that the jump below has somewhere to come
    // back from, and sets 1:25,000 as the scale the menu must show as checked.
    ASSERT_TRUE(frame().HandleMapLink(tklink::MapPositionLink(center().x + 9000, center().y, 25000)));
    std::vector<ui::MenuItem> shown;
    // The hook stands in for the user at the menu: it keeps a copy of the items and answers with
    // the index of the one chosen, here the first whose text begins with the jump's caption, or -1
    // for none.
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        shown = items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].text.rfind("選択範囲へジャンプ", 0) == 0) return static_cast<int>(i);
        return -1;
    });
    view()->OnMapContextMenu(20, 20);
    // TearDown does not clear this hook, and it refers to the local `shown`, so it has to be taken
    // away before the test ends.
    ui::setMenuHook({});
    // Finds an item by the beginning of its text, as the captions may go on after it. The pointer
    // leads into `shown` and is good as long as that list is not changed.
    auto item = [&](const std::string& prefix) -> const ui::MenuItem* {
        for (const ui::MenuItem& i : shown)
            if (i.text.rfind(prefix, 0) == 0) return &i;
        return nullptr;
    };
    ASSERT_NE(item("ホーム"), nullptr);
    ASSERT_NE(item("1/25000"), nullptr);
    EXPECT_TRUE(item("1/25000")->checked);
    EXPECT_FALSE(item("1/12500")->checked);
    EXPECT_TRUE(item("1/12500")->enabled);
    EXPECT_FALSE(item("詳細図")->enabled) << "no data at level 11 here";
    // The jump chosen: the view at the range's centre.
    EXPECT_EQ(doc->CenterLongitude(), (doc->Range().west + doc->Range().east) / 2);
    EXPECT_EQ(doc->CenterLatitude(), (doc->Range().south + doc->Range().north) / 2);
}

// A folder standing in for the desktop's programs, to be put alone on PATH: with an exit code, a
// mail program "xdg-email" that writes its arguments, one a line, to "mail-arguments" of the data
// root and ends with that code; without one, no mail program at all.
std::string mailProgramFolder(std::optional<int> exitCode) {
    const fs::path folder = torvek_testing::dataRoot() / "desktop-programs";
    // Emptied for each use, so that a script left by an earlier case cannot be found when the case
    // is that no mail program is installed.
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (exitCode) {
        std::ofstream script(folder / "xdg-email");
        // The script names /bin/sh by its full path and needs nothing else from PATH, so it runs
        // even while PATH holds this folder alone. Each argument goes on a line of its own, which
        // lets the test tell a title holding spaces from two arguments.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << (torvek_testing::dataRoot() / "mail-arguments").string() << "'\nexit " << *exitCode << "\n";
        // Closed before it is run: the text has to be in the file by then, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        fs::permissions(folder / "xdg-email", fs::perms::owner_all);
    }
    return folder.string();
}

// A file that is not there gives an empty list, which the tests read as "the mail program was not
// started".
std::vector<std::string> mailArguments() {
    std::vector<std::string> lines;
    std::ifstream in(torvek_testing::dataRoot() / "mail-arguments");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The test's own report (the program's test events), set for one test: the mail program's end is
// heard as a "mail" event when it handed the mail on, or as a message told.
struct MailReport {
    // Declared before the variable that names it: members are initialised in this order, and the
    // environment variable takes its value from this path. The variable is set for as long as the
    // report object lives.
    const fs::path file = torvek_testing::dataRoot() / "mail-report";
    const torvek_testing::ScopedEnv named{"TORVEK_TEST_REPORT", file.string()};
    // Counts the lines that are exactly "mail", a comparison adding 1 or 0. With no file yet the
    // count is 0. Nothing empties the report between mails, so callers compare with an earlier
    // count.
    size_t mails() const {
        size_t n = 0;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) n += line == "mail";
        return n;
    }
};

// Until the mail program started after `mailsBefore` mails and `toldBefore` messages has ended and
// been heard.
bool mailHeard(const MailReport& report, size_t mailsBefore, const std::vector<std::string>& told, size_t toldBefore) {
    // True as soon as either count has passed its old value, false when the wait runs out. The
    // number of messages already told has to be given, or an earlier question would be taken for
    // the mail program's end.
    return torvek_testing::pumpUntil([&] { return report.mails() > mailsBefore || told.size() > toldBefore; });
}

TEST_F(AppTest, MailAttachesTheSavedPackageThroughTheDesktopsMailProgram) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const std::string path = (torvek_testing::dataRoot() / "mail.mmp").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // OnSaveDocument leaves the document without its path. With the path set and nothing modified,
    // the command can send the file as it is, and no question to save gets among the messages.
    doc->SetPathName(path);
    ASSERT_FALSE(doc->IsModified());
    const std::vector<std::string> attached = {"--subject", doc->GetTitle(), "--attach", path};
    // The exit code decides what is told: 0 tells nothing and is reported as a mail, 3 gives the
    // same text as having no mail program, and 4 gives the text for a failure. Each text ends with
    // the package's path, so the user can find the file.
    const struct {
        const char* what;
        std::optional<int> exitCode;
        std::vector<std::string> arguments;  // what the mail program was given
        std::string message;                 // what the user is told ("" nothing)
    } cases[] = {
        {"a mail program", 0, attached, ""},
        {"the desktop knows no mail program", 3, attached, std::string(kMailNoProgram) + path},
        {"no mail program installed at all", std::nullopt, {}, std::string(kMailNoProgram) + path},
        {"the mail program fails", 4, attached, std::string(kMailFailed) + path},
    };
    const MailReport report;
    for (const auto& c : cases) {
        messages.clear();
        // Removed before each case: in the case without a mail program nothing is written, and the
        // arguments of the case before would still lie there.
        fs::remove(torvek_testing::dataRoot() / "mail-arguments");
        const size_t mails = report.mails();
        {
            // PATH is changed just for the command and is back before the wait, so the program is
            // looked up and started while the command runs; its end is heard later from the event
            // loop.
            const torvek_testing::ScopedEnv programs("PATH", mailProgramFolder(c.exitCode));
            EXPECT_TRUE(frame().routeCommand(ID_FILE_SEND_MAIL)) << c.what;
        }
        ASSERT_TRUE(mailHeard(report, mails, messages, 0)) << c.what;
        // One more mail for the case that succeeds and none for the others, counted from `mails`
        // because the report goes on through all four cases.
        EXPECT_EQ(report.mails(), mails + (c.message.empty() ? 1 : 0)) << c.what;
        EXPECT_EQ(mailArguments(), c.arguments) << c.what;
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.what;
        for (const std::string& m : messages) EXPECT_EQ(m.find("mailto:"), std::string::npos) << "no raw link: " << m;
    }
}

TEST_F(AppTest, MailAsksToSaveAModifiedOrNewPackageFirst) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    ASSERT_TRUE(doc->IsModified());
    const std::string question =
        std::string(doc->GetTitle()) + " をメールで送るには、先に保存する必要があります。\n保存しますか?";
    // Holds for the whole test, since after a Yes the mail program is started only once the save
    // has ended, well after the command has returned.
    const torvek_testing::ScopedEnv programs("PATH", mailProgramFolder(0));
    const fs::path path = torvek_testing::dataRoot() / "new.mmp";
    ui::setFileChooserHook([&](const ui::FileChooserRequest&) { return std::vector<std::string>{path.string()}; });
    const MailReport report;

    // Not saved: nothing is sent.
    answers = {ui::IDNO};
    EXPECT_TRUE(frame().routeCommand(ID_FILE_SEND_MAIL));
    // Lets anything the command may have queued run, so that finding no arguments, no mail and no
    // file afterwards means that none was on its way.
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, std::vector<std::string>{question});
    EXPECT_TRUE(mailArguments().empty());
    EXPECT_EQ(report.mails(), 0u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(doc->IsModified());

    // Saved under the name asked for, then sent with that file.
    messages.clear();
    answers = {ui::IDYES};
    EXPECT_TRUE(frame().routeCommand(ID_FILE_SEND_MAIL));
    // The save runs on after the command returns and the mail follows it, so both ends are waited
    // for: no save running, and the arguments written.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0 && !mailArguments().empty(); }));
    // The question counts as the one message told so far; only a second message or a first mail
    // ends this wait.
    ASSERT_TRUE(mailHeard(report, 0, messages, 1));
    EXPECT_EQ(messages, std::vector<std::string>{question});
    EXPECT_EQ(mailArguments(), (std::vector<std::string>{"--subject", doc->GetTitle(), "--attach", path.string()}));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path.string());

    // A change to a saved package goes into the file before the mail does.
    fs::remove(torvek_testing::dataRoot() / "mail-arguments");
    view()->OnToggleLevel(8);
    ASSERT_TRUE(doc->IsModified());
    answers = {ui::IDYES};
    EXPECT_TRUE(frame().routeCommand(ID_FILE_SEND_MAIL));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0 && !mailArguments().empty(); }));
    ASSERT_TRUE(mailHeard(report, 1, messages, 1));
    EXPECT_FALSE(doc->IsModified());
    chartsetupce::CMapPackage package;
    // The file is opened on its own to show that the changed levels are in it, not just in the
    // document, whose flag alone would not prove that.
    ASSERT_EQ(package.Open(path.string()), kPackageOk);
    EXPECT_EQ(package.LevelMask(), doc->LevelMask());
}

// The mail is handed on and the window closed at once: the mail program, still running then, gets to
// its end afterwards, as it must to hand the mail to the user's mail program. Its stand-in writes
// down what it was asked, waits until the test lets it go, then writes down that it got to its end.
TEST_F(AppTest, TheMailProgramOutlivesTheWindowThatStartedIt) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const std::string path = (torvek_testing::dataRoot() / "mail.mmp").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    doc->SetPathName(path);
    const fs::path folder = torvek_testing::dataRoot() / "waiting-mailer";
    const fs::path asked = folder / "asked", go = folder / "go", ran = folder / "ran";
    fs::create_directories(folder);
    // It gives up after a minute, so that a failed test leaves nothing running. Its marker files come
    // whole, by a rename.
    std::ofstream(folder / "xdg-email") << "#!/bin/sh\ncd '" << folder.string() << "'\n"
                                        << "printf '%s' \"$4\" > asked.part && mv asked.part asked\ni=0\n"
                                        << "while [ ! -e go ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                        << "[ -e go ] && printf '%s' \"$4\" > ran.part && mv ran.part ran\n";
    fs::permissions(folder / "xdg-email", fs::perms::owner_all);
    const char* programs = std::getenv("PATH");
    // Put in front of the usual PATH and not in its place: this script calls sleep and mv, which
    // are separate programs and have to be found.
    const torvek_testing::ScopedEnv onPath("PATH", folder.string() + ":" + (programs ? programs : "/usr/bin:/bin"));
    EXPECT_TRUE(frame().routeCommand(ID_FILE_SEND_MAIL));
    // The window may go only after the program has surely started; otherwise the test could pass
    // or fail on which of the two was quicker.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return fs::exists(asked); })) << "the mail program was never started";

    // Destroys the frame while the script is still waiting. Deletions that Qt put off are then
    // carried out by hand, as they would otherwise wait for an event loop.
    frame_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Written only now, with the window gone, so the marker "ran" can come only from a program
    // that has outlived it.
    std::ofstream(go) << "go";
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return fs::exists(ran); }))
        << "the mail program did not get to its end after the window's";
    std::ifstream in(ran);
    // The script writes its fourth argument. With the arguments --subject, title, --attach, path
    // that is the package's path, so the text also shows that the program kept its arguments to
    // the end.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), path);
    EXPECT_EQ(messages, std::vector<std::string>{});
}

TEST_F(AppTest, OpeningAPackageWhileItsMapFolderIsGoneSaysWhichMapIsMissing) {
    CChartSetCEDoc* made = newDocument();
    ASSERT_NE(made, nullptr);
    view()->OnSelect();
    const fs::path first = torvek_testing::dataRoot() / "first.mmp", second = torvek_testing::dataRoot() / "second.mmp",
                   third = torvek_testing::dataRoot() / "third.mmp";
    ASSERT_TRUE(made->OnSaveDocument(first.string()));
    // Each case opens a file of its own, because a path already open would just bring its document
    // forward without reading the package, and no message would come.
    fs::copy_file(first, second);
    fs::copy_file(first, third);
    const fs::path map = torvek_testing::dataRoot() / "cross";
    const std::string gone = std::string(kMapFolderMissing) + map.string() + "\n" + kMapReinstall;
    const struct {
        const char* what;
        fs::path package;
        bool mapThere;
        bool listed;  // the map in the installed-map list
        std::vector<std::string> told;
    } cases[] = {{"the map in place", first, true, true, {}},
                 {"the map's folder gone", second, false, true, {gone}},
                 {"no map installed", third, false, false, {torvek::kNoMapInstalledText}}};
    // The cases build on each other and their order matters: the folder moved away for the second
    // stays away for the third, which then takes the map out of the registry as well.
    for (const auto& c : cases) {
        // The check for the folder keeps the third case from moving it a second time, when it is
        // no longer there to move.
        if (!c.mapThere && fs::exists(map)) fs::rename(map, torvek_testing::dataRoot() / "moved-away");
        if (!c.listed) {
            ASSERT_EQ(
                registry::deleteTree(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0"),
                registry::ERROR_SUCCESS);
        }
        messages.clear();
        EXPECT_NE(frame().OpenDocumentFile(c.package.string()), nullptr)
            << c.what << ": the package opens all the same";
        EXPECT_EQ(messages, c.told) << c.what;
    }
}

TEST_F(AppTest, ClosingAModifiedUntitledDocumentAsksForItsName) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    ASSERT_TRUE(doc->IsModified());
    const fs::path path = torvek_testing::dataRoot() / "closed.mmp";
    // Yes to the question about the changes. The document has no file yet, so a name is asked for
    // as well, and the chooser hook below answers that with the path and checks that a save with
    // the suffix "mmp" was asked for.
    answers = {ui::IDYES};
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Save);
        EXPECT_EQ(r.defaultSuffix, "mmp");
        return std::vector<std::string>{path.string()};
    });
    ASSERT_TRUE(frame().routeCommand(ID_FILE_CLOSE));
    // The closed window goes when the event loop deletes it (the test's loop does so on request).
    EXPECT_TRUE(torvek_testing::pumpUntil([&] {
        // Qt's deleteLater is carried out by an event of its own, which is sent here by hand. The
        // document leaves the frame's list when its window is really deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame().Documents().empty();
    }));
    EXPECT_EQ(messages, std::vector<std::string>{"VevOra1 への変更を保存しますか?"});
    chartsetupce::CMapPackage package;
    EXPECT_EQ(package.Open(path), kPackageOk);
}

TEST_F(AppTest, DisplaySettingsChangedInTheSheetGoToTheDocumentAndTheDefaults) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    doc->SetModifiedFlag(false);
    // The option has to be off at the start, or ticking its box would change nothing and the test
    // would prove nothing.
    ASSERT_FALSE(doc->State().display.flags & PackageSettings::kHasCharEdge);
    ui::setDialogHook([](QDialog& dialog) {
        // The box is found by its caption, at whatever depth of the sheet it lies. If none has
        // this caption the sheet is confirmed unchanged and the flag check below fails.
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("文字を縁取りする")) box->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    });
    ASSERT_TRUE(frame().routeCommand(ID_DISPLAY_SETTINGS));
    EXPECT_TRUE(doc->State().display.flags & PackageSettings::kHasCharEdge);
    EXPECT_TRUE(doc->State().display.flags & PackageSettings::kDispSpot);
    EXPECT_TRUE(doc->IsModified());
    // Differs from the default "0:0:0:0:0:1:1:1" in the fifth number alone, the one for this
    // option, so the other styles have been carried over as they were.
    EXPECT_EQ(app_->Settings().mapStyle, "0:0:0:0:1:1:1:1") << "the application's default too";
    EXPECT_TRUE(com::getProperty(view()->Control(), L::bHasCharEdge).toBool());

    // Confirmed without a change: nothing is modified.
    doc->SetModifiedFlag(false);
    ui::setDialogHook([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
    ASSERT_TRUE(frame().routeCommand(ID_DISPLAY_SETTINGS));
    EXPECT_FALSE(doc->IsModified());
}

// This process's documents in the running object table.
int registeredDocuments() {
    int n = 0;
    // The table may also hold objects of other processes and this program's application object, so
    // entries are counted by process and by class.
    for (const com::remote::RunningObject& r : com::remote::RunningObjects())
        if (r.process == ::getpid() && r.clsid == CLSID_CEMapDocument) ++n;
    return n;
}

TEST_F(AppTest, OpenDocumentsAreInTheRunningObjectTableUntilTheyClose) {
    // The tests compare with this count instead of with zero, so that entries already there do not
    // matter.
    const int before = registeredDocuments();
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(registeredDocuments(), before + 1);
    com::IUnknown* found = nullptr;
    ASSERT_EQ(com::remote::GetActiveObject(CLSID_CEMapDocument, &found), com::S_OK);
    // GetActiveObject hands over a reference, which the temporary pointer adopts and releases at
    // the end of the statement, while the query gives `document` a reference of its own.
    const com::Ptr<com::IDispatch> document = com::Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
    ASSERT_TRUE(document);
    EXPECT_EQ(com::getProperty(document.get(), com::dispidOf(document.get(), "Name")).toString(), doc->GetTitle());
    ASSERT_TRUE(com::remote::GetActiveObject(CLSID_ChartSetCEApplication, &found) == com::S_OK);
    // Nothing is done with the application object; adopting it in a temporary gives back at once
    // the reference just received, which would otherwise keep the object alive.
    com::Ptr<com::IUnknown>::adopt(found);
    EXPECT_TRUE(messages.empty());

    const QList<QMdiSubWindow*> windows = frame().findChildren<QMdiSubWindow*>();
    ASSERT_EQ(windows.size(), 1);
    // Without changes to save the window closes with no question. `document` is still held by the
    // test then, which is what the last check needs: the object outlives its document and must
    // fail cleanly when asked for its name.
    doc->SetModifiedFlag(false);
    windows.front()->close();
    // The window deletes itself later: its deletion is what forgets the document.
    torvek_testing::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame().Documents().empty();
    });
    ASSERT_TRUE(frame().Documents().empty());
    EXPECT_EQ(registeredDocuments(), before) << "revoked with its window";
    EXPECT_ANY_THROW(com::getProperty(document.get(), com::dispidOf(document.get(), "Name")))
        << "a script holding the closed document gets a failure, not a crash";
}

TEST_F(AppTest, ADocumentTheTableCannotTakeIsOpenedAndSaysSo) {
    // Makes the frame as well, and with it the application object's entry in the table, so the
    // socket is there to be removed below.
    newDocument();
    messages.clear();
    // The table's socket gone and its name taken by a folder: it cannot be made again.
    const std::filesystem::path socket = paths::runtimeDir() / ipc::objectServerEntry(::getpid());
    ASSERT_TRUE(std::filesystem::remove(socket)) << "the application object's registration opened it";
    // A folder under the socket's name stands in the way of making the socket again, so the
    // registration of the next document has to fail.
    std::filesystem::create_directory(socket);
    CChartSetCEDoc* doc = frame().NewDocument();
    // Taken away before the assertions, since one that fails returns at once and would leave the
    // folder for later registrations of this process.
    std::filesystem::remove(socket);
    ASSERT_NE(doc, nullptr) << "the document opens all the same";
    EXPECT_EQ(messages, std::vector<std::string>{"Didn't register Active Object"});
    EXPECT_EQ(frame().ActiveDocument(), doc);
}

TEST_F(AppTest, AutomationMembersByName) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    const com::Ptr<com::IDispatch> application = frame().ApplicationObject();
    // Looks a member up by name, as a script does, and records a name that is not known. The first
    // use asks for "caption" in small letters and the next for "Caption", and both must lead to
    // the same property.
    auto byName = [](com::IDispatch* object, const char* name) {
        const com::DISPID id = com::dispidOf(object, name);
        EXPECT_NE(id, com::DISPID_UNKNOWN) << name;
        return id;
    };
    com::putProperty(application.get(), byName(application.get(), "caption"), std::string("地図の切り出し"));
    EXPECT_EQ(com::getProperty(application.get(), byName(application.get(), "Caption")).toString(), "地図の切り出し");
    EXPECT_TRUE(frame().windowTitle().startsWith(QStringLiteral("地図の切り出し"))) << frame().windowTitle().toStdString();
    // Both calls bring the window up to date, which is when the title would be built again from
    // the document's name; the caption a script has set must come through that.
    frame().updateActions();
    frame().requestIdleUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(com::getProperty(application.get(), byName(application.get(), "Caption")).toString(), "地図の切り出し")
        << "kept while the document's title stays";
    EXPECT_EQ(com::getProperty(application.get(), byName(application.get(), "Name")).toString(), "ChartSetupCE");

    const com::Variant active = com::getProperty(application.get(), byName(application.get(), "ActiveDocument"));
    const com::Ptr<com::IDispatch> document = active.toDispatch();
    ASSERT_TRUE(document);
    EXPECT_EQ(com::getProperty(document.get(), byName(document.get(), "Name")).toString(), "VevOra1");
    // Marked as modified so that a Save which did something would show: afterwards the document
    // must still be modified and "Saved" must still be false.
    doc->SetModifiedFlag(true);
    // Refused at once; the message follows once the call has returned.
    com::HRESULT saved = com::S_OK;
    // A failing member comes back as an exception that carries the HRESULT. If the call succeeded,
    // `saved` would stay S_OK and the comparison would fail.
    try {
        com::call(document.get(), byName(document.get(), "Save"));
    } catch (const com::DispatchException& e) {
        saved = e.scode();
    }
    EXPECT_EQ(saved, com::E_NOTIMPL);
    EXPECT_TRUE(messages.empty()) << "the call did not wait on the box";
    // The message was queued by the call and is told here, when the event loop runs. A script in
    // another process thus gets its answer without waiting for someone to press OK.
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, std::vector<std::string>{"ICEMapDocument::Save() not implement!"});
    EXPECT_TRUE(doc->IsModified()) << "the document is left as it was";
    EXPECT_FALSE(com::getProperty(document.get(), byName(document.get(), "Saved")).toBool());

    com::putProperty(document.get(), byName(document.get(), "RealScale"), int32_t{25000});
    EXPECT_EQ(doc->ViewLevel(), 8);
    EXPECT_EQ(com::getProperty(view()->Control(), L::nRealScale).toInt32(), 25000);
    com::call(application.get(), byName(application.get(), "Quit"));
    EXPECT_TRUE(frame().isVisible()) << "Quit is accepted and does nothing";
}

TEST_F(AppTest, ClosingADocumentActivateLockedTakesTheLockAwayAndClosesOnceNobodyHoldsIt) {
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "a holder besides the lock" : "only the lock");
        CChartSetCEDoc* doc = newDocument();
        ASSERT_NE(doc, nullptr);
        // Taken with the new document already counted, so the end of each round expects one fewer.
        const size_t open = frame().Documents().size();
        const com::Ptr<com::IDispatch> object = frame().DocumentObject(doc);
        const com::DISPID activate = com::dispidOf(object.get(), "Activate");
        // Called twice on purpose: the lock is a single one however often the document is
        // activated, so the count of external references is 1 and one removal frees the document.
        // The test's own pointer does not count as such a reference.
        com::call(object.get(), activate);
        com::call(object.get(), activate);
        EXPECT_TRUE(frame().DocumentLocked(doc));
        EXPECT_EQ(com::remote::ExternalReferences(object.get()), 1u) << "locked once";
        EXPECT_TRUE(frame().UserControl()) << "Activate hands the program to its user";
        // Another holder, as a script in another process would be.
        if (heldElsewhere) {
            // A second lock, made past the frame, which the frame does not know as its own.
            // Closing takes away just the frame's lock, so this one is left and the count is 1
            // instead of 0.
            ASSERT_EQ(com::remote::LockObjectExternal(object.get(), true, true), com::S_OK);
        }
        QMdiSubWindow* window = nullptr;
        // A window is matched to its document through the view it holds, since titles and order do
        // not tell windows apart dependably.
        for (QMdiSubWindow* w : frame().findChildren<QMdiSubWindow*>())
            if (auto* v = dynamic_cast<CChartSetCEView*>(w->widget()); v && v->GetDocument() == doc) window = w;
        ASSERT_NE(window, nullptr);
        window->close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(frame().DocumentLocked(doc)) << "the lock is taken away";
        if (heldElsewhere) {
            EXPECT_EQ(frame().Documents().size(), open) << "still held: kept, its window hidden";
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(com::remote::ExternalReferences(object.get()), 1u);
            // The holder lets go: the document goes.
            ASSERT_EQ(com::remote::LockObjectExternal(object.get(), false, true), com::S_OK);
        }
        // The window deletes itself later: its deletion is what forgets the document.
        torvek_testing::pumpUntil([&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return frame().Documents().size() == open - 1;
        });
        EXPECT_EQ(frame().Documents().size(), open - 1) << "closed";
        EXPECT_EQ(com::remote::ExternalReferences(object.get()), 0u);
    }
    EXPECT_TRUE(messages.empty());
}

// With two documents, a script's Visible=false on one hides the main window only when the other's
// window is not shown either, whichever goes first; with nothing left on the screen the program is
// the scripts' again, the user's locks taken away.
TEST_F(AppTest, ADocumentHiddenByAScriptTakesTheMainWindowOnlyWhenNoOtherDocumentStaysShown) {
    CChartSetCEDoc* docs[2] = {newDocument(), newDocument()};
    ASSERT_NE(docs[0], nullptr);
    ASSERT_NE(docs[1], nullptr);
    const com::Ptr<com::IDispatch> objects[2] = {frame().DocumentObject(docs[0]), frame().DocumentObject(docs[1])};
    // The number is asked of one object and used for both, which works because the two objects are
    // of the same class.
    const com::DISPID visible = com::dispidOf(objects[0].get(), "Visible");
    auto shown = [&](int i) { return com::getProperty(objects[i].get(), visible).toBool(); };
    for (const int first : {0, 1}) {
        SCOPED_TRACE(first == 0 ? "the document behind first" : "the active document first");
        const int other = 1 - first;
        // Showing a document by script also locks it and hands the program to its user, as the
        // assertions below require. In the second round this has to bring back everything that the
        // first round hid.
        for (const com::Ptr<com::IDispatch>& object : objects) com::putProperty(object.get(), visible, true);
        ASSERT_TRUE(frame().isVisible());
        ASSERT_TRUE(frame().UserControl());
        ASSERT_TRUE(frame().DocumentLocked(docs[0]) && frame().DocumentLocked(docs[1]));

        // With one document still shown, three things stay: the other window, the main window and
        // the user's control of the program. Hiding the second one takes away the last two and the
        // locks of both documents.
        com::putProperty(objects[first].get(), visible, false);
        EXPECT_FALSE(shown(first));
        EXPECT_TRUE(shown(other)) << "the other document stays";
        EXPECT_TRUE(frame().isVisible()) << "and the main window with it";
        EXPECT_TRUE(frame().UserControl()) << "the user still has a window";

        com::putProperty(objects[other].get(), visible, false);
        EXPECT_FALSE(shown(other));
        EXPECT_FALSE(frame().isVisible()) << "no document left on the screen";
        EXPECT_FALSE(frame().UserControl()) << "the scripts' again";
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(frame().DocumentLocked(docs[i])) << i;
            EXPECT_EQ(com::remote::ExternalReferences(objects[i].get()), 0u) << i;
        }
    }
    EXPECT_EQ(frame().Documents().size(), 2u) << "hidden, not closed";
    EXPECT_TRUE(messages.empty());
}

// The active one of two documents leaves the screen while the other stays: by a script's
// Visible=false, or by its user closing its window while a script still holds it. The document
// still shown becomes the active one, and the frame's title, the scale pane and the bar's level
// buttons are that document's, not the hidden one's.
TEST_F(AppTest, WhenTheActiveDocumentIsHiddenTheFrameShowsTheOneStillShown) {
    enum class Hidden { ByScript, ClosedWhileAScriptHoldsIt };
    for (const Hidden how : {Hidden::ByScript, Hidden::ClosedWhileAScriptHoldsIt}) {
        SCOPED_TRACE(how == Hidden::ByScript ? "Visible=false" : "closed while held");
        CChartSetCEDoc* docs[2] = {newDocument(), newDocument()};
        ASSERT_NE(docs[0], nullptr);
        ASSERT_NE(docs[1], nullptr);
        const com::Ptr<com::IDispatch> objects[2] = {frame().DocumentObject(docs[0]), frame().DocumentObject(docs[1])};
        const com::DISPID visible = com::dispidOf(objects[0].get(), "Visible");
        // Told apart by their scales and levels: the one that stays at 1:25,000 with level 8.
        com::putProperty(objects[0].get(), com::dispidOf(objects[0].get(), "RealScale"), int32_t{25000});
        docs[0]->SetLevelMask(1u << 8);
        for (const com::Ptr<com::IDispatch>& object : objects) com::putProperty(object.get(), visible, true);
        // The bar's last buttons are the levels 6 to 11.
        const QList<QAction*> bar = frame().EditBar()->actions();
        // Counts from the end of the bar, so buttons added in front do not matter. With 20
        // actions, level 9 is at 20 - 6 + 3 = 17. The index holds for levels 6 to 11.
        auto levelChecked = [&](int level) { return bar[bar.size() - 6 + (level - 6)]->isChecked(); };
        // Several rounds, because handling one event may queue another, such as an update of the
        // title after a change of the active window.
        auto settle = [] {
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        };
        settle();
        // The starting state is asserted, or the checks after the hiding could pass simply because
        // the first document had been active all along.
        ASSERT_EQ(frame().ActiveDocument(), docs[1]);
        ASSERT_EQ(frame().StatusPane(1)->text().toStdString(), "1/12500");
        ASSERT_TRUE(levelChecked(9));

        com::Ptr<com::IDispatch> held;
        if (how == Hidden::ByScript) {
            com::putProperty(objects[1].get(), visible, false);
        } else {
            // Locked before its window is closed, so that the close hides the document instead of
            // ending it. `held` remembers that this lock has to be released at the end of the
            // round.
            ASSERT_EQ(com::remote::LockObjectExternal(objects[1].get(), true, true), com::S_OK);
            QMdiSubWindow* window = nullptr;
            for (QMdiSubWindow* w : frame().findChildren<QMdiSubWindow*>())
                if (auto* v = dynamic_cast<CChartSetCEView*>(w->widget()); v && v->GetDocument() == docs[1]) window = w;
            ASSERT_NE(window, nullptr);
            window->close();
            held = objects[1];
        }
        settle();
        EXPECT_FALSE(frame().DocumentVisible(docs[1]));
        EXPECT_TRUE(frame().DocumentVisible(docs[0]));
        EXPECT_EQ(frame().ActiveDocument(), docs[0]);
        const com::Ptr<com::IDispatch> application = frame().ApplicationObject();
        const com::Ptr<com::IDispatch> active =
            com::getProperty(application.get(), com::dispidOf(application.get(), "ActiveDocument")).toDispatch();
        ASSERT_TRUE(active);
        EXPECT_EQ(com::getProperty(active.get(), com::dispidOf(active.get(), "Name")).toString(), docs[0]->GetTitle());
        // (A maximised child window's title follows in brackets, as the area adds it.)
        const std::string title = frame().windowTitle().toStdString();
        EXPECT_EQ(title.rfind(docs[0]->GetTitle() + " - ChartSetupCE", 0), 0u) << title;
        // The hidden document's name must not appear anywhere in the title, including the part
        // that the window area may add in brackets.
        EXPECT_EQ(title.find(docs[1]->GetTitle()), std::string::npos) << title;
        EXPECT_EQ(frame().StatusPane(1)->text().toStdString(), "1/25000");
        EXPECT_TRUE(levelChecked(8));
        EXPECT_FALSE(levelChecked(9));

        // Both go before the next round.
        if (held) {
            ASSERT_EQ(com::remote::LockObjectExternal(held.get(), false, true), com::S_OK);
        }
        // The modified flag is cleared first, as a document with changes would ask to be saved and
        // put a message into the list. The hidden document's window is still a child of the frame
        // and is found and closed like the other.
        for (CChartSetCEDoc* doc : docs) {
            doc->SetModifiedFlag(false);
            for (QMdiSubWindow* w : frame().findChildren<QMdiSubWindow*>())
                if (auto* v = dynamic_cast<CChartSetCEView*>(w->widget()); v && v->GetDocument() == doc) w->close();
        }
        torvek_testing::pumpUntil([&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return frame().Documents().empty();
        });
        ASSERT_TRUE(frame().Documents().empty());
    }
    EXPECT_TRUE(messages.empty());
}

// The user keeps the documents maximised. When the active one leaves the screen (a script's
// Visible=false, or its user closing it while a script holds it), the one still shown fills the
// area in its place, and "Maximaize" stays as the user left it.
TEST_F(AppTest, TheDocumentStillShownStaysMaximisedWhenTheActiveOneIsHidden) {
    // Set before the first document makes the frame, so the windows are maximised from the start.
    app_->Settings().maximaize = 1;
    // Gives null when the document has no window any more. This matters at the end of a round,
    // where releasing the lock may already have ended the hidden document.
    const auto windowOf = [this](const CChartSetCEDoc* doc) -> QMdiSubWindow* {
        for (QMdiSubWindow* w : frame().findChildren<QMdiSubWindow*>())
            if (auto* v = dynamic_cast<CChartSetCEView*>(w->widget()); v && v->GetDocument() == doc) return w;
        return nullptr;
    };
    for (const bool byScript : {true, false}) {
        SCOPED_TRACE(byScript ? "Visible=false" : "closed while held");
        CChartSetCEDoc* docs[2] = {newDocument(), newDocument()};
        ASSERT_NE(docs[0], nullptr);
        ASSERT_NE(docs[1], nullptr);
        const com::Ptr<com::IDispatch> hiddenObject = frame().DocumentObject(docs[1]);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame().ActiveDocument(), docs[1]);
        ASSERT_TRUE(windowOf(docs[1])->isMaximized());

        if (byScript) {
            com::putProperty(hiddenObject.get(), com::dispidOf(hiddenObject.get(), "Visible"), false);
        } else {
            ASSERT_EQ(com::remote::LockObjectExternal(hiddenObject.get(), true, true), com::S_OK);
            windowOf(docs[1])->close();
        }
        QCoreApplication::processEvents();
        ASSERT_FALSE(frame().DocumentVisible(docs[1]));
        ASSERT_EQ(frame().ActiveDocument(), docs[0]);
        EXPECT_TRUE(windowOf(docs[0])->isMaximized()) << "the document still shown";
        // The maximised state alone could be set on a window that kept its old size, so its place
        // is also compared with the whole inside of the area.
        EXPECT_EQ(windowOf(docs[0])->geometry(), frame().findChild<QMdiArea*>()->viewport()->rect());
        // Hiding one maximised window and bringing up another may pass through an ordinary state;
        // the user's setting must not be overwritten by that.
        EXPECT_EQ(app_->Settings().maximaize, 1);

        if (!byScript) {
            ASSERT_EQ(com::remote::LockObjectExternal(hiddenObject.get(), false, true), com::S_OK);
        }
        for (CChartSetCEDoc* doc : docs) {
            doc->SetModifiedFlag(false);
            if (QMdiSubWindow* w = windowOf(doc)) w->close();
        }
        torvek_testing::pumpUntil([&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return frame().Documents().empty();
        });
        ASSERT_TRUE(frame().Documents().empty());
    }
    EXPECT_TRUE(messages.empty());
}

// At the session's end a range not saved is kept as a package beside the others; on a full disk
// it cannot be, and the next start is to tell which file and why: a note of it is left there.
TEST_F(AppTest, ARangeTheSessionsEndCannotKeepIsNotedForTheNextStart) {
    // A small filesystem of its own, so that filling it does no harm elsewhere. Mounting one takes
    // root, and without it the test is skipped instead of failing.
    torvek_testing::SmallDisk disk("kept-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    ASSERT_TRUE(doc->HasRange());
    const std::string folder = (disk.dir() / "Recovered").string();
    // The folder is made while there is still room, so that the full disk stops the package itself
    // and not the making of its folder.
    fs::create_directories(folder);
    ASSERT_TRUE(disk.fill());
    // The list returned names what was kept, so it is empty here. The failure is read from the
    // note instead, which must give a path in this folder, the package's suffix and ENOSPC.
    EXPECT_EQ(doc->KeepModified(folder), std::vector<std::string>{});
    const std::vector<docview::NotKept> notes = docview::takeNotKept(folder);
    ASSERT_EQ(notes.size(), 1u) << "nothing noted for the next start";
    EXPECT_EQ(fs::path(notes[0].path).parent_path(), fs::path(folder));
    EXPECT_EQ(fs::path(notes[0].path).extension(), ".mmp");
    EXPECT_EQ(notes[0].error, ENOSPC);
    EXPECT_TRUE(doc->IsModified()) << "the document itself is left as it was";
    // The range is still unsaved at this point; the flag is cleared so that taking the window down
    // finds nothing to ask about.
    doc->SetModifiedFlag(false);
}

TEST_F(AppTest, SettingsGoBackToTheProfileWithTheirDefaults) {
    app_->SaveSettings();
    // The default of -5 is no value the program would store, so a key that was never written shows
    // up as -5 instead of passing for the right number.
    EXPECT_EQ(profile::GetProfileInt("Settings", "Maximaize", -5), 1);
    EXPECT_EQ(profile::GetProfileInt("Settings", "Type", -5), 2);
    EXPECT_EQ(profile::GetProfileString("Default", "FontStyle", ""), "100000:0:400:128:0:0:0");
    EXPECT_EQ(profile::GetProfileString("Default", "MapStyle", ""), "0:0:0:0:0:1:1:1");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(profile::GetProfileBinary("Default", "Palette", bytes));
    // A palette header of 4 bytes and 256 entries of 4 bytes each: 4 + 4 * 256 = 1028. Entry n
    // therefore begins at byte 4 + 4 * n, which is how the entries below are found.
    ASSERT_EQ(bytes.size(), 1028u);
    // The header is two 16-bit words with the low byte first: 00 03 is 0x0300, the version, and 00
    // 01 is 0x0100, the 256 entries. The four zeros after it are the first entry.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{0x00, 0x03, 0x00, 0x01, 0, 0, 0, 0}))
        << "version, count, black";
    // The resource's grey ramp, from the build's palette file.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4 + 4 * 230, bytes.begin() + 4 + 4 * 231), (std::vector<uint8_t>{0x5A, 0x50, 0x41, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4 + 4 * 245, bytes.begin() + 4 + 4 * 246), (std::vector<uint8_t>{0xEF, 0xEF, 0xEB, 0}));
    ASSERT_TRUE(profile::GetProfileBinary("Default", "FontName", bytes));
    EXPECT_EQ(bytes.size(), 64u);
    ASSERT_TRUE(profile::GetProfileBinary("Default", "VectorFlag", bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(32, 0xFF));
    EXPECT_EQ(profile::profileKeyPath(), "Software\\Quarrow Corporation\\Torvek\\5.0\\ChartSetupCE");
}

}  // namespace

namespace {

// The camera export's wizard as a user takes it: the card folder chosen on page 2, what each page
// shows recorded, Finish at the end (the set is written while the wizard waits).
struct CameraWizardRun {
    std::string card;          // the folder to choose on page 2 ("" keeps the stored root)
    // When false the run stops on the summary and rejects the wizard, so nothing is written.
    bool finish = true;
    // After a Finish that left the wizard open: true to press Finish once more.
    std::function<bool(CDSCMapWizard&)> again;
    // `runs` counts the times the wizard was shown and `finishes` the presses of Finish. They let
    // a test tell "no wizard came" from "one came and was refused".
    int runs = 0, finishes = 0;
    std::string title, setFolder, summary;
    bool nextOnPage2 = false;
    bool stayedOnSummary = false;  // a Finish left the wizard usable on its summary, every choice kept

    // Serves as the dialog hook and is passed by std::ref, so that what it records lands in the
    // test's own object and not in a copy. It returns the dialog's result: the wizard's own once
    // the set is written, Rejected wherever the run stops before that.
    int operator()(QDialog& dialog) {
        auto* wizard = dynamic_cast<CDSCMapWizard*>(&dialog);
        if (!wizard) return QDialog::Rejected;
        ++runs;
        // The wizard is driven without being executed, so it has to be brought to its first page
        // by hand before next() can lead on.
        wizard->restart();
        title = wizard->title;
        wizard->next();
        if (!card.empty()) {
            // AddFolder gives the index of the folder's entry, and making that entry the current
            // one is what a user's choice does; the line showing the set's folder is read after
            // it.
            auto* combo = wizard->findChild<devsync::DriveCombo*>(QStringLiteral("1027"));
            combo->setCurrentIndex(combo->AddFolder(card));
        }
        setFolder = wizard->findChild<QLineEdit*>(QStringLiteral("1023"))->text().toStdString();
        nextOnPage2 = wizard->currentPage()->isComplete();
        // With no usable card folder the page is not complete and a user could not press Next, so
        // the run ends here with `summary` still empty.
        if (!nextOnPage2) return QDialog::Rejected;
        wizard->next();
        summary = wizard->findChild<QPlainTextEdit*>(QStringLiteral("1021"))->toPlainText().toStdString();
        if (!finish) return QDialog::Rejected;
        for (;;) {
            ++finishes;
            QAbstractButton* button = wizard->button(QWizard::FinishButton);
            if (!button->isEnabled()) return QDialog::Rejected;
            button->click();
            // The set is written while the event loop goes on, so the end is waited for.
            // Afterwards Written() tells success from failure; without it the wizard must still be
            // open on its last page.
            if (!torvek_testing::pumpUntil([&] { return !wizard->Writing(); })) return QDialog::Rejected;
            if (wizard->Written()) return wizard->result();
            // All four have to hold: the last page is shown, the wizard takes input, and both the
            // title and the set's folder are as they were before Finish.
            stayedOnSummary = wizard->currentId() == wizard->pageIds().back() && wizard->isEnabled() &&
                              wizard->title == title && wizard->setFolder == setFolder;
            // Pressing Finish again is up to the test's function. Without one, or when it says no,
            // the wizard is rejected as if the user had cancelled it.
            if (!again || !again(*wizard)) return QDialog::Rejected;
        }
    }
};

// `run` chooses `card`, which is full: at the refusal it notes whether the card is still empty, makes
// room on `disk` and presses Finish once more.
void chooseAFullCardThenMakeRoom(CameraWizardRun& run, const fs::path& card, torvek_testing::SmallDisk& disk,
                                 bool& cardEmptyAtRefusal) {
    run.card = card.string();
    // The function is stored in the run it refers to, so the run must neither be moved nor end
    // before it is used, and the same goes for the disk and the flag. The card's path is copied,
    // so it does not depend on the caller's.
    run.again = [&run, card, &disk, &cardEmptyAtRefusal](CDSCMapWizard&) {
        cardEmptyAtRefusal = fs::is_empty(card);
        disk.free();
        // `finishes` is 1 at the first refusal, so Finish is pressed once more; at a second
        // refusal it is 2 and the run stops instead of going on for ever.
        return run.finishes < 2;
    };
}

// A package of levels 8 to 10 over one level-8 tile at `west`, `south`: 21 tiles, each of its own
// colours, so the set's 22 pictures come out of many sizes.
fs::path writeCameraPackage(int32_t west, int32_t south) {
    constexpr int kCoarsest = 8;
    CMapPackage package;
    package.Header().range = {west, south, west + TileSpanLongitude(kCoarsest), south + TileSpanLatitude(kCoarsest)};
    package.Header().bitsPerPixel = 8;
    std::vector<uint32_t> colours(256);
    // The three multipliers are odd, so each channel runs through all 256 values without a repeat
    // and no two entries are alike. For i = 1 the entry is 97 | 53 << 8 | 151 << 16; the shifts
    // bind tighter than the joining.
    for (uint32_t i = 0; i < 256; ++i) colours[i] = ((i * 97) % 256) | ((i * 53) % 256) << 8 | ((i * 151) % 256) << 16;
    package.SetColorTable(256, colours.data());
    const auto paint = [](CMapImage& picture, int level, int32_t tileWest, int32_t tileSouth, int32_t, int32_t, int,
                          int, void*, void*) {
        // Level and position give each tile a seed, which sets the size of the checks and the
        // number of colours. The pictures then compress to different sizes, as the test of whole
        // blocks needs.
        const int seed = level * 31 + (tileWest / 97 + tileSouth / 89) % 17;
        for (int y = 0; y < picture.Height(); ++y) {
            uint8_t* line = picture.Bits() + y * picture.Stride();
            for (int x = 0; x < picture.Width(); ++x)
                line[x] = static_cast<uint8_t>(((x / (4 + seed % 9)) ^ (y / (3 + seed % 7))) % (2 + seed % 5) + seed);
        }
        return kPackageOk;
    };
    const fs::path path = torvek_testing::dataRoot() / "camera-levels.mmp";
    framework::FileStream out(path, framework::FileStream::Mode::Write);
    // 0x0700 is bits 8, 9 and 10, the levels asked for. One tile at level 8 splits into 4 at level
    // 9 and 16 at level 10, so 1 + 4 + 16 = 21 map pictures, and the title picture makes 22.
    EXPECT_EQ(package.Write(out, 0x0700, paint, nullptr, nullptr), kPackageOk);
    return path;
}

// The temporary folder is shared with whatever else runs, so the count means something only when
// compared with one taken before.
int temporaryPackages() {
    return static_cast<int>(QDir(QDir::tempPath()).entryList({QStringLiteral("mmp*.tmp")}, QDir::Files).size());
}

}  // namespace

// Where the file dialogs start: in the home's data folder (not the program's working folder), a
// package saved before beside itself.
TEST_F(AppTest, TheSaveAndDeviceFolderDialogsStartInTheHomesDataFolder) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    std::vector<std::pair<std::string, std::string>> asked;  // title, start folder
    // Returning no file is what a user's cancel gives: the start folder is recorded and nothing is
    // saved or sent.
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        asked.emplace_back(r.title, r.folder);
        return std::vector<std::string>{};
    });
    // An empty value stands for a device folder never chosen. A remembered one could be offered as
    // the start instead of the data folder.
    profile::WriteProfileString("Settings", "DeviceFolder", "");
    ASSERT_TRUE(frame().routeCommand(ID_FILE_SAVE_AS));
    ASSERT_TRUE(frame().routeCommand(ID_SEND_DEVICE));
    const std::string data = paths::dataDir().string();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"名前を付けて保存", data}, {"デバイスのフォルダ", data}}));

    const fs::path saved = torvek_testing::dataRoot() / "packages" / "saved.mmp";
    fs::create_directories(saved.parent_path());
    ASSERT_TRUE(doc->OnSaveDocument(saved.string()));
    // The path has to be set by hand after OnSaveDocument. From then on the dialog starts in the
    // folder of the file and no longer in the data folder.
    doc->SetPathName(saved.string());
    asked.clear();
    ASSERT_TRUE(frame().routeCommand(ID_FILE_SAVE_AS));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, saved.parent_path().string());
    ui::setFileChooserHook({});
}

// 名前を付けて保存 names the document after the file it chose, in the window's title and in the
// package, and an ordinary save after it keeps that name.
TEST_F(AppTest, ASaveUnderANewNameNamesTheDocumentAfterTheFile) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const fs::path folder = torvek_testing::dataRoot() / "renamed";
    fs::create_directories(folder);
    std::string chosen;
    ui::setFileChooserHook([&](const ui::FileChooserRequest&) { return std::vector<std::string>{chosen}; });
    // Two names in turn: the second save must rename a document that already carries the first
    // file's name, not merely one with its starting title.
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        chosen = (folder / (std::string(name) + ".mmp")).string();
        ASSERT_TRUE(frame().routeCommand(ID_FILE_SAVE_AS));
        ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0; }));
        EXPECT_EQ(doc->GetPathName(), chosen);
        EXPECT_EQ(doc->GetTitle(), name);
        // The window's title follows when the frame brings itself up to date, so that is asked for
        // and run before the title is read.
        frame().requestIdleUpdate();
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame().windowTitle().startsWith(QString::fromUtf8(name) + " - ChartSetupCE"))
            << frame().windowTitle().toStdString();
        chartsetupce::CMapPackage package;
        ASSERT_EQ(package.Open(chosen), chartsetupce::kPackageOk);
        // Read from the saved file, where the title is UTF-16; the name must have been in place
        // before the package was written, not set just afterwards.
        EXPECT_EQ(package.Title(), QString::fromUtf8(name).toStdU16String());
    }
    view()->OnToggleLevel(8);
    ASSERT_TRUE(frame().routeCommand(ID_FILE_SAVE));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0; }));
    EXPECT_EQ(doc->GetTitle(), "second");
    ui::setFileChooserHook({});
}

// The camera wizard keeps one width on every page whatever the mounted cards are called (a long
// card name once widened it on the card page), and every page's title fits on one line.
TEST_F(AppTest, TheCameraWizardHasOneWidthAndItsTitlesFitOnOneLine) {
    class Cards final : public devsync::VolumeSource {
    public:
        explicit Cards(std::string name) : name_(std::move(name)) {}
        std::vector<devsync::MountedVolume> volumes() const override {
            if (name_.empty()) return {};
            return {{name_, (torvek_testing::dataRoot() / "card").string(), true}};
        }

    private:
        std::string name_;
    };
    fs::create_directories(torvek_testing::dataRoot() / "card");
    std::set<int> widths;
    for (const std::string& name : {std::string(), std::string("CARD"),
                                    std::string("とても長い名前のメモリーカード・デジタルカメラ用の記録メディア 64GB")}) {
        SCOPED_TRACE(name);
        // A new wizard for each name, since the source of cards is handed over when it is made and
        // belongs to the wizard from then on.
        CDSCMapWizard wizard(&frame(), std::make_unique<Cards>(name));
        wizard.show();
        QCoreApplication::processEvents();
        wizard.restart();
        for (int page = 0; page < 3; ++page) {
            const QString title = wizard.currentPage()->title();
            const QLabel* shown = nullptr;
            // The page's title is drawn by a label inside the wizard that has no name of its own,
            // so it is found as the visible label with that text.
            for (const QLabel* label : wizard.findChildren<QLabel*>())
                if (label->isVisible() && label->text() == title) shown = label;
            ASSERT_NE(shown, nullptr) << title.toStdString();
            // Three pages for each of three names give nine measurements; as a set keeps equal
            // values once, a single element at the end means that all nine agree.
            widths.insert(wizard.width());
            // Compares the width the text needs on one line, in the label's own font, with the
            // room inside the label. Less room than that would make the title wrap.
            EXPECT_GE(shown->contentsRect().width(), QFontMetrics(shown->font()).horizontalAdvance(title))
                << title.toStdString() << " wraps";
            wizard.next();
        }
    }
    EXPECT_EQ(widths.size(), 1u);
}

// A saved document whose range is one tile: no question, its own file read, the set on the card,
// the chosen root kept as "DSCRoot".
TEST_F(AppTest, CameraExportOfAFittingRangeWritesTheSetUnderTheChosenRoot) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    // A precondition: a range that does not fit would bring up a question, and the export would
    // then read a temporary package instead of the saved file.
    ASSERT_TRUE(CameraRangeFits(doc->Range(), kLevel));
    const auto path = (torvek_testing::dataRoot() / "camera.mmp").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    doc->SetPathName(path);
    const fs::path card = torvek_testing::dataRoot() / "card";
    // The first set's folder is already there, so the new set must take the next number, MAP00002,
    // and leave the old one alone.
    fs::create_directories(card / "MAP" / "MAP00001");
    CameraWizardRun run;
    run.card = card.string();
    ui::setDialogHook(std::ref(run));
    ASSERT_TRUE(enabled(ID_SAVE_CAMERA));
    ASSERT_TRUE(frame().routeCommand(ID_SAVE_CAMERA));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0; }));
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(run.runs, 1);
    const std::string folder = (card / "MAP" / "MAP00002").string();
    EXPECT_EQ(run.setFolder, folder);
    const std::string head = "以下の設定で地図を作成します。\n\nインストール先：\n  " + folder + "\n\n地図サイズ： 約 ";
    ASSERT_EQ(run.summary.rfind(head, 0), 0u) << run.summary;
    ASSERT_EQ(run.summary.substr(run.summary.size() - std::string(" KB(2 枚)").size()), " KB(2 枚)") << run.summary;
    // std::stoi reads the digits and stops at the space before "KB", so the text that follows the
    // number does no harm.
    const int estimate = std::stoi(run.summary.substr(head.size()));
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "MAPTITLE.JPG"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "M0100000.JPG"));
    // The summary's size is what the map's two pictures take on the card.
    uint64_t written = 0;
    for (const auto& e : fs::directory_iterator(folder)) written += fs::file_size(e.path());
    const double kilobytes = static_cast<double>(written) / 1024;
    // The estimate may be off by 1 KB for rounding and by a twentieth of the size: for 100 KB
    // written, anything from 94 to 106 is accepted.
    EXPECT_NEAR(estimate, kilobytes, 1 + kilobytes / 20) << run.summary << ", written " << written << " bytes";
    // The root is kept with a slash at its end, although the card was chosen without one.
    EXPECT_EQ(app_->Settings().dscRoot, card.string() + "/");
    EXPECT_FALSE(doc->IsModified());
}

// A document not saved as it is goes to a temporary package first: a temporary folder that refuses
// it (a read-only one here) is told with the folder and why, and no wizard opens on nothing.
TEST_F(AppTest, ACameraExportWhoseTemporaryPackageCannotBeMadeSaysWhere) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    ASSERT_TRUE(CameraRangeFits(doc->Range(), kLevel));
    // On a read-only filesystem root cannot write either, which folder permissions alone would not
    // ensure, and root is needed to mount it.
    const torvek_testing::SmallDisk readOnly("read-only-temporary", {.readOnly = true});
    if (!readOnly.mounted()) GTEST_SKIP() << "a read-only filesystem is mounted only as root";
    // Qt takes its temporary folder from TMPDIR, so this sends the temporary package to the
    // read-only place for the rest of the test.
    const torvek_testing::ScopedEnv temporary("TMPDIR", readOnly.dir().string());
    CameraWizardRun run;
    ui::setDialogHook(std::ref(run));
    ASSERT_TRUE(frame().routeCommand(ID_SAVE_CAMERA));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0; }));
    EXPECT_EQ(run.runs, 0);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind(kSaveFailed, 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(readOnly.dir().string()), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("読み込み専用の場所です"), std::string::npos) << messages[0];
}

// The question for a range of another size: No changes nothing; Yes centres the range, marks the
// document modified and reads a temporary package, which goes once the wizard ends.
TEST_F(AppTest, CameraExportAsksToFitTheRange) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    MapRange wide = doc->Range();
    wide.east += 5000;
    wide.north += 3000;
    // Wider and higher than one tile, so the range no longer fits and the question must come. The
    // flag is cleared after it to let the refusal be seen to modify nothing.
    doc->SetMapRange(wide);
    doc->SetModifiedFlag(false);
    CameraWizardRun run;
    run.finish = false;
    ui::setDialogHook(std::ref(run));
    // Taken before any export, so that a temporary package left behind by the wizard's run shows
    // as one more at the end.
    const int temporaries = temporaryPackages();

    answers = {ui::IDNO};
    ASSERT_TRUE(frame().routeCommand(ID_SAVE_CAMERA));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kCameraRangeQuestion);
    EXPECT_EQ(doc->Range(), wide);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(run.runs, 0);

    answers = {ui::IDYES};
    ASSERT_TRUE(frame().routeCommand(ID_SAVE_CAMERA));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0 && run.runs == 1; }));
    EXPECT_EQ(messages.size(), 2u);
    // The expected range is worked out from the wide one, so it is the centre of the widened range
    // that counts and not the tile first selected.
    EXPECT_EQ(doc->Range(), CenteredCameraRange(wide, kLevel));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->State().progressCaption.empty());
    EXPECT_FALSE(run.nextOnPage2) << "no card chosen and none stored: nothing to create";
    EXPECT_EQ(run.setFolder, kCameraNotSet);
    EXPECT_EQ(temporaryPackages(), temporaries);
    EXPECT_TRUE(app_->Settings().dscRoot.empty());
}

// A set that cannot be written: the message says what could not be made and why, the wizard stays
// on its summary with the choices, no set folder, "DSCRoot" as it was.
TEST_F(AppTest, AFailedCameraExportSaysWhyAndKeepsTheWizardAndTheRoot) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const fs::path card = torvek_testing::dataRoot() / "blocked";
    fs::create_directories(card);
    { std::ofstream(card / "MAP") << "a file where the set's folder would go"; }
    // A stored root other than the chosen card: after the failure it must still be this one, while
    // a successful export would have put the card in its place.
    app_->Settings().dscRoot = "/nowhere/";
    CameraWizardRun run;
    run.card = card.string();
    ui::setDialogHook(std::ref(run));
    ASSERT_TRUE(frame().routeCommand(ID_SAVE_CAMERA));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0 && run.runs == 1; }));
    ASSERT_EQ(messages.size(), 1u);
    // A file lies where the folder MAP would have to be made, so nothing can be created beneath
    // it. The message names the whole folder that was wanted and gives the reason on the last
    // line.
    EXPECT_EQ(messages.back(), std::string(kCameraGenerationFailed) + "\n\nフォルダを作成できませんでした：\n  " +
                                   (card / "MAP" / "MAP00001").string() + "\n途中がフォルダではありません。");
    EXPECT_TRUE(run.stayedOnSummary);
    EXPECT_EQ(app_->Settings().dscRoot, "/nowhere/");
    EXPECT_TRUE(fs::is_regular_file(card / "MAP"));
}

// A card too small for the set: refused before anything is written, the set's size and the card's
// free space both in the message, the wizard kept on its summary; with room made on the card the
// next Finish writes the set.
TEST_F(AppTest, ACameraExportToAFullCardIsRefusedBeforeWritingAndTheWizardStays) {
    torvek_testing::SmallDisk disk("card-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const fs::path card = disk.dir() / "card";
    // Made before the disk is filled, as a full disk could refuse the folder itself and the test
    // would then fail for another reason.
    fs::create_directories(card);
    ASSERT_TRUE(disk.fill());
    CameraWizardRun run;
    bool cardEmptyAtRefusal = false;
    chooseAFullCardThenMakeRoom(run, card, disk, cardEmptyAtRefusal);
    ui::setDialogHook(std::ref(run));
    ASSERT_TRUE(frame().routeCommand(ID_SAVE_CAMERA));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame().SavesRunning() == 0 && run.runs == 1; }));
    EXPECT_EQ(run.finishes, 2);
    EXPECT_TRUE(run.stayedOnSummary);
    EXPECT_TRUE(cardEmptyAtRefusal) << "nothing written before the refusal";
    const std::string folder = (card / "MAP" / "MAP00001").string();
    EXPECT_EQ(run.setFolder, folder);
    const std::string head = "以下の設定で地図を作成します。\n\nインストール先：\n  " + folder + "\n\n地図サイズ： 約 ";
    ASSERT_EQ(run.summary.rfind(head, 0), 0u) << run.summary;
    const int estimate = std::stoi(run.summary.substr(head.size()));
    ASSERT_EQ(messages.size(), 1u);
    const std::string sizeLine = std::string(kCameraCardFullText) + "\n\n地図サイズ： 約 " + std::to_string(estimate) +
                                 " KB(2 枚)\n必要な空き容量： ";
    // The message repeats the summary's size, so the user sees the same number in both. The space
    // needed is read from behind it and may be larger than that size, but not smaller.
    ASSERT_EQ(messages[0].rfind(sizeLine, 0), 0u) << messages[0];
    EXPECT_GE(std::stoi(messages[0].substr(sizeLine.size())), estimate) << messages[0];
    EXPECT_NE(messages[0].find(" KB\nカードの空き容量： 0 KB\n\nインストール先：\n  " + folder), std::string::npos)
        << messages[0];
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "MAPTITLE.JPG"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "M0100000.JPG"));
    // Kept only after the second Finish, which wrote the set; both pictures are on the card by
    // then.
    EXPECT_EQ(app_->Settings().dscRoot, card.string() + "/");
}

// A set of many small pictures takes whole allocation units of the card, well over its bytes: a
// card with room for the bytes but not for the units is refused before anything is written, the
// message giving what the set takes on the card; with room made the same Finish writes the set.
TEST_F(AppTest, ACameraSetIsCheckedAgainstTheCardInWholeBlocks) {
    torvek_testing::SmallDisk disk("block-disk", {.size = "2m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
    const fs::path card = disk.dir() / "card";
    fs::create_directories(card);
    const fs::path package = writeCameraPackage(origin_.x, origin_.y);
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(card.c_str(), &volume), 0);
    // The unit in which the filesystem hands out space. The need is counted in it below, because a
    // file takes whole units however small it is.
    const uint64_t block = volume.f_frsize;

    // What the set takes: written once elsewhere, each picture then counted in the disk's blocks.
    uint64_t bytes = 0, blocks = 0;
    int32_t estimate = 0;
    {
        CDscMapGenerator generator;
        ASSERT_TRUE(generator.Open(package));
        // The title picture is part of the set, so it has to be composed before the size is
        // estimated, as the wizard does with the same default title.
        generator.ComposeTitle(generator.DefaultTitle(), "");
        estimate = generator.EstimateKilobytes();
        const fs::path scratch = torvek_testing::dataRoot() / "measured";
        fs::create_directories(scratch);
        ASSERT_TRUE(generator.Generate((scratch / "SET").string(), nullptr));
        for (const auto& entry : fs::directory_iterator(scratch / "SET")) {
            bytes += entry.file_size();
            // Rounds each picture up to whole blocks: with blocks of 4096 bytes, a picture of 5000
            // takes (5000 + 4095) / 4096 = 2 of them, 8192 bytes on the card.
            blocks += (entry.file_size() + block - 1) / block;
        }
        ASSERT_EQ(generator.PictureCount(), 22);
    }
    // One block short of the set, yet room for the set's size as the summary gives it.
    const uint64_t room = (blocks - 1) * block;
    ASSERT_GE(room, uint64_t(estimate) * 1024) << "the fixture's pictures waste less than a block";
    ASSERT_GE(room, bytes);
    ASSERT_TRUE(disk.fillLeaving(room));
    // Exact, because one block more would let the set fit and the refusal would never come.
    ASSERT_EQ(disk.freeBytes(), room);

    CDSCMapWizard wizard(&frame());
    ASSERT_TRUE(wizard.Open(package.string(), ""));
    CameraWizardRun run;
    bool cardEmptyAtRefusal = false;
    chooseAFullCardThenMakeRoom(run, card, disk, cardEmptyAtRefusal);
    // The run is called directly and not through the frame's command, since the package was made
    // by the test and belongs to no document.
    run(wizard);
    EXPECT_EQ(run.finishes, 2);
    EXPECT_TRUE(run.stayedOnSummary);
    EXPECT_TRUE(cardEmptyAtRefusal) << "nothing written before the refusal";
    const std::string folder = (card / "MAP" / "MAP00001").string();
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages.back());
    const std::string head = std::string(kCameraCardFullText) + "\n\n地図サイズ： 約 " + std::to_string(estimate) +
                             " KB(22 枚)\n必要な空き容量： ";
    ASSERT_EQ(messages[0].rfind(head, 0), 0u) << messages[0];
    const uint64_t shownNeed = std::stoull(messages[0].substr(head.size()));
    // The need shown is in kilobytes, so it is turned back into bytes and compared with the blocks
    // really taken; it may ask for more but not for less.
    EXPECT_GE(shownNeed * 1024, blocks * block) << "at least what the set took";
    EXPECT_EQ(messages[0].substr(messages[0].find(" KB\nカードの空き容量： ")),
              " KB\nカードの空き容量： " + std::to_string(room / 1024) + " KB\n\nインストール先：\n  " + folder);
    EXPECT_TRUE(wizard.Written());
    int written = 0;
    for (const auto& entry : fs::directory_iterator(folder)) written += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(written, 22);
}

// The title page: the default title from the package's centre, the own picture's path and 参照(&R)
// usable only with お好み画像(&I), every change recomposing the picture the preview shows.
TEST_F(AppTest, TheTitlePageRecomposesThePictureOnEveryChange) {
    CChartSetCEDoc* doc = newDocument();
    ASSERT_NE(doc, nullptr);
    view()->OnSelect();
    const auto path = (torvek_testing::dataRoot() / "title.mmp").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    CDSCMapWizard wizard(&frame());
    // A package that is not there is refused, and the same wizard can then be opened on a good
    // one.
    ASSERT_FALSE(wizard.Open((torvek_testing::dataRoot() / "none.mmp").string(), ""));
    ASSERT_TRUE(wizard.Open(path, ""));
    EXPECT_EQ(wizard.title, wizard.Generator().DefaultTitle());
    EXPECT_NE(wizard.title.find("\r\n"), std::string::npos);
    wizard.restart();
    // The controls are found by object names that are plain numbers, one for each control of the
    // page.
    auto* own = wizard.findChild<QRadioButton*>(QStringLiteral("1016"));
    auto* edit = wizard.findChild<QLineEdit*>(QStringLiteral("1017"));
    auto* browse = wizard.findChild<QPushButton*>(QStringLiteral("1018"));
    auto* title = wizard.findChild<QPlainTextEdit*>(QStringLiteral("1014"));
    ASSERT_TRUE(own && edit && browse && title);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_EQ(wizard.Preview()->size(), QSize(180, 144));

    const fs::path picture = torvek_testing::dataRoot() / "own.bmp";
    // One plain colour at a size other than the preview's: wherever the picture is scaled and
    // placed, a pixel in its middle must have just this colour.
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(QColor(10, 200, 30));
    ASSERT_TRUE(green.save(QString::fromStdString(picture.string())));
    own->setChecked(true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Open);
        // Qt separates the filters of a file dialog by ";;", so five parts mean that five filters
        // were offered.
        EXPECT_EQ(QString::fromStdString(ui::nameFiltersOf(r.filter)).split(QStringLiteral(";;")).size(), 5);
        return std::vector<std::string>{picture.string()};
    });
    browse->click();
    EXPECT_EQ(wizard.ownPicture, picture.string());
    // The pixel at 90, 75 lies near the middle of the 180 by 144 picture, inside the place of the
    // user's own image. The one at 2, 2, used below, lies in the corner, where there is background
    // alone.
    EXPECT_EQ(QColor(wizard.Generator().TitlePicture().pixel(90, 75)), QColor(10, 200, 30));

    // A path that does not load: the background alone where the picture was.
    edit->setText(QString::fromStdString((torvek_testing::dataRoot() / "missing.jpg").string()));
    const QImage& composed = wizard.Generator().TitlePicture();
    EXPECT_EQ(composed.pixel(90, 75), composed.pixel(2, 2));
    // The edit holds line ends as a bare "\n", while the wizard keeps its title with "\r\n", the
    // form in which the default title comes as well.
    title->setPlainText(QStringLiteral("一行目\n二行目"));
    EXPECT_EQ(wizard.title, "一行目\r\n二行目");
}
