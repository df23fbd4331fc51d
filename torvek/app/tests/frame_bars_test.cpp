// The frame's bars and commands: which bars each kind of view shows, the throbber's size rule, the
// label modes, the links bar, the address bar and the Back drop-down, the launching of the suite's
// programs, refresh and stop, and the bar toggles; with a look at the frame on the screen.
#include "torvek/app/frame_bars.h"

#include "frame_testing.h"
#include "platform/ui/url_opener.h"
#include "torvek/app/application_object.h"
#include "torvek/app/view_bars.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using frame_testing::ColourView;
using torvek::CMainFrame;

// ---- fakes of the suite's service objects

std::vector<std::string>& launches() {
    static std::vector<std::string> calls;
    return calls;
}

class RecordingLauncher : public appservices::QuickLaunchObject {
public:
    static inline bool succeed = true;
    com::HRESULT record(std::string call, com::VARIANT_BOOL* out) {
        launches().push_back(std::move(call));
        *out = succeed ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    static std::string at(const char* name, int32_t lon, int32_t lat, int32_t scale) {
        return std::string(name) + " " + std::to_string(lon) + " " + std::to_string(lat) + " " + std::to_string(scale);
    }
    com::HRESULT LaunchGlance(com::VARIANT_BOOL* out) override { return record("Glance", out); }
    com::HRESULT LaunchContentSetup(com::VARIANT_BOOL* out) override { return record("ContentSetup", out); }
    com::HRESULT LaunchChartSetup(com::VARIANT_BOOL* out) override { return record("ChartSetup", out); }
    com::HRESULT LaunchDevSync(com::VARIANT_BOOL* out) override { return record("DevSync", out); }
    com::HRESULT LaunchChartSetupCE(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return record(at("ChartSetupCE", lon, lat, scale), out);
    }
    com::HRESULT LaunchNavPilot(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return record(at("NavPilot", lon, lat, scale), out);
    }
    com::HRESULT LaunchDocsmith(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return record(at("Docsmith", lon, lat, scale), out);
    }
    com::HRESULT LaunchFormCrafter(com::BSTR file, com::VARIANT_BOOL* out) override {
        return record("FormCrafter [" + std::string(com::bstrView(file)) + "]", out);
    }
};

// Knows every program's file except the missing ones.
class FakeApplicationInfo : public appservices::ApplicationInfoObject {
public:
    static inline std::set<std::string> missing;
    com::HRESULT get_FileName(com::BSTR app, com::BSTR* out) override {
        *out = com::Bstr("/suite/" + std::string(com::bstrView(app))).detach();
        return com::S_OK;
    }
    com::HRESULT IsExist(com::BSTR file, com::VARIANT_BOOL* out) override {
        const std::string name = std::string(com::bstrView(file)).substr(7);
        *out = missing.count(name) ? com::VARIANT_FALSE : com::VARIANT_TRUE;
        return com::S_OK;
    }
};

class FakeFolders : public appservices::TorvekFolderObject {
public:
    static inline std::string favourites;
    com::HRESULT get_FavoritesFolder(com::BSTR* out) override {
        *out = com::Bstr(favourites).detach();
        return com::S_OK;
    }
};

// The frame is made with the fixture: the application must exist before it.
struct ApplicationFirst {
    ApplicationFirst() { torvek_testing::app(); }
};

class FrameBarsTest : private ApplicationFirst, public frame_testing::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        launches().clear();
        RecordingLauncher::succeed = true;
        FakeApplicationInfo::missing.clear();
        FakeFolders::favourites = (std::filesystem::path(temp.path().toStdString()) / "Favorites").string();
        std::filesystem::create_directories(FakeFolders::favourites);
        fakes.emplace();
        serve<RecordingLauncher>(appservices::CLSID_QuickLaunchObject);
        serve<FakeApplicationInfo>(appservices::CLSID_ApplicationInfoObject);
        serve<FakeFolders>(appservices::CLSID_TorvekFolderObject);
        frame->SetDocumentOpener([this](const std::string& path) { opened.push_back(path); });
    }
    void TearDown() override {
        FrameTest::TearDown();
        for (uint32_t c : cookies) com::CoRevokeClassObject(c);
        fakes.reset();
    }
    template <class T>
    void serve(const com::CLSID& clsid) {
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        auto factory = com::make<com::FunctionFactory<Make>>(Make([] { return frame_testing::makeUnknown<T>(); }));
        uint32_t cookie = 0;
        ASSERT_EQ(com::CoRegisterClassObject(clsid, factory->identity(), com::CLSCTX_INPROC_SERVER, 0, &cookie),
                  com::S_OK);
        cookies.push_back(cookie);
    }
    void create() { ASSERT_TRUE(frame->Create()) << (messages.empty() ? std::string() : messages.front()); }
    template <class W = QWidget>
    W* bar(const char* name) {
        return frame->findChild<W*>(QString::fromUtf8(name));
    }
    torvek::CFrameToolBar* mainBar() { return static_cast<torvek::CFrameToolBar*>(frame->MainToolBar()); }
    std::optional<int> checkOf(unsigned id) {
        docview::CommandUi ui(id);
        frame->updateCommand(ui);
        return ui.checked();
    }
    bool enabledOf(unsigned id) {
        docview::CommandUi ui(id);
        return frame->updateCommand(ui).enabled;
    }
    QString paneText() {
        auto* pane = frame->statusBar()->findChild<QWidget*>(torvek::kViewKindPaneName);
        return pane ? pane->findChild<QLabel*>("text")->text() : QString();
    }

    QTemporaryDir temp;
    std::optional<frame_testing::ServedFakes> fakes;
    std::vector<uint32_t> cookies;
    std::vector<std::string> opened;
};

// ---- the throbber

TEST(ThrobberRule, FollowsTheHeightOfTheRowsBeforeIt) {
    struct Case {
        int height;
        int animation;
        int width;
        int side;
    };
    // Height 0: the throbber leads its row.
    for (const Case& c : {Case{0, 182, 38, 22}, Case{22, 182, 38, 22}, Case{29, 182, 38, 22}, Case{30, 183, 38, 38},
                          Case{38, 183, 38, 38}}) {
        SCOPED_TRACE(c.height);
        const torvek::ThrobberChoice choice = torvek::ThrobberFor(c.height);
        EXPECT_EQ(choice.animation, c.animation);
        EXPECT_EQ(choice.width, c.width);
        EXPECT_EQ(choice.height, c.side);
    }
}

TEST_F(FrameBarsTest, TheThrobberPlaysWhileTheFrameIsBusy) {
    create();
    auto* throbber = bar<QLabel>(torvek::kThrobberName);
    ASSERT_NE(throbber, nullptr);
    // The menu bar's row is lower than 30 pixels under the test style.
    EXPECT_EQ(throbber->property("animation").toInt(), frame->menuBar()->sizeHint().height() < 30 ? 182 : 183);
    EXPECT_FALSE(frame->IsThrobberPlaying());
    // The animation is a GIF of eight frames the size of the throbber.
    QMovie* movie = throbber->movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->isValid());
    EXPECT_EQ(movie->frameCount(), 8);
    EXPECT_EQ(movie->currentImage().size(), throbber->size());
    frame->StartBusy();
    EXPECT_TRUE(frame->IsThrobberPlaying());
    const QImage first = movie->currentImage();
    QTest::qWait(250);
    EXPECT_NE(movie->currentImage(), first);
    frame->StopBusy();
    EXPECT_FALSE(frame->IsThrobberPlaying());
    EXPECT_EQ(movie->currentFrameNumber(), 0);
}

// ---- bars by kind of view

TEST_F(FrameBarsTest, BottomBarsFollowTheKindOfViewAndTheDatabase) {
    create();
    struct Case {
        const char* what;
        int kind;
        bool database;
        bool mapEdit, edit, format, card, spacer;
        const char* pane;
    };
    const Case cases[] = {
        {"card", torvek::kViewKindCard, false, false, false, false, true, true, "カード"},
        {"map without database", torvek::kViewKindMap, false, true, false, false, false, true, "地図"},
        {"map with database", torvek::kViewKindMap, true, true, true, true, false, true, "地図"},
        {"web", torvek::kViewKindWeb, true, false, false, false, false, false, "Web"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_testing::FakeEngine::open = c.database;
        frame->ViewSet().SwitchTo(c.kind);
        frame->UpdateViewBars();
        const std::pair<const char*, bool> expected[] = {
            {torvek::kMapEditBarName, c.mapEdit}, {torvek::kEditBarName, c.edit},
            {torvek::kFormatBarName, c.format},   {torvek::kCardBarName, c.card},
            {torvek::kBottomSpacerName, c.spacer},
        };
        for (const auto& [name, shown] : expected) {
            QWidget* w = bar(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(!w->isHidden(), shown) << name;
        }
        EXPECT_EQ(paneText(), QString::fromUtf8(c.pane));
    }
}

TEST_F(FrameBarsTest, TheBarsAreMadeWithTheirControls) {
    create();
    auto* slider = bar<torvek::CToolbarSlider>("ZoomSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 11);
    slider->setValue(0);
    EXPECT_EQ(slider->toolTipText(), QString("全国図"));
    slider->setValue(11);
    EXPECT_EQ(slider->toolTipText(), QString("詳細図"));
    slider->setValue(8);
    EXPECT_EQ(slider->toolTip(), QString("1/25000"));

    auto* sizes = bar<QComboBox>("FontSize");
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->count(), 17);
    EXPECT_EQ(sizes->itemText(0), QString("8"));
    EXPECT_EQ(sizes->itemText(16), QString("72"));
    auto* names = bar<QComboBox>("FontName");
    ASSERT_NE(names, nullptr);
    for (int i = 0; i < names->count(); ++i) {
        EXPECT_FALSE(names->itemText(i).startsWith('@'));
        if (i > 0) {
            EXPECT_LE(names->itemText(i - 1).toStdString(), names->itemText(i).toStdString());
        }
    }

    auto* edit = bar<torvek::CFrameToolBar>(torvek::kEditBarName);
    ASSERT_NE(edit, nullptr);
    for (auto [id, label] : {std::pair{32883u, "スポット"}, {32884u, "ルート"}, {32913u, "図形"}, {32882u, "プロパティ"}})
        EXPECT_EQ(torvek::ButtonLabel(edit, id), label);
    EXPECT_EQ(edit->DropDownMenuOf(32913), 152u);
    EXPECT_EQ(edit->ButtonOf(32913)->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(mainBar()->ButtonOf(torvek::kCmdGoBack)->popupMode(), QToolButton::MenuButtonPopup);
    auto* card = bar<torvek::CFrameToolBar>(torvek::kCardBarName);
    EXPECT_EQ(torvek::ButtonLabel(card, 32942), "データの保存");
    EXPECT_EQ(torvek::ButtonLabel(card, 32946), "スポットを地図の中央に表示");

    // A choice in a box reaches the command route with the box's id.
    std::vector<unsigned> routed;
    for (unsigned id : {torvek::kCmdFontName, torvek::kCmdFontSize, torvek::kCmdFormBox})
        frame->onCommand(id, [&routed, id] { routed.push_back(id); });
    Q_EMIT sizes->activated(3);
    Q_EMIT names->activated(0);
    auto* form = bar<QComboBox>("FormBox");
    form->addItem("標準");
    Q_EMIT form->activated(0);
    EXPECT_EQ(routed, (std::vector<unsigned>{torvek::kCmdFontSize, torvek::kCmdFontName, torvek::kCmdFormBox}));
}

// ---- the frame on the screen

TEST_F(FrameBarsTest, TheFrameShowsItsToolbarsAndAddressBar) {
    create();
    frame->resize(900, 600);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    const auto inFrame = [this](QWidget* w) { return QRect(w->mapTo(frame.get(), QPoint(0, 0)), w->size()); };

    // The Back button shows its picture: more than a plain fill.
    QToolButton* back = mainBar()->ButtonOf(torvek::kCmdGoBack);
    ASSERT_TRUE(back && back->isVisible());
    const QRect backRect = inFrame(back);
    QSet<QRgb> colours;
    for (int y = backRect.top(); y <= backRect.bottom(); ++y)
        for (int x = backRect.left(); x <= backRect.right(); ++x) colours.insert(shot.pixel(x, y));
    EXPECT_GE(colours.size(), 3);

    // The address box lies below the main toolbar, its edit field in the base colour.
    auto* address = bar<QComboBox>("AddressBox");
    ASSERT_TRUE(address && address->isVisible());
    const QRect addressRect = inFrame(address);
    EXPECT_GT(addressRect.top(), inFrame(mainBar()).bottom() - 1);
    const QRect editRect = inFrame(address->lineEdit());
    EXPECT_EQ(shot.pixelColor(editRect.center() + QPoint(editRect.width() / 4, 0)),
              address->lineEdit()->palette().color(QPalette::Base));

    // The map view's colour fills the middle; the zoom row sits below it, above the status bar.
    EXPECT_EQ(shot.pixelColor(shot.rect().center()), frame_testing::viewColours().at(torvek::kViewKindMap));
    auto* zoom = bar(torvek::kMapEditBarName);
    ASSERT_TRUE(zoom->isVisible());
    EXPECT_GT(inFrame(zoom).top(), shot.height() / 2);
    EXPECT_LT(inFrame(zoom).bottom(), inFrame(frame->statusBar()).top() + 1);
}

// ---- label modes

TEST_F(FrameBarsTest, LabelModesLabelTheMainToolbar) {
    profile::WriteProfileInt(torvek::kGeneralSection, "ButtonText", 0);
    create();
    frame->SetButtonTextMode(frame->ApplyLabelMode(0));
    torvek::CFrameToolBar* main = mainBar();
    const int plainWidth = main->sizeHint().width();
    const std::pair<unsigned, const char*> labelled[] = {{torvek::kCmdGoBack, "戻る"},
                                                          {torvek::kCmdSearchBand, "検索"},
                                                          {torvek::kCmdFolderBand, "フォルダ"},
                                                          {torvek::kCmdDatabaseBand, "データベース"}};

    frame->routeCommand(torvek::kCmdLabelsAll);
    EXPECT_EQ(frame->ButtonTextMode(), 1);
    EXPECT_EQ(checkOf(torvek::kCmdLabelsAll), 1);
    EXPECT_EQ(torvek::ButtonLabel(main, torvek::kCmdGoBack), "戻る");
    EXPECT_EQ(torvek::ButtonLabel(main, torvek::kCmdPrint), "印刷");
    EXPECT_EQ(torvek::ButtonLabel(main, torvek::kCmdRefresh), "更新");
    EXPECT_EQ(main->ButtonOf(torvek::kCmdPrint)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_GT(main->sizeHint().width(), plainWidth);

    // Chosen again: no labels, and the bar as narrow as before.
    frame->routeCommand(torvek::kCmdLabelsAll);
    EXPECT_EQ(frame->ButtonTextMode(), 0);
    EXPECT_EQ(checkOf(torvek::kCmdLabelsAll), 0);
    for (unsigned id : {torvek::kCmdGoBack, torvek::kCmdPrint, torvek::kCmdSearchBand})
        EXPECT_EQ(torvek::ButtonLabel(main, id), "") << id;
    EXPECT_EQ(main->sizeHint().width(), plainWidth);

    // Mode 2 from mode 1: four labels beside their icons, the others none.
    frame->routeCommand(torvek::kCmdLabelsAll);
    frame->routeCommand(torvek::kCmdLabelsSome);
    EXPECT_EQ(frame->ButtonTextMode(), 2);
    EXPECT_EQ(checkOf(torvek::kCmdLabelsSome), 1);
    EXPECT_EQ(checkOf(torvek::kCmdLabelsAll), 0);
    for (const auto& [id, label] : labelled) {
        EXPECT_EQ(torvek::ButtonLabel(main, id), label);
        EXPECT_EQ(main->ButtonOf(id)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
    for (unsigned id : {torvek::kCmdGoForward, torvek::kCmdPrint, torvek::kCmdHome})
        EXPECT_EQ(torvek::ButtonLabel(main, id), "") << id;
    EXPECT_GT(main->sizeHint().width(), plainWidth);
    frame->routeCommand(torvek::kCmdLabelsSome);
    EXPECT_EQ(frame->ButtonTextMode(), 0);
}

// ---- the links bar

std::vector<QAction*> linkButtons(QToolBar* links) {
    std::vector<QAction*> buttons;
    for (QAction* a : links->actions())
        if (a->property("commandId").toUInt() != 0) buttons.push_back(a);
    return buttons;
}

void writeFile(const std::filesystem::path& path) { std::ofstream(path) << "[InternetShortcut]\nURL=https://example.jp/\n"; }

TEST_F(FrameBarsTest, TheLinksFolderIsCreatedWhenMissingAndAnEmptyOneGivesNoButtons) {
    const std::filesystem::path links = std::filesystem::path(FakeFolders::favourites) / "リンク";
    ASSERT_FALSE(std::filesystem::exists(links));
    create();
    EXPECT_TRUE(std::filesystem::is_directory(links));
    EXPECT_EQ(frame->GetLinksFolder(), links.string());
    EXPECT_TRUE(linkButtons(bar<QToolBar>(torvek::kLinksBarName)).empty());
}

TEST_F(FrameBarsTest, EveryVisibleLinkGetsAButtonThatOpensItsFile) {
    const std::filesystem::path links = std::filesystem::path(FakeFolders::favourites) / "リンク";
    std::filesystem::create_directories(links / "フォルダ");
    std::set<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const auto path = links / ("リンク " + std::to_string(i) + ".url");
        writeFile(path);
        expected.insert(path.string());
    }
    writeFile(links / ".隠し.url");
    create();
    auto* bar = this->bar<QToolBar>(torvek::kLinksBarName);
    const std::vector<QAction*> buttons = linkButtons(bar);
    ASSERT_EQ(buttons.size(), 12u);
    std::set<std::string> titles;
    for (QAction* b : buttons) {
        titles.insert(b->text().toStdString());
        b->trigger();
    }
    EXPECT_EQ(titles.count("リンク 11"), 1u);
    EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()), expected);
    EXPECT_EQ(opened.size(), 12u);

    // The numbered link commands reach the first ten.
    opened.clear();
    frame->routeCommand(torvek::kCmdFirstLink + 9);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], buttons[9]->property("linkPath").toString().toStdString());

    // Rebuilt after a file went: one button fewer.
    std::filesystem::remove(links / "リンク 0.url");
    frame->RebuildLinksBar();
    EXPECT_EQ(linkButtons(bar).size(), 11u);
}

TEST_F(FrameBarsTest, OrganisingTheFavouritesRebuildsTheLinks) {
    create();
    std::vector<std::string> shown;
    ui::setUrlOpener([&](const std::string& target) {
        shown.push_back(target);
        // The user adds a link while the folder is open.
        writeFile(std::filesystem::path(FakeFolders::favourites) / "リンク" / "新しいリンク.url");
        return true;
    });
    EXPECT_TRUE(linkButtons(bar<QToolBar>(torvek::kLinksBarName)).empty());
    frame->routeCommand(torvek::kCmdOrganizeFavorites);
    ui::setUrlOpener({});
    EXPECT_EQ(shown, std::vector<std::string>{FakeFolders::favourites});
    const std::vector<QAction*> buttons = linkButtons(bar<QToolBar>(torvek::kLinksBarName));
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), QString("新しいリンク"));
}

// ---- the address bar and the Back drop-down

TEST_F(FrameBarsTest, EnterAndAListChoiceNavigateTheAddress) {
    create();
    auto* address = bar<QComboBox>("AddressBox");
    ColourView* web = nullptr;
    ASSERT_NE(address, nullptr);
    address->lineEdit()->setText("   https://example.jp/a");
    QTest::keyClick(address->lineEdit(), Qt::Key_Return);
    web = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindWeb));
    ASSERT_FALSE(web->object().navigations.empty());
    EXPECT_EQ(web->object().navigations.back(), "https://example.jp/a");

    // The visit is listed once and shown.
    frame->SetAddressText("https://example.jp/a");
    EXPECT_EQ(address->count(), 1);
    EXPECT_EQ(address->currentText(), QString("https://example.jp/a"));

    // Blanks alone go nowhere.
    const size_t before = web->object().navigations.size();
    address->lineEdit()->setText("    ");
    QTest::keyClick(address->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(web->object().navigations.size(), before);

    // Tab stays in the address row.
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    address->setFocus();
    QTest::keyClick(address->lineEdit(), Qt::Key_Tab);
    EXPECT_TRUE(address->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == address);

    address->addItem("https://example.jp/b");
    address->showPopup();
    QAbstractItemView* list = address->view();
    const QRect item = list->visualRect(list->model()->index(address->count() - 1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QApplication::processEvents();
    EXPECT_EQ(web->object().navigations.back(), "https://example.jp/b");
    EXPECT_EQ(address->currentText(), QString("https://example.jp/b"));
}

TEST_F(FrameBarsTest, BackDropsItsHistoryUnderThePressedButton) {
    create();
    frame->resize(800, 500);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->NavigateTo("https://example.jp/1", std::nullopt, 1);
    frame->NavigateTo("https://example.jp/2", std::nullopt, 1);
    torvek::CFrameToolBar* main = mainBar();
    QToolButton* back = main->ButtonOf(torvek::kCmdGoBack);
    ASSERT_NE(back, nullptr);

    bool pressed = false;
    QRect menuRect;
    QStringList items;
    QTimer::singleShot(200, [&] {
        if (QMenu* menu = main->OpenDropDown()) {
            pressed = back->isDown();
            menuRect = menu->geometry();
            for (QAction* a : menu->actions()) items << a->text();
            menu->close();
        }
    });
    main->ShowDropDown(torvek::kCmdGoBack);
    EXPECT_TRUE(pressed);
    EXPECT_GE(menuRect.top(), back->mapToGlobal(QPoint(0, back->height())).y() - 1);
    EXPECT_FALSE(items.isEmpty());
    EXPECT_FALSE(back->isDown());
    EXPECT_EQ(main->OpenDropDown(), nullptr);
}

// ---- launching the suite's programs

TEST_F(FrameBarsTest, ProgramsStartAtTheViewsPlaceOrTheHome) {
    create();
    frame->SetHomePosition(500000000, 130000000, 50000);
    ColourView* map = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindMap));
    struct Case {
        const char* what;
        std::optional<int32_t> lon, lat, scale;
        const char* expected;
    };
    const Case cases[] = {
        {"the view's place", 503000000, 128000000, 25000, "NavPilot 503000000 128000000 25000"},
        {"no place: the home", 0, 0, 25000, "NavPilot 500000000 130000000 50000"},
        {"nothing known: the home", std::nullopt, std::nullopt, std::nullopt, "NavPilot 500000000 130000000 50000"},
        {"scale 0", 503000000, 128000000, 0, "NavPilot 503000000 128000000 12500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->object().info.clear();
        if (c.lon) map->object().info["Longitude"] = com::Variant(*c.lon);
        if (c.lat) map->object().info["Latitude"] = com::Variant(*c.lat);
        if (c.scale) map->object().info["Scale"] = com::Variant(*c.scale);
        launches().clear();
        frame->routeCommand(32838);
        EXPECT_EQ(launches(), std::vector<std::string>{c.expected});
    }
    EXPECT_TRUE(messages.empty());
    launches().clear();
    frame->routeCommand(32834);
    frame->routeCommand(32839);
    EXPECT_EQ(launches(), (std::vector<std::string>{"Glance", "DevSync"}));
}

TEST_F(FrameBarsTest, TheFormDesignerGetsTheDocumentPathInQuotes) {
    create();
    frame->ViewSet().SwitchTo(torvek::kViewKindWeb);
    frame->routeCommand(32841);
    frame->ViewSet().GetDocument(torvek::kViewKindWeb)->SetPathName("/home/user/地図 データ/form one.fst");
    frame->routeCommand(32841);
    EXPECT_EQ(launches(), (std::vector<std::string>{"FormCrafter []",
                                                    "FormCrafter [\"/home/user/地図 データ/form one.fst\"]"}));
}

TEST_F(FrameBarsTest, AFailingLauncherShowsTheProgramsMessage) {
    create();
    RecordingLauncher::succeed = false;
    frame->routeCommand(32839);
    frame->routeCommand(32840);
    EXPECT_EQ(messages, (std::vector<std::string>{"DevSyncrの起動に失敗しました", "Docsmithの起動に失敗しました"}));
}

TEST_F(FrameBarsTest, AMissingProgramLeavesTheToolsMenuAndIsDisabled) {
    FakeApplicationInfo::missing = {"NavPilot"};
    create();
    QMenu* tools = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "ツール(&T)") tools = a->menu();
    ASSERT_NE(tools, nullptr);
    const auto has = [tools](unsigned id) {
        for (QAction* a : tools->actions())
            if (a->property("commandId").toUInt() == id) return true;
        return false;
    };
    ASSERT_TRUE(has(32838));
    Q_EMIT tools->aboutToShow();
    QApplication::processEvents();
    EXPECT_FALSE(has(32838));
    EXPECT_TRUE(has(32837));
    EXPECT_FALSE(enabledOf(32838));
    EXPECT_TRUE(enabledOf(32837));
}

TEST_F(FrameBarsTest, TheMakersPagesOpenInTheWebView) {
    create();
    profile::WriteProfileString("WebPages", "SupportPage", "https://support.example.jp/");
    frame->routeCommand(torvek::kCmdMakerHome);
    frame->routeCommand(torvek::kCmdMakerSupport);
    auto* web = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindWeb));
    EXPECT_EQ(web->object().navigations,
              (std::vector<std::string>{"https://www.example.com/", "https://support.example.jp/"}));
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindWeb);
}

// ---- refresh, stop and the toggles

TEST_F(FrameBarsTest, RefreshAndStopReachTheCurrentView) {
    create();
    ColourView* map = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindMap));
    frame->routeCommand(torvek::kCmdRefresh);
    frame->routeCommand(torvek::kCmdStop);
    frame->routeCommand(torvek::kCmdStop);
    EXPECT_EQ(map->object().refreshes, 1);
    EXPECT_EQ(map->object().stops, 2);
}

TEST_F(FrameBarsTest, BarTogglesShowAndHideTheirBarsWithChecks) {
    create();
    const std::pair<unsigned, const char*> toggles[] = {{torvek::kCmdViewToolBar, torvek::kMainToolBarName},
                                                         {torvek::kCmdViewAddressBar, torvek::kAddressBarName},
                                                         {torvek::kCmdViewLinksBar, torvek::kLinksBarName}};
    for (const auto& [id, name] : toggles) {
        SCOPED_TRACE(name);
        QWidget* w = bar(name);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isHidden());
        EXPECT_EQ(checkOf(id), 1);
        frame->routeCommand(id);
        EXPECT_TRUE(w->isHidden());
        EXPECT_EQ(checkOf(id), 0);
        frame->routeCommand(id);
        EXPECT_FALSE(w->isHidden());
    }
    EXPECT_EQ(checkOf(torvek::kCmdInfoChip), 0);
    EXPECT_TRUE(enabledOf(torvek::kCmdInfoChip));
    frame->routeCommand(torvek::kCmdInfoChip);
    EXPECT_TRUE(frame->IsInfoChipVisible());
    EXPECT_EQ(checkOf(torvek::kCmdInfoChip), 1);
    frame->routeCommand(torvek::kCmdInfoChip);
    EXPECT_FALSE(frame->IsInfoChipVisible());

    const bool start = frame->ShowStartPage();
    frame->routeCommand(torvek::kCmdShowStartPage);
    EXPECT_NE(frame->ShowStartPage(), start);
    EXPECT_EQ(checkOf(torvek::kCmdShowStartPage), start ? 0 : 1);
}

}  // namespace
