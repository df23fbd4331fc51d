// The frame's bars and commands: which bars each kind of view shows, the throbber's size rule, the
// label modes, the links bar, the address bar and the Back drop-down, the launching of the suite's
// programs, refresh and stop, and the bar toggles; with a look at the frame on the screen.
#include "torvek/app/bars/frame_bars.h"

#include "frame_testing.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/rebar.h"
#include "platform/ui/url_opener.h"
#include "testing/event_pump.h"
#include "testing/launcher/recording_launcher.h"
#include "testing/picture_compare.h"
#include "testing/prompt_recorder.h"
#include "torvek/app/bars/cool_menu_manager.h"
#include "torvek/app/bars/menu_bar.h"
#include "torvek/app/bars/view_bars.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/history_list.h"
#include "torvek/app/program/torvek_resources.h"
#include "webconnect/inet_connect_object.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

using frame_testing::ColourView;
using torvek::CMainFrame;

// ---- fakes of the suite's service objects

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

// Records the windows the internet options were shown over.
class RecordingConnection : public webconnect::INetConnectObject {
public:
    static inline std::vector<uint32_t> shownOver;
    static inline bool panel = true;  // whether the desktop has a panel to show
    com::HRESULT Show(uint32_t hwnd, com::VARIANT_BOOL* out) override {
        shownOver.push_back(hwnd);
        *out = panel ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
};

class FrameBarsTest : public frame_testing::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FakeApplicationInfo::missing.clear();
        FakeFolders::favourites = (std::filesystem::path(temp.path().toStdString()) / "Favorites").string();
        std::filesystem::create_directories(FakeFolders::favourites);
        fakes.emplace();
        launcher.emplace();
        ASSERT_TRUE(launcher->IsRegistered());
        serve<FakeApplicationInfo>(appservices::CLSID_ApplicationInfoObject);
        serve<FakeFolders>(appservices::CLSID_TorvekFolderObject);
        RecordingConnection::shownOver.clear();
        RecordingConnection::panel = true;
        serve<RecordingConnection>(webconnect::CLSID_INetConnectObject);
        frame->SetDocumentOpener([this](const std::string& path) { opened.push_back(path); });
    }
    void TearDown() override {
        FrameTest::TearDown();
        for (uint32_t c : cookies) com::CoRevokeClassObject(c);
        launcher.reset();
        fakes.reset();
    }
    // What the suite's launcher was asked to start, in order.
    std::vector<std::string>& launches() { return launcher->record->calls; }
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
    std::optional<torvek_testing::ServedLauncher> launcher;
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
    // The box starts on the family the map's texts are drawn with, not on the first one listed.
    EXPECT_EQ(names->currentText(), QStringLiteral("IPAPGothic"));
    EXPECT_NE(names->currentIndex(), 0);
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

    // The bottom bands are named before their buttons: 編集, 書式設定 and カード.
    const std::pair<const char*, const char*> named[] = {
        {torvek::kEditBarName, "編集"}, {torvek::kFormatBarName, "書式設定"}, {torvek::kCardBarName, "カード"}};
    for (const auto& [name, text] : named) {
        QWidget* child = bar(name);
        ASSERT_NE(child, nullptr) << name;
        auto* rebar = dynamic_cast<ui::ReBar*>(child->parentWidget());
        ASSERT_NE(rebar, nullptr) << name;
        EXPECT_EQ(rebar->BandText(rebar->FindBand(child)).toStdString(), text);
    }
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

TEST_F(FrameBarsTest, OrganisingMakesAMissingFavouritesFolderAndSaysWhenNothingCanShowIt) {
    create();
    std::filesystem::remove_all(FakeFolders::favourites);
    std::vector<std::string> shown;
    ui::setUrlOpener([&](const std::string& target) {
        shown.push_back(target);
        EXPECT_TRUE(std::filesystem::is_directory(target));
        return false;  // no file manager to launch
    });
    messages.clear();
    frame->routeCommand(torvek::kCmdOrganizeFavorites);
    ui::setUrlOpener({});
    EXPECT_EQ(shown, std::vector<std::string>{FakeFolders::favourites});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], torvek::kCannotOpenFavoritesMessage + FakeFolders::favourites);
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
    frame->Navigation().SetAddressText("https://example.jp/a");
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
    frame->Navigation().NavigateTo("https://example.jp/1", std::nullopt, 1);
    frame->Navigation().NavigateTo("https://example.jp/2", std::nullopt, 1);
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

// Once idle the buttons follow the frame, however it changed: Back and Forward the history, the
// bottom bars' commands and the zoom slider the view that takes them.
TEST_F(FrameBarsTest, BackForwardAndTheBottomBarsFollowTheFrameOnceIdle) {
    create();
    frame->show();
    ColourView* map = view(torvek::kViewKindMap);
    constexpr unsigned kEditCommand = 32883;
    map->onCommand(kEditCommand, [] {});
    map->onCommand(torvek::kZoomSliderId, [] {});
    QApplication::processEvents();
    const auto button = [&](QToolBar* toolbar, unsigned id) -> QAction* {
        for (QAction* action : toolbar->actions())
            if (action->property("commandId").toUInt() == id) return action;
        return nullptr;
    };
    QAction* back = button(mainBar(), torvek::kCmdGoBack);
    QAction* forward = button(mainBar(), torvek::kCmdGoForward);
    QAction* edit = button(bar<QToolBar>(torvek::kEditBarName), kEditCommand);
    QWidget* slider = bar("ZoomSlider");
    ASSERT_TRUE(back && forward && edit && slider);
    ASSERT_EQ(frame->Navigation().History().size(), 0u);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    const std::string mapLink = "tk://torvek/map/pos?longitude=E139.45.00.0&latitude=N35.40.00.0";
    struct Step {
        std::string address;
        bool back, forward, mapCommands;
    };
    const Step steps[] = {
        {"https://example.jp/1", false, false, false},
        {"https://example.jp/2", true, false, false},
        {mapLink, true, false, true},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(frame->Navigation().NavigateTo(step.address, std::nullopt, 1)) << step.address;
        QApplication::processEvents();
        EXPECT_EQ(back->isEnabled(), step.back) << step.address;
        EXPECT_EQ(forward->isEnabled(), step.forward) << step.address;
        EXPECT_EQ(edit->isEnabled(), step.mapCommands) << step.address;
        EXPECT_EQ(slider->isEnabled(), step.mapCommands) << step.address;
    }
    back->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
}

// The edit bar's 図形 drops the figure tools of the 図形 menu: each takes its state from the view
// (which greys them on a read-only database) and is chosen as the view's command.
TEST_F(FrameBarsTest, TheShapesDropDownOffersTheViewsFigureToolsAsTheViewSaysAndChoosesThem) {
    create();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ColourView* map = view(torvek::kViewKindMap);
    constexpr unsigned kRectangle = 32885, kCircle = 32886;
    std::vector<unsigned> chosen;
    for (unsigned id : {kRectangle, kCircle}) map->onCommand(id, [&chosen, id] { chosen.push_back(id); });
    map->onUpdate(kCircle, [](docview::CommandUi& ui) { ui.Enable(false); });
    ASSERT_TRUE(frame->Navigation().NavigateTo("tk://torvek/map/pos?longitude=E139.45.00.0&latitude=N35.40.00.0",
                                               std::nullopt, 1));
    QApplication::processEvents();
    auto* edit = bar<torvek::CFrameToolBar>(torvek::kEditBarName);
    ASSERT_NE(edit, nullptr);

    std::map<unsigned, bool> enabled;
    QTimer::singleShot(200, [&] {
        QMenu* menu = edit->OpenDropDown();
        if (!menu) return;
        QAction* rectangle = nullptr;
        for (QAction* a : menu->actions()) {
            const unsigned id = a->property("commandId").toUInt();
            enabled[id] = a->isEnabled();
            if (id == kRectangle) rectangle = a;
        }
        if (rectangle) rectangle->trigger();
        menu->close();
    });
    edit->ShowDropDown(torvek::kCmdShapes);
    QApplication::processEvents();
    ASSERT_EQ(enabled.size(), 7u) << "the drop-down does not hold the seven figure tools";
    EXPECT_TRUE(enabled[kRectangle]);
    EXPECT_FALSE(enabled[kCircle]) << "the drop-down offers a tool the view greys";
    EXPECT_EQ(chosen, std::vector<unsigned>{kRectangle});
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
        {"the view's place", 503000000, 128000000, 25000, "LaunchNavPilot 503000000 128000000 25000"},
        {"no place: the home", 0, 0, 25000, "LaunchNavPilot 500000000 130000000 50000"},
        {"nothing known: the home", std::nullopt, std::nullopt, std::nullopt, "LaunchNavPilot 500000000 130000000 50000"},
        {"scale 0", 503000000, 128000000, 0, "LaunchNavPilot 503000000 128000000 12500"},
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
    EXPECT_EQ(launches(), (std::vector<std::string>{"LaunchGlance", "LaunchDevSync"}));
}

TEST_F(FrameBarsTest, TheFormDesignerGetsTheDocumentPathInQuotes) {
    create();
    frame->ViewSet().SwitchTo(torvek::kViewKindWeb);
    frame->routeCommand(32841);
    frame->ViewSet().GetDocument(torvek::kViewKindWeb)->SetPathName("/home/user/地図 データ/form one.fst");
    frame->routeCommand(32841);
    EXPECT_EQ(launches(), (std::vector<std::string>{"LaunchFormCrafter ",
                                                    "LaunchFormCrafter \"/home/user/地図 データ/form one.fst\""}));
}

TEST_F(FrameBarsTest, AFailingLauncherShowsTheProgramsMessage) {
    create();
    launcher->record->answer = torvek_testing::LaunchRecord::Answer::False;
    frame->routeCommand(32839);
    frame->routeCommand(32840);
    EXPECT_EQ(messages, (std::vector<std::string>{"DevSyncrの起動に失敗しました", "Docsmithの起動に失敗しました"}));
}

// The Tools menu names the programs as the desktop bar's プログラム menu does.
TEST_F(FrameBarsTest, TheToolsMenuNamesTheProgramsAsTheDesktopBarDoes) {
    create();
    QMenu* tools = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "ツール(&T)") tools = a->menu();
    ASSERT_NE(tools, nullptr);
    const std::pair<unsigned, const char*> names[] = {
        {32834, "Glance"},         {32835, "チャートセットアップ"}, {32836, "コンテンツセットアップ"},
        {32837, "チャートセットアップ デジカメ＆CE"}, {32838, "Nav Pilot"}, {32839, "デバイスシンク"},
        {32840, "Docsmith Studio"}, {32841, "Form Crafter"}};
    for (const auto& [id, name] : names) {
        const QAction* item = nullptr;
        for (QAction* a : tools->actions())
            if (a->property("commandId").toUInt() == id) item = a;
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->text().toStdString(), name) << id;
    }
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

// A page the profile names opens in the web view; one it does not name is the program's help page
// of the web folder, not an address that leads nowhere.
TEST_F(FrameBarsTest, TheMakersPagesOpenInTheWebView) {
    create();
    profile::WriteProfileString("WebPages", "SupportPage", "https://support.example.jp/");
    frame->routeCommand(torvek::kCmdMakerHome);
    frame->routeCommand(torvek::kCmdMakerSupport);
    frame->routeCommand(torvek::kCmdMakerProducts);
    com::Bstr help;
    ASSERT_EQ(frame->Folders()->get_HelpFolder(help.put()), com::S_OK);
    const std::string page = std::string(com::bstrView(help.get())) + "/help/Torvek.html";
    auto* web = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindWeb));
    EXPECT_EQ(web->object().navigations, (std::vector<std::string>{page, "https://support.example.jp/", page}));
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindWeb);
}

// F1 anywhere in the frame is the help command.
TEST_F(FrameBarsTest, F1IsTheHelpCommand) {
    create();
    int asked = 0;
    frame->onCommand(torvek::kCmdHelp, [&] { ++asked; });
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->activateWindow();
    QTest::keyClick(frame.get(), Qt::Key_F1);
    EXPECT_EQ(asked, 1);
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

TEST_F(FrameBarsTest, InternetOptionsShowOverTheFrame) {
    create();
    frame->routeCommand(torvek::kCmdInternetOptions);
    EXPECT_EQ(RecordingConnection::shownOver, std::vector<uint32_t>{frame->hWnd()});
}

TEST_F(FrameBarsTest, InternetOptionsWithoutAPanelSaySoInsteadOfDoingNothing) {
    create();
    for (const bool panel : {true, false}) {
        RecordingConnection::panel = panel;
        messages.clear();
        frame->routeCommand(torvek::kCmdInternetOptions);
        EXPECT_EQ(messages,
                  panel ? std::vector<std::string>{} : std::vector<std::string>{torvek::kNoInternetOptionsMessage})
            << panel;
    }
}

// ---- the menus

QStringList buttonTexts(QMenuBar* bar) {
    QStringList texts;
    for (QAction* a : bar->actions()) texts << a->text();
    return texts;
}

QAction* findItem(QMenu* menu, unsigned id) {
    for (QAction* a : menu->actions()) {
        if (a->property("commandId").toUInt() == id) return a;
        if (a->menu())
            if (QAction* found = findItem(a->menu(), id)) return found;
    }
    return nullptr;
}

QMenu* popupOf(QMenuBar* bar, const char* text) {
    for (QAction* a : bar->actions())
        if (a->text() == QString::fromUtf8(text)) return a->menu();
    return nullptr;
}

TEST(FrameMenus, AnEmptyTopLevelTextGivesNoButtonAndTheOthersKeepTheirPlaces) {
    torvek_testing::app();
    torvek::CMenuBar bar;
    ASSERT_TRUE(bar.LoadMenuResource(128));
    EXPECT_EQ(buttonTexts(&bar), (QStringList{"編集(&E)", "表示(&V)", "ツール(&T)", "移動(&G)", "ヘルプ(&H)"}));
    EXPECT_EQ(bar.ButtonAt(0), nullptr);
    ASSERT_NE(bar.ButtonAt(1), nullptr);
    EXPECT_EQ(bar.ButtonAt(1)->text(), QString("編集(&E)"));
    EXPECT_EQ(bar.ButtonAt(3)->text(), QString("ツール(&T)"));
    // A menu the program does not have leaves the bar as it was.
    EXPECT_FALSE(bar.LoadMenuResource(999));
    EXPECT_EQ(bar.MenuId(), 128u);
    EXPECT_EQ(bar.actions().size(), 5);
}

TEST(FrameMenus, TheDropDownsAreTheirMenusFirstPopup) {
    torvek_testing::app();
    struct Case {
        unsigned menu;
        std::vector<unsigned> items;
    };
    const Case cases[] = {
        {152, {32885, 32886, 32887, 32888, 32889, 32890, 32891}},
        {144, {32854}},
        {145, {32866}},
        {135, {32843}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        std::unique_ptr<QMenu> menu(torvek::LoadFrameMenu(c.menu, nullptr));
        ASSERT_NE(menu, nullptr);
        std::vector<unsigned> ids;
        for (QAction* a : menu->actions()) ids.push_back(a->property("commandId").toUInt());
        EXPECT_EQ(ids, c.items);
    }
    std::unique_ptr<QMenu> links(torvek::LoadFrameMenu(149, nullptr));
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->actions().isEmpty());
    EXPECT_EQ(torvek::LoadFrameMenu(150, nullptr), nullptr);
    EXPECT_EQ(torvek::CommandMenuText(32888), "連続線(&O)");
}

TEST(FrameMenus, TheScaleMenuNamesEachLevelByItsScale) {
    const struct { unsigned id; const char* text; } cases[] = {
        {32793, "全国図"}, {32794, "1/320万"}, {32799, "1/10万"}, {32800, "1/50000"}, {32803, "1/6250"}, {32804, "詳細図"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(torvek::CommandMenuText(c.id), c.text) << c.id;
        EXPECT_EQ(torvek::CommandString(c.id), std::string("縮尺を") + c.text + "にします。") << c.id;
    }
    // The commands next to the scale menu's are not scales.
    EXPECT_EQ(torvek::CommandMenuText(32792).find("1/"), std::string::npos);
    EXPECT_EQ(torvek::CommandMenuText(32805), "通常(N)");
}

TEST(FrameMenus, EveryAccessKeyInParenthesesIsClosed) {
    // A text cut after its access key shows "(O" in the menu.
    int texts = 0;
    for (unsigned id = 1; id <= 0xFFFF; ++id) {
        const std::string text = torvek::CommandMenuText(id);
        if (text.empty()) continue;
        ++texts;
        for (size_t at = text.find("(&"); at != std::string::npos; at = text.find("(&", at + 1))
            EXPECT_TRUE(at + 3 < text.size() && text[at + 3] == ')') << id << " " << text;
    }
    EXPECT_GT(texts, 100);
}

TEST_F(FrameBarsTest, EachKindOfViewLoadsItsMenuWithFavouritesFourth) {
    create();
    QMenuBar* bar = frame->menuBar();
    struct Case {
        int kind;
        unsigned menu;
        const char* own;  // a popup only this kind's menu has
        unsigned ownItem;
    };
    const Case cases[] = {
        {torvek::kViewKindMap, 130, "図形(&D)", 32885},
        {torvek::kViewKindWeb, 133, "ツール(&T)", 32878},
        {torvek::kViewKindCard, 134, "スポット(&S)", 32942},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        frame->ViewSet().SwitchTo(c.kind);
        EXPECT_EQ(static_cast<torvek::CMenuBar*>(bar)->MenuId(), c.menu);
        const QStringList texts = buttonTexts(bar);
        ASSERT_GE(texts.size(), 5);
        EXPECT_EQ(texts[0], QString("ファイル(&F)"));
        EXPECT_EQ(texts[3], QString("お気に入り(&A)"));
        QMenu* own = popupOf(bar, c.own);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(findItem(own, c.ownItem), nullptr);
    }
    // The map's own popup is gone with its menu.
    EXPECT_EQ(popupOf(bar, "図形(&D)"), nullptr);

    // The View menu holds the explorer bars' menu; the Tools items start the programs.
    QMenu* view = popupOf(bar, "表示(&V)");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actions().contains(frame->ExplorerBarMenu()->menuAction()));
    // It took its placeholder's place: no menu stays below the View menu without its item there (a
    // menu whose item was freed reaches the freed item when the frame is disabled, as a progress
    // window does it).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QMenu* sub : view->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(view->actions().contains(sub->menuAction())) << "a menu left without its item";
    QMenu* tools = popupOf(bar, "ツール(&T)");
    ASSERT_NE(tools, nullptr);
    QAction* glance = findItem(tools, 32834);
    ASSERT_NE(glance, nullptr);
    glance->trigger();
    EXPECT_EQ(launches(), std::vector<std::string>{"LaunchGlance"});
    // Checks follow the frame's state when a menu opens.
    QAction* links = findItem(view, torvek::kCmdViewLinksBar);
    ASSERT_NE(links, nullptr);
    frame->routeCommand(torvek::kCmdViewLinksBar);
    Q_EMIT view->aboutToShow();
    EXPECT_TRUE(links->isCheckable());
    EXPECT_FALSE(links->isChecked());
}

TEST_F(FrameBarsTest, TheGoMenuListsTheHistoryAndFavouritesOpenTheirFiles) {
    const std::filesystem::path favourite = std::filesystem::path(FakeFolders::favourites) / "温泉.url";
    writeFile(favourite);
    create();
    frame->Navigation().NavigateTo("https://example.jp/1", std::nullopt, 1);
    frame->Navigation().NavigateTo("https://example.jp/2", std::nullopt, 1);
    QMenuBar* bar = frame->menuBar();

    QMenu* go = popupOf(bar, "移動(&G)");
    ASSERT_NE(go, nullptr);
    Q_EMIT go->aboutToShow();
    std::vector<QAction*> history;
    for (QAction* a : go->actions()) {
        const unsigned id = a->property("commandId").toUInt();
        if (id >= torvek::kHistoryFullBase && id <= torvek::kHistoryFullLast) history.push_back(a);
    }
    ASSERT_EQ(history.size(), 2u);
    // The current page is checked; choosing the other goes back to it.
    QAction* other = history[0]->isChecked() ? history[1] : history[0];
    EXPECT_FALSE(other->isChecked());
    Q_EMIT go->triggered(other);
    auto* web = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindWeb));
    ASSERT_FALSE(web->object().navigations.empty());
    EXPECT_EQ(web->object().navigations.back(), "https://example.jp/1");

    QMenu* favourites = popupOf(bar, "お気に入り(&A)");
    ASSERT_NE(favourites, nullptr);
    Q_EMIT favourites->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : favourites->actions())
        if (a->text() == QString("温泉")) item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_NE(findItem(favourites, 32832), nullptr);
    // Chosen as the user does: the menu reports it.
    Q_EMIT favourites->triggered(item);
    EXPECT_EQ(opened, std::vector<std::string>{favourite.string()});
    // Opened again, the list is built afresh, not added twice.
    Q_EMIT favourites->aboutToShow();
    int count = 0;
    for (QAction* a : favourites->actions()) count += a->text() == QString("温泉");
    EXPECT_EQ(count, 1);
}

// ---- pictures

// A picture with clear pixels, as it shows on a white menu or bar.
QImage onWhite(const QPixmap& picture) {
    QImage image(picture.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, picture);
    return image;
}

TEST(FramePictures, TheMainToolbarAndTheStandardMenuPicturesLookAsTheirReferences) {
    torvek_testing::app();
    torvek::CFrameToolBar bar(QStringLiteral("標準のボタン"));
    bar.SetImages(22, 20, 136, 137);
    ASSERT_TRUE(bar.LoadToolBar(138));
    bar.resize(bar.sizeHint());
    const std::string folder = "torvek/app/tests/pictures";
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(bar.grab().toImage(), folder, "main_toolbar"));
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(onWhite(torvek::ToolbarBitmap(137)), folder, "main_toolbar_hot"));
    // The strips the menus take their pictures from: the frame's standard commands, the map's.
    for (unsigned id : {128u, 150u, 153u, 162u}) {
        const torvek::ToolbarImages images = torvek::MenuToolbar(id);
        EXPECT_TRUE(torvek_testing::matchesReferencePicture(onWhite(images.strip), folder,
                                                            "menu_strip_" + std::to_string(id)));
    }
}

// A disabled button of the main toolbar is as grey as a disabled label: the desktop style's own
// greying left Forward's arrow dark enough to read as enabled at start, beside a greyed Back.
TEST(FramePictures, DisabledMainToolbarButtonsAreGreyedAsTheirLabels) {
    torvek_testing::app();
    torvek::CFrameToolBar bar(QStringLiteral("標準のボタン"));
    bar.SetImages(22, 20, 136, 137);
    ASSERT_TRUE(bar.LoadToolBar(138));
    struct Row {
        unsigned id;
        bool enabled;
    };
    const Row rows[] = {{torvek::kCmdGoBack, false},
                        {torvek::kCmdGoForward, false},
                        {32814, true},
                        {32827, true},
                        {32815, false},
                        {32808, true}};
    for (const Row& row : rows) {
        QAction* action = bar.FindCommand(row.id);
        ASSERT_TRUE(action) << row.id;
        action->setEnabled(row.enabled);
    }
    bar.resize(bar.sizeHint());
    bar.show();
    QApplication::processEvents();
    const QImage shot = bar.grab().toImage();
    const int greyText = bar.palette().color(QPalette::Disabled, QPalette::ButtonText).lightness();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const QRect area = bar.widgetForAction(bar.FindCommand(row.id))->geometry().intersected(shot.rect());
        int darkest = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                darkest = std::min(darkest, QColor(shot.pixel(x, y)).lightness());
        if (row.enabled)
            EXPECT_LT(darkest, greyText - 30) << "an enabled button looks greyed";
        else
            EXPECT_GE(darkest, greyText - 8) << "a disabled button is drawn darker than a disabled label";
    }
}

// The commands the icon theme has no standard action for each show a picture of their own: none
// falls back to the plain face of a command the frame does not know, and no two look alike.
TEST(FramePictures, EveryCommandOfTheBarsHasItsOwnPicture) {
    torvek_testing::app();
    const QSize size(16, 15);
    const QImage unknown = torvek::CommandIcon(40000, size).pixmap(size).toImage();
    ASSERT_FALSE(unknown.isNull());
    std::vector<unsigned> commands{32919, 32920, 32921, 32922};  // the route bar's
    for (unsigned bar : {150u, 153u, 162u, 173u})
        for (unsigned id : torvek::ToolbarResource(bar))
            if (id != 0) commands.push_back(id);
    std::map<qint64, unsigned> seen;
    for (unsigned id : commands) {
        SCOPED_TRACE(id);
        const QImage picture = torvek::CommandIcon(id, size).pixmap(size).toImage();
        EXPECT_NE(picture, unknown);
        bool distinct = true;
        for (const auto& [key, other] : seen)
            if (torvek::CommandIcon(other, size).pixmap(size).toImage() == picture) distinct = false;
        EXPECT_TRUE(distinct);
        seen.emplace(picture.cacheKey(), id);
    }
}

// Eight frames of the ring, the lit dot a step further round each, the ground around it clear.
TEST(FramePictures, TheThrobberTurnsItsLitDotOnceRoundInEightFrames) {
    torvek_testing::app();
    for (int id : {182, 183}) {
        SCOPED_TRACE(id);
        const QByteArray gif = torvek::ThrobberAnimation(id);
        ASSERT_TRUE(gif.startsWith("GIF89a"));
        QBuffer buffer;
        buffer.setData(gif);
        QImageReader reader(&buffer, "GIF");
        std::vector<QImage> frames;
        for (QImage frame; reader.read(&frame);) frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
        ASSERT_EQ(frames.size(), 8u);
        const QSize size = id == 182 ? QSize(38, 22) : QSize(38, 38);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].size(), size);
            EXPECT_EQ(qAlpha(frames[i].pixel(0, 0)), 0) << i;
            EXPECT_NE(frames[i], frames[(i + 1) % frames.size()]) << i;
        }
        // The lit dot (the dark one) stands at the top in the first frame and an eighth further
        // round, clockwise, in each next; where it stood before only a pale dot of the ring is left.
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        const double radius = 5.6 / 16 * (size.height() - 2);
        auto spot = [&](int step) {
            const double angle = step * M_PI / 4;
            return QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle)).toPoint();
        };
        auto lit = [](const QColor& c) { return c.alpha() == 255 && c.red() < 80; };
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(lit(frames[i].pixelColor(spot(i)))) << frames[i].pixelColor(spot(i)).name().toStdString();
            EXPECT_FALSE(lit(frames[i].pixelColor(spot(i + 1))));
        }
    }
    EXPECT_TRUE(torvek::ThrobberAnimation(184).isEmpty());
}

TEST(FramePictures, TheSplashShowsTheEmblemAndTheNameAsItsReference) {
    torvek_testing::app();
    const std::vector<uint8_t> dib = torvek::SplashBitmap();
    const QImage splash = com::imageOfPackedDib(dib);
    ASSERT_EQ(splash.size(), QSize(torvek::kSplashWidth, torvek::kSplashHeight));
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(splash, "torvek/app/tests/pictures", "splash"));
}

TEST(FramePictures, TheMainToolbarStripsHoldAPictureForEachButton) {
    torvek_testing::app();
    const QSize size(22, 20);
    const QPixmap resting = torvek::ToolbarBitmap(136);
    const QPixmap hot = torvek::ToolbarBitmap(137);
    int buttons = 0;
    for (unsigned id : torvek::ToolbarResource(138)) buttons += id != 0;
    ASSERT_EQ(buttons, 9);
    EXPECT_EQ(resting.size(), QSize(22 * buttons, 20));
    EXPECT_EQ(hot.size(), resting.size());
    EXPECT_EQ(torvek::ToolbarBitmap(157).size(), QSize(16, 16));
    EXPECT_TRUE(torvek::ToolbarBitmap(999).isNull());
    for (int i = 0; i < buttons; ++i) {
        SCOPED_TRACE(i);
        const QImage image = torvek::StripImage(resting, i, size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), size);
        // The mask colour is clear, and the picture has something drawn.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) != 0;
        EXPECT_GT(drawn, 20);
    }
    // Back looks different under the mouse.
    EXPECT_NE(torvek::StripImage(resting, 0, size).toImage(), torvek::StripImage(hot, 0, size).toImage());
    EXPECT_TRUE(torvek::StripImage(resting, buttons, size).isNull());
    EXPECT_TRUE(torvek::ToolbarResource(999).empty());
}

// ---- the rebars under the mouse

// Presses on a band's gripper, moves there in steps and lets go, as a hand does.
void dragBand(ui::ReBar& rebar, QWidget* band, QPoint to) {
    const QPoint from = rebar.GripperRect(rebar.FindBand(band)).center();
    ASSERT_FALSE(from.isNull()) << band->objectName().toStdString();
    QTest::mousePress(&rebar, Qt::LeftButton, Qt::NoModifier, from);
    for (int k = 1; k <= 4; ++k) QTest::mouseMove(&rebar, from + (to - from) * k / 4);
    QTest::mouseRelease(&rebar, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
}

// The rows of a rebar by the object names of its bands.
std::vector<std::vector<std::string>> rowNames(const ui::ReBar& rebar) {
    std::vector<std::vector<std::string>> rows;
    for (const std::vector<int>& row : rebar.Rows()) {
        rows.emplace_back();
        for (int i : row) rows.back().push_back(rebar.BandChild(i)->objectName().toStdString());
    }
    return rows;
}

class ReBarFrameTest : public FrameBarsTest {
protected:
    void SetUp() override {
        FrameBarsTest::SetUp();
        for (const char* name : {"TopReBar", "MapEditReBar", "CardReBar"})
            profile::deleteProfileEntry(torvek::kGeneralSection, name);
    }
    void start() {
        create();
        frame->resize(900, 600);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::processEvents();
    }
    ui::ReBar& top() { return *frame->TopReBar(); }
    QPoint middleOf(ui::ReBar& rebar, QWidget* band) { return rebar.BandRect(rebar.FindBand(band)).center(); }
};

using Rows = std::vector<std::vector<std::string>>;
const Rows kDefaultTopRows{{"MenuBar", "Throbber"}, {"MainToolBar"}, {"AddressBar", "LinksBar"}};

TEST_F(ReBarFrameTest, TheTopRebarsBandsStandInTheirRowsAndTheThrobberAtTheMenusRight) {
    start();
    EXPECT_EQ(rowNames(top()), kDefaultTopRows);
    // The top rebar is the window's menu row; the menu bar and the throbber share its first row.
    EXPECT_EQ(top().geometry().top(), 0);
    EXPECT_EQ(top().width(), frame->width());
    QWidget* throbber = bar(torvek::kThrobberName);
    EXPECT_GE(throbber->mapTo(frame.get(), QPoint(throbber->width(), 0)).x(), frame->width() - 8);
    EXPECT_TRUE(top().GripperRect(top().FindBand(throbber)).isNull());
    // The bottom rebars: the map without a database shows the zoom band only, and no card band.
    EXPECT_EQ(rowNames(*frame->MapEditReBar()), (Rows{{"ZoomBar"}}));
    EXPECT_EQ(rowNames(*frame->CardReBar()).size(), 0u);
    frame_testing::FakeEngine::open = true;
    frame->UpdateViewBars();
    EXPECT_EQ(rowNames(*frame->MapEditReBar()), (Rows{{"ZoomBar", "EditBar", "FormatBar"}}));
}

TEST_F(ReBarFrameTest, TheThrobberFollowsTheBandsInFrontOfItAfterDrags) {
    start();
    // Labels under the icons make the main toolbar's band 30 pixels high or more.
    frame->SetButtonTextMode(frame->ApplyLabelMode(1));
    QWidget* main = mainBar();
    QWidget* menu = frame->menuBar();
    auto* throbber = bar<QLabel>(torvek::kThrobberName);
    ASSERT_GE(top().MinChildSize(top().FindBand(main)).height(), 30);
    ASSERT_LT(top().MinChildSize(top().FindBand(menu)).height(), 30);
    struct Case {
        const char* what;
        QWidget* band;
        std::function<QPoint()> to;
        int animation;
        int height;
    };
    const Case cases[] = {
        {"the main toolbar into the first row, before the throbber", main,
         [&] { return QPoint(middleOf(top(), throbber).x() - 30, middleOf(top(), menu).y()); }, 183, 38},
        {"the main toolbar down into the address row", main,
         [&] { return QPoint(5, middleOf(top(), bar(torvek::kAddressBarName)).y()); }, 182, 22},
        {"the main toolbar back before the throbber", main,
         [&] { return QPoint(middleOf(top(), throbber).x() - 30, middleOf(top(), menu).y()); }, 183, 38},
        {"the menu bar below the last row", menu, [&] { return QPoint(20, top().height() + 30); }, 183, 38},
        {"the main toolbar below the last row: the throbber leads", main,
         [&] { return QPoint(20, top().height() + 30); }, 182, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dragBand(top(), c.band, c.to());
        EXPECT_EQ(throbber->property("animation").toInt(), c.animation);
        EXPECT_EQ(throbber->size(), QSize(38, c.height));
        EXPECT_EQ(throbber->movie()->currentImage().size(), QSize(38, c.height));
        EXPECT_EQ(top().MinChildSize(top().FindBand(throbber)), QSize(38, c.height));
        EXPECT_TRUE(throbber->isVisible());
    }
    EXPECT_EQ(top().Rows().front(), std::vector<int>{top().FindBand(throbber)});
}

TEST_F(ReBarFrameTest, BandsAreDraggedToOtherPlacesAndRowsAndSizedByTheirEdges) {
    start();
    QWidget* links = bar(torvek::kLinksBarName);
    QWidget* address = bar(torvek::kAddressBarName);
    // The links up beside the main toolbar, then the address bar after them.
    dragBand(top(), links, QPoint(top().width() - 40, middleOf(top(), mainBar()).y()));
    EXPECT_EQ(rowNames(top()), (Rows{{"MenuBar", "Throbber"}, {"MainToolBar", "LinksBar"}, {"AddressBar"}}));
    // The links' gripper is the main toolbar's right edge: 60 pixels left makes it 60 narrower.
    const int mainWidth = top().BandRect(top().FindBand(mainBar())).width();
    dragBand(top(), links, top().GripperRect(top().FindBand(links)).center() - QPoint(60, 0));
    EXPECT_EQ(top().BandRect(top().FindBand(mainBar())).width(), mainWidth - 60);
    EXPECT_EQ(top().BandRect(top().FindBand(links)).right(), top().width() - 1);
    // The address bar onto the links' gripper: it takes their place in front of them.
    dragBand(top(), address, QPoint(top().BandRect(top().FindBand(links)).left() + 4, middleOf(top(), links).y()));
    EXPECT_EQ(rowNames(top()), (Rows{{"MenuBar", "Throbber"}, {"MainToolBar", "AddressBar", "LinksBar"}}));
    // The children follow their bands; the top rebar's height follows its rows.
    for (int i = 0; i < top().BandCount(); ++i)
        EXPECT_TRUE(top().BandRect(i).contains(top().BandChild(i)->geometry().center())) << i;
    EXPECT_EQ(top().height(), top().sizeHint().height());

    // The map-edit rebar: the format band onto the edit band's gripper.
    frame_testing::FakeEngine::open = true;
    frame->UpdateViewBars();
    QApplication::processEvents();
    ui::ReBar& edit = *frame->MapEditReBar();
    dragBand(edit, bar(torvek::kFormatBarName),
             QPoint(edit.BandRect(edit.FindBand(bar(torvek::kEditBarName))).left() + 4, edit.height() / 2));
    EXPECT_EQ(rowNames(edit), (Rows{{"ZoomBar", "FormatBar", "EditBar"}}));
}

// The bands stay where the user dragged them while the frame lives; the band layout is not
// saved, so the next frame lays its bands out as made, whatever the profile holds.
TEST_F(ReBarFrameTest, TheNextFrameStartsWithTheBandsAsMade) {
    start();
    const std::string defaults = top().SaveLayout();
    const Rows defaultRows = rowNames(top());
    dragBand(top(), bar(torvek::kLinksBarName), QPoint(top().width() - 40, middleOf(top(), mainBar()).y()));
    dragBand(top(), frame->menuBar(), QPoint(20, top().height() + 30));
    const Rows moved = rowNames(top());
    ASSERT_NE(moved, defaultRows);
    const std::string left = top().SaveLayout();
    frame.reset();
    // Even a layout text left in the profile by someone else is not read.
    profile::WriteProfileString(torvek::kGeneralSection, "TopReBar", left);
    frame = std::make_unique<CMainFrame>();
    start();
    EXPECT_EQ(rowNames(top()), defaultRows);
    EXPECT_EQ(top().SaveLayout(), defaults);
    ASSERT_EQ(top().BandCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(top().BandChild(i)->isVisible()) << i;
    profile::deleteProfileEntry(torvek::kGeneralSection, "TopReBar");
}

TEST_F(FrameBarsTest, TheAddressBoxTakesWhatTheLinksLeaveOfItsRow) {
    std::filesystem::create_directories(std::filesystem::path(FakeFolders::favourites) / "リンク");
    writeFile(std::filesystem::path(FakeFolders::favourites) / "リンク" / "地図.url");
    create();
    frame->resize(1000, 600);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::processEvents();
    auto* address = bar<QComboBox>("AddressBox");
    auto* links = bar<QToolBar>(torvek::kLinksBarName);
    ASSERT_TRUE(address && links);
    const auto right = [this](QWidget* w) { return w->mapTo(frame.get(), QPoint(w->width(), 0)).x(); };
    const auto left = [this](QWidget* w) { return w->mapTo(frame.get(), QPoint(0, 0)).x(); };
    // Links at the right end of the row, the box up to them.
    EXPECT_GE(right(links), frame->width() - 4);
    EXPECT_LE(links->width(), links->sizeHint().width() + 16);
    EXPECT_GT(right(address), left(links) - 40);
    EXPECT_GT(address->width(), frame->width() / 2);
    // A wider window: the box grows with it.
    const int width = address->width();
    frame->resize(1200, 600);
    QApplication::processEvents();
    EXPECT_GT(address->width(), width + 150);
    // The links hidden: the box runs to the end of the row.
    frame->routeCommand(torvek::kCmdViewLinksBar);
    QApplication::processEvents();
    EXPECT_GT(right(address), frame->width() - 40);
}

// ---- the menu bar's keys and mouse, and where menus show pictures

class MenuBarTest : public FrameBarsTest {
protected:
    void SetUp() override {
        FrameBarsTest::SetUp();
        create();
        frame->resize(900, 600);
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        menuBar = static_cast<torvek::CMenuBar*>(frame->menuBar());
        ASSERT_EQ(menuBar->MenuId(), 130u);
    }
    void TearDown() override {
        // No menu is left open.
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        FrameBarsTest::TearDown();
    }
    QWidget* target() {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        return QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(target(), k, m);
        QApplication::processEvents();
    }
    void alt() {
        QWidget* w = target();
        QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier);
        QApplication::processEvents();
    }
    QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    QAction* button(int position) { return menuBar->ButtonAt(position); }
    int hotPosition() { return menuBar->IsHot() ? menuBar->activeAction()->property("menuPosition").toInt() : -1; }

    torvek::CMenuBar* menuBar = nullptr;
    // Counts the beeps; the messages stay with the frame test.
    torvek_testing::PromptRecorder prompts;
};

TEST_F(MenuBarTest, AltAndEscapeMoveBetweenIdleHotAndOpen) {
    // Alt or F10 pressed and released: the first button hot; either again: none. The focus is the
    // view's at first, the bar's while it is hot.
    const auto f10 = [this] { key(Qt::Key_F10); };
    const auto altKey = [this] { alt(); };
    const struct {
        const char* keys;
        std::function<void()> on, off;
    } toggles[] = {{"Alt, Alt", altKey, altKey}, {"F10, F10", f10, f10}, {"Alt, F10", altKey, f10}, {"F10, Alt", f10, altKey}};
    for (const auto& toggle : toggles) {
        toggle.on();
        EXPECT_EQ(hotPosition(), 0) << toggle.keys;
        toggle.off();
        EXPECT_EQ(hotPosition(), -1) << toggle.keys;
        EXPECT_EQ(openPopup(), nullptr) << toggle.keys;
    }
    // Shift+F10 is the context menu's key, not the bar's.
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(hotPosition(), -1);

    // A key that is no mnemonic, the buttons hot: a beep, and they stay hot.
    alt();
    key(Qt::Key_Q);
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_EQ(hotPosition(), 0);
    // Right moves the hot button; Escape leaves none.
    key(Qt::Key_Right);
    EXPECT_EQ(hotPosition(), 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(hotPosition(), -1);
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_TRUE(messages.empty());

    // Alt with the first button's mnemonic: its popup, the first item selected.
    key(Qt::Key_F, Qt::AltModifier);
    QMenu* file = openPopup();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file, button(0)->menu());
    EXPECT_EQ(menuBar->OpenPosition(), 0);
    EXPECT_EQ(file->activeAction(), file->actions().value(0));
    // Escape once: closed, its button hot; twice: nothing hot.
    key(Qt::Key_Escape);
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_EQ(hotPosition(), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(hotPosition(), -1);
}

TEST_F(MenuBarTest, LeftAndRightOpenSubmenusAndSwitchPopups) {
    key(Qt::Key_F, Qt::AltModifier);
    QMenu* file = openPopup();
    ASSERT_NE(file, nullptr);
    // The first item opens the database submenu: Right opens it, Left closes it alone.
    ASSERT_NE(file->activeAction()->menu(), nullptr);
    key(Qt::Key_Right);
    QMenu* database = openPopup();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database, file->actions().value(0)->menu());
    key(Qt::Key_Left);
    EXPECT_EQ(openPopup(), file);
    EXPECT_EQ(menuBar->OpenPosition(), 0);
    // On a plain item Right opens the next button's popup, and Left from there the previous one.
    key(Qt::Key_Down);
    ASSERT_EQ(file->activeAction()->menu(), nullptr);
    key(Qt::Key_Right);
    EXPECT_EQ(menuBar->OpenPosition(), 1);
    EXPECT_EQ(openPopup(), button(1)->menu());
    key(Qt::Key_Left);
    EXPECT_EQ(menuBar->OpenPosition(), 0);
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
}

TEST_F(MenuBarTest, TheMouseMovesBetweenOpenPopupsAndAClickOutsideEndsHotMode) {
    const QRect first = menuBar->actionGeometry(button(0));
    const QRect second = menuBar->actionGeometry(button(1));
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, first.center());
    QApplication::processEvents();
    ASSERT_EQ(menuBar->OpenPosition(), 0);
    // Moving to the next button opens its popup without a click.
    QTest::mouseMove(menuBar, second.center());
    QApplication::processEvents();
    EXPECT_EQ(menuBar->OpenPosition(), 1);
    EXPECT_EQ(openPopup(), button(1)->menu());
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    ASSERT_EQ(openPopup(), nullptr);

    alt();
    ASSERT_EQ(hotPosition(), 0);
    QWidget* view = frame->ViewSet().GetView(torvek::kViewKindMap);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_EQ(hotPosition(), -1);
}

TEST_F(MenuBarTest, PicturesShowInTheFourthDropDownAndPopUpsOnly) {
    frame->Navigation().NavigateTo("https://example.jp/1", std::nullopt, 1);
    frame->Navigation().NavigateTo("tk://torvek/map/pos?longitude=E139.45.0.0&latitude=N35.40.0.0&realscale=25000",
                                   std::nullopt, 1);
    // The View drop-down (third): its Refresh item has a toolbar picture, not shown there.
    QMenu* view = button(2)->menu();
    QAction* refresh = findItem(view, torvek::kCmdRefresh);
    ASSERT_NE(refresh, nullptr);
    menuBar->setActiveAction(button(2));
    QApplication::processEvents();
    ASSERT_EQ(openPopup(), view);
    EXPECT_FALSE(refresh->icon().isNull());
    EXPECT_FALSE(refresh->isIconVisibleInMenu());
    // Nor in the explorer bars' menu opened from it, though the band buttons have pictures.
    QMenu* bands = frame->ExplorerBarMenu();
    ASSERT_TRUE(view->actions().contains(bands->menuAction()));
    frame->MenuImages()->OnMenuPopup(bands);
    QAction* search = findItem(bands, torvek::kCmdSearchBand);
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->icon().isNull());
    EXPECT_FALSE(search->isIconVisibleInMenu());
    frame->MenuImages()->OnMenuClosed(bands);
    view->close();
    QApplication::processEvents();
    EXPECT_TRUE(refresh->icon().isNull());

    // The Back list: each entry with its kind of view's icon.
    torvek::CFrameToolBar* main = mainBar();
    std::vector<std::pair<bool, bool>> entries;  // icon, shown
    QTimer::singleShot(200, [&] {
        if (QMenu* menu = main->OpenDropDown()) {
            for (QAction* a : menu->actions())
                entries.emplace_back(!a->icon().isNull(), a->isIconVisibleInMenu());
            menu->close();
        }
    });
    main->ShowDropDown(torvek::kCmdGoBack);
    ASSERT_FALSE(entries.empty());
    for (const auto& [icon, shown] : entries) {
        EXPECT_TRUE(icon);
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(frame->MenuItemImage(torvek::kHistoryBackBase).cacheKey(),
              frame->ViewSet().GetIcon(torvek::kViewKindWeb).cacheKey());
}

// A command chosen in one of the bar's popups runs a dialog, and while the dialog is open the bar
// loads another menu (a link handed over moves the frame to another kind of view). The old popup
// is still on the stack below the dialog's loop: it lives until the dialog has returned into its
// key handler, and goes after that.
TEST_F(MenuBarTest, APopupThatOpenedADialogLivesUntilTheDialogHasReturned) {
    const QPointer<QMenu> file = button(0)->menu();
    ASSERT_TRUE(file);
    ASSERT_NE(menuBar->MenuId(), 128u);
    bool ran = false, aliveUnderTheDialog = false, aliveOnReturn = false;
    QAction* command = file->addAction(QStringLiteral("ダイアログ(&D)..."));
    QObject::connect(command, &QAction::triggered, [&] {
        QDialog dialog(frame.get());
        // Turns of the dialog's own loop after the load, then a look at the old popup.
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(menuBar->LoadMenuResource(128));
            QTimer::singleShot(0, &dialog, [&] {
                QTimer::singleShot(0, &dialog, [&] {
                    aliveUnderTheDialog = !file.isNull();
                    dialog.accept();
                });
            });
        });
        ran = dialog.exec() == QDialog::Accepted;
        aliveOnReturn = !file.isNull();
    });
    key(Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(openPopup(), file.data());
    file->setActiveAction(command);
    key(Qt::Key_Return);
    ASSERT_TRUE(ran);
    EXPECT_EQ(menuBar->MenuId(), 128u);
    EXPECT_TRUE(aliveUnderTheDialog) << "freed under the dialog it opened";
    EXPECT_TRUE(aliveOnReturn) << "freed before the dialog returned into it";
    EXPECT_TRUE(torvek_testing::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return file.isNull();
    })) << "the old popup was never freed";
}

TEST(FrameMenuBar, TakesTheDesktopsMenuFontAgainWhenItChanges) {
    torvek_testing::app();
    const QFont before = QApplication::font("QMenuBar");
    torvek::CMenuBar bar;
    EXPECT_EQ(bar.font().pointSizeF(), before.pointSizeF());
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() + 5);
    // The desktop's menu font changes, and the change is announced.
    const auto change = [&bar](const QFont& font) {
        QApplication::setFont(font, "QMenuBar");
        QEvent changed(QEvent::ApplicationFontChange);
        QApplication::sendEvent(&bar, &changed);
    };
    change(larger);
    EXPECT_EQ(bar.font().pointSizeF(), larger.pointSizeF());
    change(before);
    EXPECT_EQ(bar.font().pointSizeF(), before.pointSizeF());
}

}  // namespace
