// The search band's pages built offscreen with the real list, tree and directory-tree controls,
// over the band, scripted engines and the test directory: the form's elements and sizes, a
// search typed and chosen, the results page and its tree, a spot opened, the history and back.
#include "corebag/corebag_interfaces.h"
#include "platform/com/control/control_site.h"
#include "search_fixture.h"
#include "sidepanes/search_pages.h"
#include "sidepanes/sidepanes_ids.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace sp_search_testing;
using sidepanes::SearchBand;

// Drives the search band as a user would: the fixture sites a real band offscreen, and the tests
// look its widgets up by object name, type, click or follow links, then read back what the pages
// show. A search goes from the form through the scripted engines to the results page, and an
// opened spot ends up in the fake application's list of navigations. The engine scripts and the
// test directory are shared state, so a test sets them before the step that reads them. Much of
// the pages' work is queued, so most steps are followed by drainEvents before their effect is
// checked.
class SearchPagesTest : public ::testing::Test {
protected:
    // The order matters: the world, the engine scripts and the view's information are in place
    // before the band is sited, so the first page fills its lists from them. Engine 0 answers Name
    // and Keyword, engines 1 to 4 only Address, which leaves one engine for the property chosen at
    // first. The closing drainEvents lets the page finish its queued start before a test looks at
    // it.
    void SetUp() override {
        world_ = std::make_unique<SearchWorld>();
        engineScript(0).properties = std::vector<std::string>{"Name", "Keyword"};
        engineScript(0).secondary = {{"Name", {"PrefCode", "TK99GenreCode"}}};
        for (int i = 1; i < 5; ++i) engineScript(i).properties = std::vector<std::string>{"Address"};
        app_->view->info = bag({{"Longitude", com::Variant(int32_t{35000000})},
                                {"Latitude", com::Variant(int32_t{12600000})}});
        sited_ = std::make_unique<SitedBand>(sidepanes::kSearchBandProgId, &host_.window, app_, QSize(300, 900));
        auto tk = sited_->as<torvek::ITKExplorerBand>();
        // The cast is unchecked and relies on the search band's ProgID creating a SearchBand. The
        // pointer holds no reference: tk lets go at the end of SetUp, and from then on sited_
        // alone keeps the band valid for the tests.
        band_ = static_cast<SearchBand*>(tk.get());
        drainEvents();
    }
    // The band goes before the world, because it may still use the engines and directory while it
    // closes. The host window, the message boxes and the application are plain members and outlive
    // both.
    void TearDown() override {
        sited_.reset();
        world_.reset();
    }
    // Gives null when the page or the widget is missing. Names repeat between pages (txtstring is
    // on the search, results and histories pages), so a lookup without a page name may return
    // another page's widget; pass the page whenever the name is not unique.
    template <class T>
    T* find(const char* name, const char* page = nullptr) const {
        QWidget* root = sited_->widget();
        if (page) root = root->findChild<QWidget*>(page);
        return root ? root->findChild<T*>(name) : nullptr;
    }
    QStackedWidget* stack() const { return sited_->widget()->findChild<QStackedWidget*>("pages"); }
    // Relies on each page's object name being its page name, and on stack() not being null; the
    // first test asserts the stack before it calls this.
    QString shownPage() const { return stack()->currentWidget()->objectName(); }
    // A checked cast, so a band hosted by something other than SearchPages gives null rather than
    // a bad pointer.
    sidepanes::SearchPages* pages() const { return dynamic_cast<sidepanes::SearchPages*>(band_->pageHost()); }

    Host host_;
    MessageBoxes boxes_;
    Ptr<SearchApplication> app_ = com::make<SearchApplication>();
    std::unique_ptr<SearchWorld> world_;
    std::unique_ptr<SitedBand> sited_;
    SearchBand* band_ = nullptr;
};

TEST_F(SearchPagesTest, TheSearchFormHasItsElementsSizesAndLists) {
    ASSERT_TRUE(stack());
    EXPECT_EQ(shownPage(), "search");
    // The search form alone scrolls; the other two pages are put in the stack directly. The
    // indexes used here fix the stack's order: 0 search, 1 results, 2 histories.
    EXPECT_TRUE(qobject_cast<QScrollArea*>(stack()->currentWidget()));
    EXPECT_FALSE(qobject_cast<QScrollArea*>(stack()->widget(1)));
    EXPECT_FALSE(qobject_cast<QScrollArea*>(stack()->widget(2)));
    EXPECT_EQ(stack()->widget(0)->windowTitle(), "検索");
    EXPECT_EQ(stack()->widget(1)->windowTitle(), "検索結果");
    EXPECT_EQ(stack()->widget(2)->windowTitle(), "検索結果の履歴");
    auto* text = find<QLineEdit>("txtstring", "search");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "");
    const std::pair<const char*, int> heights[] = {
        {"lstpropertynames", 112}, {"lstsearchengines", 72}, {"chklstsearchradiuses", 64},
        {"chklstprefcodes", 128},  {"chklsttk99genrecodes", 128}, {"chklsttownpagegenrecodes", 128}};
    for (const auto& [name, height] : heights) {
        auto* w = find<QWidget>(name, "search");
        ASSERT_TRUE(w) << name;
        EXPECT_EQ(w->height(), height) << name;
    }
    auto* properties = find<QListWidget>("lstpropertynames", "search");
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->count(), 7);
    EXPECT_EQ(properties->item(0)->text(), "名称");
    EXPECT_EQ(properties->item(6)->text(), "キーワード");
    auto* button = find<QPushButton>("cmdsearch", "search");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "検索開始(&S)");
    // Qt derives the shortcut from the ampersand in the caption, so a changed caption would also
    // change or lose Alt+S.
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_TRUE(find<QRadioButton>("radprefcode", "search")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("chkgenrecode", "search")->isChecked());

    // The page is drawn: the property list shows its text over the page's background.
    const QImage shot = sited_->widget()->grab().toImage();
    // Moves the list's rectangle from its parent's coordinates to the band's. With the list at (8,
    // 40) in a parent whose origin is (0, 100) in the band, mapTo gives (8, 140), less pos()
    // leaves (0, 100), and the geometry moves to (8, 140). The result is used directly as image
    // coordinates, which holds at a device pixel ratio of 1.
    const QRect list = properties->geometry().translated(properties->mapTo(sited_->widget(), QPoint(0, 0)) - properties->pos());
    int differing = 0;
    // The background is sampled in the bottom right corner, two pixels in to miss the edge and
    // away from the row texts, which start at the left.
    const QRgb background = shot.pixel(list.right() - 2, list.bottom() - 2);
    // Looks at a patch of 38 by 16 pixels where the first row's text starts. More than 10 of its
    // 608 pixels must differ, which allows for font differences but not for an empty list.
    for (int y = list.top() + 2; y < list.top() + 18; ++y)
        for (int x = list.left() + 2; x < list.left() + 40; ++x)
            if (shot.pixel(x, y) != background) ++differing;
    EXPECT_GT(differing, 10);
}

// Follows the first link whose label text contains the given text, by raising the label's signal
// instead of clicking, so the link's position inside the rich text does not matter. It searches
// only the page passed in, so callers pass the current one. A missing link is recorded as a
// failure without stopping the test.
void followLink(QWidget* page, const char* text) {
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text().contains(QString::fromUtf8(text))) {
            Q_EMIT label->linkActivated(QStringLiteral("#"));
            drainEvents();
            return;
        }
    ADD_FAILURE() << "no link " << text;
}

// Walks the whole tree, items under collapsed parents included, and compares the first column
// exactly. Null means no such item, which the tests also use to prove that a spot was filtered
// out.
QTreeWidgetItem* itemNamed(QTreeWidget* tree, const char* text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QString::fromUtf8(text)) return *it;
    return nullptr;
}

TEST_F(SearchPagesTest, HostedControlsStartWithThePagesSettings) {
    auto* pages = dynamic_cast<sidepanes::SearchPages*>(band_->pageHost());
    ASSERT_TRUE(pages);
    // Controls of the search page go by their bare name, the results tree by its page's name and a
    // dot.
    struct Setting {
        const char* control;
        com::DISPID id;
        int32_t value;
    } settings[] = {
        {"lstpropertynames", -504, 0}, {"lstpropertynames", -520, 1}, {"lstpropertynames", 5, 0},   // MultipleSel
        {"lstpropertynames", 10, -1},                                                            // Standard
        {"chklstprefcodes", 4, -1},    {"chklstprefcodes", 7, -1},  {"chklstprefcodes", 12, -1},  // CheckBoxes, HasButtons, NoToolTips
        {"results.sdstree", 7, -1},    {"results.sdstree", 15, -1}, {"results.sdstree", 4, 0},    // FullRowSelect, ShowLeaf, CheckBoxes
    };
    for (const auto& s : settings) {
        auto* site = pages->control(s.control);
        ASSERT_TRUE(site) << s.control;
        const com::Variant value = com::getProperty(site->dispatch().get(), s.id);
        // Compares only zero against nonzero, since a true value may come back as 1 or as -1
        // depending on the property's type.
        EXPECT_EQ(value.toInt32() != 0, s.value != 0) << s.control << " " << s.id;
    }
}

// What a user sees of the settings: the prefecture tree draws its branch lines and selects labels,
// not whole rows.
TEST_F(SearchPagesTest, HostedTreesDrawThePagesStyles) {
    auto* pages = dynamic_cast<sidepanes::SearchPages*>(band_->pageHost());
    ASSERT_TRUE(pages);
    auto* site = pages->control("chklstprefcodes");
    ASSERT_TRUE(site);
    auto* tree = qobject_cast<QTreeWidget*>(site->widget());
    ASSERT_TRUE(tree);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_TRUE(root && root->childCount() > 0);
    // The root has to be selected for the last check to mean anything: an unselected row would be
    // plain under either selection style.
    ASSERT_TRUE(root->isSelected());
    const QImage shot = tree->viewport()->grab().toImage();
    const QRgb base = tree->palette().color(QPalette::Base).rgb();
    // The first prefecture's horizontal branch line, left of its check box.
    const QRect first = tree->visualItemRect(root->child(0));
    const int mid = first.top() + first.height() / 2;
    bool line = false;
    // Scans the right half of the indentation step before the item. With an indentation of 20 and
    // the item at 40, x runs from 31 to 39; starting one pixel past the middle keeps a vertical
    // branch line at 30 from passing as the horizontal one.
    for (int x = first.left() - tree->indentation() / 2 + 1; x < first.left(); ++x) line = line || shot.pixel(x, mid) != base;
    EXPECT_TRUE(line);
    // The selected root's row past its label is plain.
    const QRect top = tree->visualItemRect(root);
    // Full row selection would paint the highlight up to the right edge, so a pixel three from
    // that edge must still have the base colour.
    EXPECT_EQ(shot.pixel(tree->viewport()->width() - 3, top.center().y()), base);
}

TEST_F(SearchPagesTest, EnterInTheTextReachesThePageThroughTheHostsKeys) {
    auto* text = find<QLineEdit>("txtstring", "search");
    text->setFocus();
    drainEvents();
    // Blank text is enough here: a refused search also moves to the results page, so the test
    // needs no directory content.
    text->setText(QStringLiteral("   "));
    auto input = sited_->as<com::IInputObject>();
    // S_FALSE tells the host that the key was not used, so it may handle it itself. Return is
    // judged by the page it leads to, not by its result code.
    EXPECT_EQ(input->TranslateAcceleratorIO(keyPress(Qt::Key_Down).get()), com::S_FALSE);
    EXPECT_EQ(shownPage(), "search");
    input->TranslateAcceleratorIO(keyPress(Qt::Key_Return).get());
    drainEvents();
    EXPECT_EQ(shownPage(), "results");
}

TEST_F(SearchPagesTest, TypeChooseSearchOpenASpotAndWalkThePages) {
    // The value returned is the class registration, handed back to CoRevokeClassObject at the end
    // so that the class does not stay registered for later tests.
    const uint32_t spots = serveSpotObjects();
    // Takes PrefCode away from what SetUp gave engine 0 and leaves only the TK99 genre. The checks
    // on the radio buttons and lists come after the property row has been left and chosen again.
    engineScript(0).secondary = {{"Name", {"TK99GenreCode"}}};
    auto& scenario = torvek_testing::testDirectoryScenario();
    // Two labels contain 駅 and one does not, so the count of 2 and the absent third spot show that
    // the restriction really filtered the directory.
    scenario.root = torvek_testing::testFolder("", "", {torvek_testing::testSpot("東京駅", "s1", 35000000, 12600000),
                                                        torvek_testing::testSpot("大阪駅", "s2", 34000000, 12400000),
                                                        torvek_testing::testSpot("京都タワー", "s3", 1, 1)});
    auto* properties = find<QListWidget>("lstpropertynames", "search");
    auto* engines = find<QListWidget>("lstsearchengines", "search");
    ASSERT_TRUE(properties && engines);
    // Filled, the lists choose their first rows: 名称, and the one engine that searches names.
    EXPECT_EQ(properties->currentRow(), 0);
    ASSERT_EQ(engines->count(), 1);
    EXPECT_EQ(engines->item(0)->text(), "engine 0");
    properties->setCurrentRow(1);  // 名称読み: no engine
    drainEvents();
    // No script lists the property of this row, so the engine list empties; going back to row 0
    // must bring engine 0 back.
    EXPECT_EQ(engines->count(), 0);
    properties->setCurrentRow(0);
    drainEvents();
    ASSERT_EQ(engines->count(), 1);
    EXPECT_FALSE(find<QRadioButton>("radsearchradius", "search")->isEnabled());
    EXPECT_FALSE(find<QRadioButton>("radprefcode", "search")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("chkgenrecode", "search")->isEnabled());
    EXPECT_FALSE(find<QWidget>("chklstprefcodes", "search")->isVisible());
    EXPECT_FALSE(find<QWidget>("chklsttk99genrecodes", "search")->isVisible());
    find<QCheckBox>("chkgenrecode", "search")->click();
    EXPECT_TRUE(find<QWidget>("chklsttk99genrecodes", "search")->isVisible());
    EXPECT_FALSE(find<QWidget>("chklsttownpagegenrecodes", "search")->isVisible());
    // Left ticked, the box would ask for a genre restriction, and the engine would no longer
    // receive the text alone.
    find<QCheckBox>("chkgenrecode", "search")->click();  // unticked again: no genre restriction

    auto* text = find<QLineEdit>("txtstring", "search");
    text->setText(QStringLiteral(" 駅 "));
    QTest::keyClick(text, Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(engineScript(0).received.size(), 1u);
    // The typed text has a space on each side. The engine receives it trimmed, while the results
    // title and, later, the search box keep it as typed.
    EXPECT_EQ(engineScript(0).received[0], "PR Name 7 OR0 '駅'");
    EXPECT_EQ(shownPage(), "results");
    EXPECT_EQ(find<QLabel>("txtstring", "results")->text(), "「 駅 」の検索結果 (2件)");
    EXPECT_EQ(find<QWidget>("errorrow", "results")->height(), 0);

    auto* tree = find<QTreeWidget>("sdstree", "results");
    ASSERT_TRUE(tree);
    // An item under a collapsed parent has an empty visual rectangle, so the tree is expanded
    // before the double click is aimed at the station's row.
    tree->expandAll();
    drainEvents();
    QTreeWidgetItem* station = itemNamed(tree, "東京駅");
    ASSERT_TRUE(station);
    EXPECT_TRUE(itemNamed(tree, "大阪駅"));
    EXPECT_FALSE(itemNamed(tree, "京都タワー"));
    tree->setCurrentItem(station);
    drainEvents();
    // Item views take mouse events on their viewport, and visualItemRect is in viewport
    // coordinates too, so the point needs no conversion.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(station).center());
    drainEvents();
    ASSERT_EQ(app_->navigations.size(), 1u);
    EXPECT_EQ(app_->navigations[0].viewType, -1);
    int32_t selected = 0;
    sited_->as<torvek::ITKExplorerBand>()->get_SelectedSpotObjectCount(&selected);
    EXPECT_EQ(selected, 1);

    followLink(stack()->currentWidget(), "検索履歴を表示する");
    EXPECT_EQ(shownPage(), "histories");
    EXPECT_EQ(find<QLabel>("txtstring", "histories")->text(), "検索結果の履歴");
    followLink(stack()->currentWidget(), "新しい検索を行う");
    EXPECT_EQ(shownPage(), "search");
    EXPECT_EQ(text->text(), " 駅 ");
    com::CoRevokeClassObject(spots);
}

TEST_F(SearchPagesTest, ARefusedSearchShowsItsErrorRow) {
    // The engine takes prefectures, chosen at first with the whole country ticked; the text is
    // only spaces.
    EXPECT_TRUE(find<QWidget>("chklstprefcodes", "search")->isVisible());
    find<QLineEdit>("txtstring", "search")->setText(QStringLiteral("   "));
    find<QPushButton>("cmdsearch", "search")->click();
    drainEvents();
    // The refusal comes before any engine is asked, yet the results page is still shown, with a
    // count of 0 and the reason in its error row.
    EXPECT_TRUE(engineScript(0).received.empty());
    EXPECT_EQ(shownPage(), "results");
    EXPECT_EQ(find<QLabel>("txtstring", "results")->text(), "「   」の検索結果 (0件)");
    EXPECT_EQ(find<QLabel>("txtstring2", "results")->text(), "検索文字列を指定してください。");
    EXPECT_GT(find<QWidget>("errorrow", "results")->height(), 0);
}

TEST_F(SearchPagesTest, APageStartsWhenItsControlsWindowComesBack) {
    ASSERT_TRUE(pages());
    auto* text = find<QLineEdit>("txtstring", "search");
    // Three spaces now and two later: both searches are refused in the same way, but their titles
    // differ, which shows which search the results page last started with.
    text->setText(QStringLiteral("   "));
    find<QPushButton>("cmdsearch", "search")->click();
    drainEvents();
    ASSERT_EQ(shownPage(), "results");
    EXPECT_EQ(find<QLabel>("txtstring", "results")->text(), "「   」の検索結果 (0件)");

    // The results tree loses its window: the page shown again does not read the band.
    auto* site = pages()->control("results.sdstree");
    ASSERT_TRUE(site);
    auto ole = site->object().query<control::IOleObject>();
    ASSERT_TRUE(ole);
    // The client site, parent and rectangle are saved while the control still has its window,
    // because DoVerb needs them after Close to put it back in the same place.
    Ptr<control::IOleClientSite> client;
    ASSERT_EQ(ole->GetClientSite(client.put()), com::S_OK);
    QWidget* parent = site->widget()->parentWidget();
    const QRect rect = site->widget()->geometry();
    ASSERT_EQ(ole->Close(), com::S_OK);
    // A window handle of 0 confirms that the window is gone while the control itself still answers
    // property calls.
    EXPECT_EQ(com::getProperty(site->dispatch().get(), control::DISPID_HWND).toInt32(), 0);
    followLink(stack()->currentWidget(), "新しい検索を行う");
    text->setText(QStringLiteral("  "));
    find<QPushButton>("cmdsearch", "search")->click();
    drainEvents();
    ASSERT_EQ(shownPage(), "results");
    // The page is shown, but its title is still that of the three-space search: without the tree's
    // window the page has not started again.
    EXPECT_EQ(find<QLabel>("txtstring", "results")->text(), "「   」の検索結果 (0件)");

    // Its window again: the tree's ReadyCreate starts the page.
    ASSERT_EQ(ole->DoVerb(control::OLEIVERB_SHOW, client.get(), parent, rect), com::S_OK);
    // Still the old title straight after DoVerb: the start is queued, and only the drainEvents
    // that follows brings the title with two spaces.
    EXPECT_EQ(find<QLabel>("txtstring", "results")->text(), "「   」の検索結果 (0件)");
    drainEvents();
    EXPECT_EQ(find<QLabel>("txtstring", "results")->text(), "「  」の検索結果 (0件)");
}

TEST_F(SearchPagesTest, TheResultsTreesContextMenuSelectsTheSpotAndOpensTheBandsMenu) {
    const uint32_t spots = serveSpotObjects();
    engineScript(0).secondary = {{"Name", {"TK99GenreCode"}}};
    torvek_testing::testDirectoryScenario().root =
        torvek_testing::testFolder("", "", {torvek_testing::testSpot("東京駅", "s1", 35000000, 12600000),
                                            torvek_testing::testSpot("大阪駅", "s2", 34000000, 12400000)});
    auto* text = find<QLineEdit>("txtstring", "search");
    text->setText(QStringLiteral("駅"));
    QTest::keyClick(text, Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(shownPage(), "results");
    auto* tree = find<QTreeWidget>("sdstree", "results");
    ASSERT_TRUE(tree);
    tree->expandAll();
    drainEvents();
    QTreeWidgetItem* station = itemNamed(tree, "大阪駅");
    ASSERT_TRUE(station);
    tree->setCurrentItem(station);
    drainEvents();
    // The band forgets the selection; the tree keeps it, so only the menu can tell the band again.
    ASSERT_EQ(band_->pageObject()->put_SelectedItem(nullptr), com::S_OK);
    auto tk = sited_->as<torvek::ITKExplorerBand>();
    int32_t selected = -1;
    tk->get_SelectedSpotObjectCount(&selected);
    ASSERT_EQ(selected, 0);

    const QPoint at = tree->visualItemRect(station).center();
    // The menu has to open without running its own event loop; otherwise the release would not
    // return until the menu closed, and the checks below would never see it open.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    tk->get_SelectedSpotObjectCount(&selected);
    EXPECT_EQ(selected, 1);
    // The spot under the click, as the tree gives it.
    com::Variant array;
    ASSERT_EQ(tk->get_SelectedSpotObjectArray(array.put()), com::S_OK);
    ASSERT_EQ(array.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    // The element is read at the array's own lower bound, since a SAFEARRAY need not start at 0.
    auto elements = com::SafeArray::copyOf(array.parray);
    ASSERT_EQ(elements.size(), 1u);
    auto spot = elements.at(elements.lowerBound()).toUnknown().query<corebag::ICoreBag>();
    ASSERT_TRUE(spot);
    com::Variant label;
    spot->Read("Label", label.put(), nullptr);
    EXPECT_EQ(label.toString(), "大阪駅");
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->pos(), tree->viewport()->mapToGlobal(at));
    QAction* openMap = nullptr;
    // The menu entry is found by the command id in its data, not by its caption, so a reworded
    // menu does not break the test.
    for (QAction* a : popup->actions())
        if (a->data().toInt() == sidepanes::cmd::OpenMap) openMap = a;
    ASSERT_TRUE(openMap);
    EXPECT_TRUE(openMap->isEnabled());
    openMap->trigger();
    popup->close();
    drainEvents();
    ASSERT_EQ(app_->navigations.size(), 1u);
    EXPECT_EQ(app_->navigations[0].viewType, sidepanes::view::Map);
    // COM objects are compared by identity, as two interface pointers to one object may differ.
    // This shows that the spot navigated to is the very object the band reported as selected.
    EXPECT_EQ(app_->navigations[0].object, identityOf(spot));
    com::CoRevokeClassObject(spots);
}

}  // namespace
