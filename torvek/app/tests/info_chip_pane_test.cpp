// The info-chip pane: when it asks for a page and when it leaves its page alone, what it shows on
// the screen, its resources, the choice of its subject, and, inside the frame, its idle feed and
// the links clicked in it.
#include "torvek/app/infochip/info_chip_pane.h"

#include "appservices/spot_directory.h"
#include "frame_testing.h"
#include "info_chip_testing.h"
#include "platform/art/art.h"
#include "platform/com/input_object.h"
#include "platform/ui/url_opener.h"
#include "torvek/app/infochip/info_chip_resources.h"
#include "testing/picture_compare.h"
#include "torvek/app/infochip/spot_info_page.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using info_chip_testing::FakeSpot;
using info_chip_testing::makeSpot;
using info_chip_testing::spotArray;
using info_chip_testing::spotVariant;
using torvek::CInfoChipPane;

// Makes the window the active one and waits until it is (the test platform activates every window
// it shows, the pane's show without activation included).
bool activate(QWidget* window) {
    // activateWindow() only asks for activation; the change arrives as an event, so qWaitFor keeps
    // the event loop running until it is seen. When the wait times out the result is false, which
    // is why callers assert on it.
    window->show();
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// A generator that counts what it is asked and answers the page it is told to.
class CountingPage : public torvek::CSpotInfoPage {
public:
    // The base gets an empty ISpotCodeInfo pointer, so a test needs no spot directory to make the
    // pane's generator.
    CountingPage() : CSpotInfoPage(com::Ptr<spotdir::ISpotCodeInfo>()) {}
    // Counts the call and notes the scale before passing both arguments on, so the base still
    // takes in the spots as it would without the counting.
    void SetSpots(const com::VARIANT& spots, int32_t realScale) override {
        ++sets;
        scale = realScale;
        CSpotInfoPage::SetSpots(spots, realScale);
    }
    // Does not call the base: the page is whatever `html` holds, whatever spots were set. A test
    // changes `html` between two updates to play a page that has changed.
    std::string GetHtml(const char*) override {
        ++gets;
        return html;
    }
    int sets = 0;
    int gets = 0;
    int32_t scale = 0;
    std::string html = "<b>first</b>";
};

// Holds a pane that has been constructed but not yet given a window: each test calls Create
// itself, so one can also look at the pane before that. The pane takes over the generator, and
// `page` is a plain pointer into it, valid only until TearDown deletes the pane.
class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        torvek_testing::app();
        auto generator = std::make_unique<CountingPage>();
        // Taken before the move below, after which the unique_ptr here is empty.
        page = generator.get();
        pane = new CInfoChipPane(std::move(generator));
        owner.setGeometry(100, 100, 300, 200);
    }
    // Create makes the pane a child of `owner`. Deleting it here takes it off the owner's list of
    // children; left to the owner's destructor, a pane that was never created would leak.
    void TearDown() override { delete pane; }
    int pageChanges() const { return changes; }
    void watchPage() {
        // contentsChanged may come several times for one new page, so tests compare the count
        // before and after an update and do not expect an exact number. The connection belongs to
        // the document the browser has now and ends with it.
        QObject::connect(pane->Browser()->document(), &QTextDocument::contentsChanged, [this] { ++changes; });
    }

    QWidget owner;
    CountingPage* page = nullptr;
    CInfoChipPane* pane = nullptr;
    int changes = 0;
};

TEST_F(PaneTest, MadeHiddenAsAToolWindowOfItsOwner) {
    const com::Variant spot = spotVariant(makeSpot({{"Name", com::Variant("駅")}}));
    pane->Update(spot, 25000);
    EXPECT_EQ(page->sets + page->gets, 0);  // no window yet
    ASSERT_TRUE(pane->Create(&owner));
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(pane->windowTitle(), QString("インフォチップ"));
    EXPECT_EQ(pane->parentWidget(), &owner);
    EXPECT_TRUE(pane->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(pane->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_GT(pane->width(), 0);
    EXPECT_GT(pane->height(), pane->width());  // 166 x 220 dialog units
    EXPECT_EQ(pane->Browser()->property("controlId").toInt(), torvek::kInfoChipBrowserId);
    // The close box hides the pane and keeps it.
    pane->ShowWithoutActivation();
    EXPECT_TRUE(pane->isVisible());
    // close() returns true when the window accepts the close. With Qt::WA_DeleteOnClose set, the
    // checks after it and the delete in TearDown would touch a pane already gone.
    EXPECT_TRUE(pane->close());
    EXPECT_FALSE(pane->isVisible());
    // The browser's geometry is in the pane's coordinates, so being equal to rect() means that it
    // fills the pane with no margin.
    EXPECT_EQ(pane->Browser()->geometry(), pane->rect());
}

TEST_F(PaneTest, AsksForAPageOnlyForASubjectAndSetsOnlyANewOne) {
    ASSERT_TRUE(pane->Create(&owner));
    watchPage();
    // Both an empty and a null variant count as no subject: neither SetSpots nor GetHtml may be
    // called, which the sum of 0 covers in one check.
    pane->Update(com::Variant(), 25000);
    pane->Update(com::Variant::null(), 25000);
    EXPECT_EQ(page->sets + page->gets, 0);

    const com::Variant spot = spotVariant(makeSpot({{"Name", com::Variant("駅")}}));
    pane->Update(spot, 25000);
    EXPECT_EQ(page->sets, 1);
    EXPECT_EQ(page->gets, 1);
    EXPECT_EQ(page->scale, 25000);
    // LastHtml is the generator's text unchanged, while the browser's plain text shows that the
    // same page was parsed and set.
    EXPECT_EQ(pane->LastHtml(), "<b>first</b>");
    EXPECT_EQ(pane->Browser()->toPlainText().trimmed(), QString("first"));
    // The baseline for the next two updates: an equal page must leave the count here, a different
    // one must raise it.
    const int changed = pageChanges();
    EXPECT_GT(changed, 0);

    // The same page again is asked for but not set again.
    pane->Update(spot, 25000);
    EXPECT_EQ(page->gets, 2);
    EXPECT_EQ(pageChanges(), changed);

    page->html = "<b>second</b>";
    pane->Update(spot, 50000);
    EXPECT_GT(pageChanges(), changed);
    EXPECT_EQ(pane->Browser()->toPlainText().trimmed(), QString("second"));
}

// The pane's height follows its page: a short page a short pane, a longer one a taller pane that
// shows it whole; the width stays.
TEST_F(PaneTest, ItsHeightFollowsItsPage) {
    ASSERT_TRUE(pane->Create(&owner));
    // The size Create gave the pane, before any page. The short page must make it lower than this,
    // and the width must stay the same throughout.
    const QSize made = pane->size();
    owner.show();
    pane->ShowWithoutActivation();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    // Showing the pane can make it the active window here, and an active pane ignores Update.
    // Without handing activation to the owner the updates below would change nothing.
    ASSERT_TRUE(activate(&owner));
    const com::Variant spot = spotVariant(makeSpot({{"Name", com::Variant("駅")}}));
    pane->Update(spot, 25000);
    const int shortPane = pane->height();
    EXPECT_LT(shortPane, made.height());
    EXPECT_EQ(pane->width(), made.width());

    // Fourteen paragraphs against the one word of the first page, enough to make the pane more
    // than 100 pixels taller.
    std::string lines;
    for (int i = 0; i < 14; ++i) lines += "<p>行 " + std::to_string(i) + "</p>";
    page->html = lines;
    pane->Update(spot, 25000);
    EXPECT_GT(pane->height(), shortPane + 100);
    EXPECT_EQ(pane->width(), made.width());
    // Lets the browser handle its resize and lay the page out again, so that the scroll range read
    // next belongs to the new height. A maximum of 0 means there is nothing left to scroll to.
    QApplication::processEvents();
    EXPECT_EQ(pane->Browser()->verticalScrollBar()->maximum(), 0) << "the page shows whole";
}

TEST_F(PaneTest, WhileActiveItsContentStays) {
    ASSERT_TRUE(pane->Create(&owner));
    owner.show();
    ASSERT_TRUE(activate(pane));
    EXPECT_TRUE(pane->IsActive());
    // The generator is not even asked while the pane is active, so a user working in the page does
    // not have it replaced under the pointer.
    pane->Update(spotVariant(makeSpot({})), 25000);
    EXPECT_EQ(page->sets + page->gets, 0);
    EXPECT_TRUE(pane->LastHtml().empty());

    ASSERT_TRUE(activate(&owner));
    EXPECT_FALSE(pane->IsActive());
    // The skipped update is not made up for as a call of its own: after this one GetHtml has been
    // called once, not twice.
    pane->Update(spotVariant(makeSpot({})), 25000);
    EXPECT_EQ(page->gets, 1);
}

TEST_F(PaneTest, ARightClickShowsNoMenu) {
    ASSERT_TRUE(pane->Create(&owner));
    pane->ShowWithoutActivation();
    // A scroll area gets its mouse and context-menu events through its viewport, so the event is
    // sent there and not to the browser itself.
    QWidget* viewport = pane->Browser()->viewport();
    // Covers both the right button and the menu key. The event loop runs after each event so that
    // a menu opened by a queued call would be seen too.
    for (auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
        QContextMenuEvent event(reason, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    EXPECT_EQ(pane->BrowserSite()->Handler(), &pane->UIHandler());
    EXPECT_EQ(pane->UIHandler().GetDropTarget(), com::S_FALSE);
}

TEST(InfoChipResources, TheBackgroundPageItsPictureAndTheIcons) {
    torvek_testing::app();
    // A missing resource turns into an empty array, so the size check fails with a message and
    // nothing throws.
    const QByteArray html = torvek::InfoChipResource("./bg.html").value_or(QByteArray());
    EXPECT_EQ(html.size(), 79);
    EXPECT_TRUE(html.contains("<body background=\"./bg.gif\" topmargin=2 leftmargin=2>\r\n"));
    EXPECT_EQ(torvek::InfoChipResource("BG.HTML"), html);

    const QImage background = QImage::fromData(torvek::InfoChipResource("bg.gif").value_or(QByteArray()), "GIF");
    // Two grey rows over a white one make a pattern that repeats every 3 pixels; the look test
    // below finds the same rows on the screen.
    ASSERT_EQ(background.size(), QSize(3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(background.pixelColor(x, y).rgb(), y < 2 ? qRgb(0xEE, 0xEE, 0xEE) : qRgb(0xFF, 0xFF, 0xFF))
                << x << "," << y;

    // The names as the page writes them (letter case and a leading "./" or "/" do not matter).
    for (const char* name : {"F3F0.ICO", "f3f7.ico", "/F3FC.ICO", "./F3F9.ICO"}) {
        const QImage icon = QImage::fromData(torvek::InfoChipResource(name).value_or(QByteArray()), "ICO");
        ASSERT_FALSE(icon.isNull()) << name;
        EXPECT_EQ(icon.size(), QSize(16, 16));
    }
    // Each of the thirteen facilities its own plate, each the picture of its facility.
    std::vector<QImage> icons;
    // The name ends in the number as one upper-case hex digit: 0 gives F3F0, 10 gives F3FA and 12,
    // the last, gives F3FC.
    for (int bit = 0; bit < 13; ++bit) {
        const QString name = QStringLiteral("F3F%1").arg(bit, 1, 16).toUpper();
        // Both pictures are brought to one pixel format, so that icons can be compared with each
        // other.
        const QImage icon = QImage::fromData(torvek::InfoChipResource(name + ".ICO").value_or(QByteArray()), "ICO")
                                .convertToFormat(QImage::Format_ARGB32);
        const QImage picture = art::picture("torvek/facility-" + name.toStdString(), 16, 16).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), picture.size()) << name.toStdString();
        // Counts the pixels whose alpha differs by more than 2 of 255. Colour is not compared
        // here, only the shape of the picture.
        int off = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) off += std::abs(qAlpha(icon.pixel(x, y)) - qAlpha(picture.pixel(x, y))) > 2;
        EXPECT_EQ(off, 0) << name.toStdString();
        // Compared with every icon kept so far, which over the whole loop covers each pair once.
        for (const QImage& other : icons) EXPECT_NE(icon, other) << name.toStdString();
        icons.push_back(icon);
    }
    // F3FD would be number 13, one past the last facility. The second name shows that a path is
    // not cut down to the bg.html inside it.
    EXPECT_FALSE(torvek::InfoChipResource("F3FD.ICO"));
    EXPECT_FALSE(torvek::InfoChipResource("../bg.html.bak"));
}

// The pane on the screen: the title block, the faint lines of the background, no border and no
// scroll bars, even for a page longer than the pane.
TEST(InfoChipPaneLook, TheRealPageOverTheTiledBackground) {
    torvek_testing::app();
    QWidget owner;
    auto* pane = new CInfoChipPane;
    // Declared after `owner`, so it is destroyed first and deletes the pane while the owner still
    // lives. The other way round the owner would delete its child and this pointer would delete it
    // again.
    std::unique_ptr<CInfoChipPane> keep(pane);
    ASSERT_TRUE(pane->Create(&owner));
    pane->resize(260, 330);
    pane->ShowWithoutActivation();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    // Takes activation away from the pane, which would otherwise ignore the Update below.
    ASSERT_TRUE(activate(&owner));
    // The place is in 1/256 seconds of arc: 128812288 / 256 = 503173 seconds, or 139° 46' 13". The
    // HighwayCode -524288 is 0xFFF80000 in 32 bits, its top thirteen bits set, as many as the
    // plates counted at the end.
    pane->Update(spotVariant(makeSpot({{"Name", com::Variant("東京駅")},
                                       {"Longitude", com::Variant(int32_t{128812288})},
                                       {"Latitude", com::Variant(int32_t{32883712})},
                                       {"HighwayCode", com::Variant("-524288")}})),
                 25000);
    ASSERT_FALSE(pane->LastHtml().empty());
    QTextBrowser* browser = pane->Browser();
    EXPECT_EQ(browser->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(browser->verticalScrollBar()->isVisible());
    EXPECT_FALSE(browser->horizontalScrollBar()->isVisible());
    QApplication::processEvents();
    const QImage shot = browser->grab().toImage();

    // The title block's dark grey across the top of the page.
    int grey = 0;
    // Row 12 runs through the title block. Its text covers part of the row, so only more than half
    // of the pixels must have the block's grey.
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, 12).rgb() == qRgb(0x66, 0x66, 0x66)) ++grey;
    EXPECT_GT(grey, shot.width() / 2);
    // Below the content the background shows: two rows of #EEEEEE over one of #FFFFFF.
    const int x = shot.width() / 2;
    // Where the pattern starts at this height is not fixed, so the search goes upwards to a white
    // row, which a repeat of 3 brings within two steps. Starting 12 rows from the bottom keeps y +
    // 3 inside the picture.
    int y = shot.height() - 12;
    while (y > shot.height() - 20 && shot.pixelColor(x, y).rgb() != qRgb(0xFF, 0xFF, 0xFF)) --y;
    ASSERT_EQ(shot.pixelColor(x, y).rgb(), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(shot.pixelColor(x, y + 1).rgb(), qRgb(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(shot.pixelColor(x, y + 2).rgb(), qRgb(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(shot.pixelColor(x, y + 3).rgb(), qRgb(0xFF, 0xFF, 0xFF));
    // The thirteen facility plates in the icon rows.
    const QRgb plate = art::picture("torvek/facility-F3F0", 16, 16).pixel(1, 8);
    int plates = 0;
    for (int yy = 0; yy < shot.height(); ++yy)
        for (int xx = 0; xx < shot.width(); ++xx)
            if (shot.pixel(xx, yy) == plate) ++plates;
    // At least 780 matching pixels, an average of 60 out of the 256 of each 16 x 16 icon; the
    // drawing on the plate takes up others.
    EXPECT_GT(plates, 13 * 60);
    // The pane as a user sees it, the spot's name, place and facilities.
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(shot, "torvek/app/tests/pictures", "info_chip_pane"));
}

// ---- the subject

class FakeBand : public com::Object<FakeBand, com::IInputObject, torvek::ITKExplorerBand> {
public:
    com::HRESULT UIActivateIO(bool, QKeyEvent*) override { return com::S_OK; }
    // S_FALSE is a success code as well, so a caller has to compare with S_OK to learn whether the
    // band has the focus.
    com::HRESULT HasFocusIO() override { return focused ? com::S_OK : com::S_FALSE; }
    com::HRESULT TranslateAcceleratorIO(QKeyEvent*) override { return com::S_FALSE; }
    com::HRESULT Refresh() override { return com::S_OK; }
    com::HRESULT get_SpotObjectCount(int32_t* out) override { return *out = 0, com::S_OK; }
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override { return com::VariantInit(out), com::S_OK; }
    // Says 1 whatever `selection` holds, so a test has to fill `selection` before the band is
    // asked.
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override { return *out = 1, com::S_OK; }
    // VariantCopy clears its target before it writes, so the caller's raw VARIANT has to be
    // initialised first. The caller owns the copy.
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override {
        com::VariantInit(out);
        return com::VariantCopy(out, &selection);
    }
    com::HRESULT OnOpenDatabase(com::BSTR) override { return com::S_OK; }
    com::HRESULT OnCloseDatabase() override { return com::S_OK; }
    bool focused = false;
    com::Variant selection;
};

// A map view's object: its selection as told, its place as a bag with a scale, the links it is
// asked to show.
class PlaceViewObject : public frame_testing::ViewObject {
public:
    // Hands out the place as a property bag with a reference of its own, as COM asks of an out
    // pointer; the caller releases it.
    com::HRESULT get_ViewInfo(com::IUnknown** out) override {
        ++infoReads;
        *out = static_cast<com::IPropertyBag*>(place.get());
        (*out)->AddRef();
        return com::S_OK;
    }
    // Tells only whether something is selected: an array of two spots also counts as 1, so the
    // number of spots has to come from the array.
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override {
        ++selectionReads;
        *out = selection.type() == com::VT_EMPTY ? 0 : 1;
        return com::S_OK;
    }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override {
        com::VariantInit(out);
        return com::VariantCopy(out, &selection);
    }
    // What the view shows when nothing is selected. The scale is read from here, and a test erases
    // it to make the feed fail.
    com::Ptr<FakeSpot> place = makeSpot({{"Name", com::Variant("表示中の地図")},
                                         {"Longitude", com::Variant(int32_t{128812288})},
                                         {"Latitude", com::Variant(int32_t{32883712})},
                                         {"Scale", com::Variant(int32_t{25000})}});
    com::Variant selection;
    // Both counters let a frame test show that a hidden pane's feed leaves the view alone.
    int infoReads = 0;
    int selectionReads = 0;
};

TEST(InfoChipSubject, TheFocusedBandsSelectionThenTheViewsThenItsPlace) {
    const com::Ptr<FakeBand> band = com::make<FakeBand>();
    band->selection = spotArray({makeSpot({{"Name", com::Variant("帯")}})});
    const com::Ptr<PlaceViewObject> view = com::make<PlaceViewObject>();
    // Two spots, where the band has one, so the two selections cannot be taken for each other.
    const com::Variant viewSelection = spotArray({makeSpot({}), makeSpot({})});

    struct SubjectCase {
        const char* what;
        bool bandShown;
        bool bandFocused;
        bool viewSelects;
        bool withView;
        const char* expected;  // "band", "view", "place", "empty"
    };
    // The order of choice: a shown band with the focus, then the view's selection, then the view's
    // place, then nothing. In the third case the band still has its selection but not the focus,
    // so the view's wins.
    const SubjectCase cases[] = {
        {"focused band over a view selection", true, true, true, true, "band"},
        {"focused band without a view", true, true, false, false, "band"},
        {"band without the focus", true, false, true, true, "view"},
        {"no band", false, false, true, true, "view"},
        {"nothing selected", true, false, false, true, "place"},
        {"nothing at all", false, false, false, false, "empty"},
    };
    for (const SubjectCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The band and the view are shared by all cases, so both are set anew each time and
        // nothing is left over from the case before.
        band->focused = c.bandFocused;
        view->selection = c.viewSelects ? viewSelection : com::Variant();
        const com::Variant subject = torvek::ChooseInfoChipSubject(
            c.bandShown ? static_cast<com::IInputObject*>(band.get()) : nullptr, c.withView ? view.get() : nullptr);
        // Selections are compared by value. The place comes back as an IUnknown, and two interface
        // pointers to one COM object may differ, so it is compared by object identity.
        const std::string expected = c.expected;
        if (expected == "band")
            EXPECT_TRUE(subject == band->selection);
        else if (expected == "view")
            EXPECT_TRUE(subject == viewSelection);
        else if (expected == "place")
            EXPECT_TRUE(subject.type() == com::VT_UNKNOWN &&
                        com::sameObject(subject.punkVal, static_cast<com::IDispatch*>(view->place.get())));
        else
            EXPECT_TRUE(subject.isEmpty());
    }
}

// ---- inside the frame

class PlaceView : public docview::View, public torvek::CViewAutomation {
public:
    PlaceView() : object_(com::make<PlaceViewObject>()) {}
    com::IUnknown* GetAutomationObject() override { return object_->identity(); }
    PlaceViewObject& object() { return *object_; }

private:
    // Keeps the object alive as long as the view, so the fixture's `map` pointer holds until the
    // view goes.
    com::Ptr<PlaceViewObject> object_;
};

class FrameInfoChipTest : public frame_testing::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Must come before Create: the views are looked up after it, and the cast to PlaceView
        // below is unchecked, so it is right only if the frame made its map view from this
        // registration.
        torvek::RegisterViewClass(torvek::kViewKindMap,
                                  {[] { return std::make_unique<frame_testing::ColourDocument>(); },
                                   [] { return new PlaceView; }});
        fakes.emplace();
        ASSERT_TRUE(frame->Create());
        pane = frame->InfoChipPane();
        ASSERT_NE(pane, nullptr);
        map = &static_cast<PlaceView*>(frame->ViewSet().GetView(torvek::kViewKindMap))->object();
    }
    void TearDown() override {
        // The frame is taken down first, so the fakes are still there while it closes.
        FrameTest::TearDown();
        fakes.reset();
    }
    std::optional<frame_testing::ServedFakes> fakes;
    CInfoChipPane* pane = nullptr;
    PlaceViewObject* map = nullptr;
};

TEST_F(FrameInfoChipTest, TheFeedRunsOnlyWhileThePaneIsVisible) {
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(frame->IsInfoChipVisible());
    // Called directly, so the check does not depend on when the application next becomes idle.
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(map->infoReads + map->selectionReads, 0);
    EXPECT_TRUE(pane->LastHtml().empty());

    frame->ShowInfoChip(true);
    EXPECT_TRUE(frame->IsInfoChipVisible());
    // The pane must not take activation when shown, since it leaves its page alone while it is
    // active.
    EXPECT_TRUE(pane->testAttribute(Qt::WA_ShowWithoutActivating));
    frame->OnIdleUpdateCmdUI();
    // Nothing selected: the view's place, measured at its scale.
    EXPECT_NE(pane->LastHtml().find(">表示中の地図<"), std::string::npos) << pane->LastHtml();
    EXPECT_NE(pane->Browser()->toPlainText().indexOf(QString("表示中の地図")), -1);

    map->selection = spotArray({makeSpot({{"Name", com::Variant("選んだ場所")}})});
    frame->OnIdleUpdateCmdUI();
    EXPECT_NE(pane->LastHtml().find(">選んだ場所<"), std::string::npos);
    // Two spots without names: the title gives their number, not a name.
    map->selection = spotArray({makeSpot({}), makeSpot({})});
    frame->OnIdleUpdateCmdUI();
    EXPECT_NE(pane->LastHtml().find(">2 個のスポット<"), std::string::npos);

    // A view without a scale fails the feed quietly; the page stays.
    const std::string shown = pane->LastHtml();
    map->place->values.erase("Scale");
    // With the selection emptied the subject falls back to the place, whose scale has just been
    // erased. The page that must stay is the one for two spots.
    map->selection = com::Variant();
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(pane->LastHtml(), shown);

    frame->ShowInfoChip(false);
    EXPECT_FALSE(pane->isVisible());
    // Nothing is selected now, so a feed still running would go to the view's place and raise this
    // count.
    const int reads = map->infoReads;
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(map->infoReads, reads);
}

// Clicks the first link on the pane's page whose address starts with the prefix; false without one.
bool clickLink(QTextBrowser* browser, const QString& prefix) {
    // anchorAt takes viewport coordinates, so only links on the visible part are found, row by row
    // from the top. The step of 2 pixels saves time and still meets every line of text.
    for (int y = 0; y < browser->viewport()->height(); y += 2)
        for (int x = 0; x < browser->viewport()->width(); x += 2)
            if (browser->anchorAt(QPoint(x, y)).startsWith(prefix)) {
                QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, QPoint(x, y));
                QApplication::processEvents();
                return true;
            }
    return false;
}

TEST_F(FrameInfoChipTest, ClickedLinksReachTheFramesNavigation) {
    std::vector<std::string> opened;
    // Takes the place of the desktop's opener for the whole process, so a mail link is noted in
    // `opened` and starts no mail program.
    ui::setUrlOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    frame->ShowInfoChip(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    // The pane has to be inactive, or the idle pass waited for next would never give it a page.
    ASSERT_TRUE(activate(frame.get()));
    // The visible pane's idle pass feeds it without being called.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pane->LastHtml().empty(); }));
    QTextBrowser* browser = pane->Browser();

    // Drops any navigation from the frame's start, so the count of 1 below belongs to the click
    // alone.
    map->navigations.clear();
    ASSERT_TRUE(clickLink(browser, "tk:")) << pane->LastHtml();
    ASSERT_EQ(map->navigations.size(), 1u);
    // The place's numbers turned back into degrees: 32883712 / 256 = 128452 seconds, which is 35°
    // 40' 52.0", and the longitude likewise gives 139° 46' 13.0".
    EXPECT_EQ(map->navigations[0], "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.52.0");
    // Nothing opened inside the pane.
    EXPECT_NE(browser->toPlainText().indexOf(QString("表示中の地図")), -1);

    map->selection = spotArray({makeSpot({{"Name", com::Variant("店")},
                                          {"URL", com::Variant("https://example.jp/shop")},
                                          {"Mail", com::Variant("shop@example.jp")}})});
    // Feeds the new selection at once, so the links clicked next are those of the shop.
    frame->OnIdleUpdateCmdUI();
    ASSERT_NE(pane->LastHtml().find(">店<"), std::string::npos);
    frame_testing::ViewObject& web = static_cast<frame_testing::ColourView*>(
                                         frame->ViewSet().GetView(torvek::kViewKindWeb))->object();
    web.navigations.clear();
    ASSERT_TRUE(clickLink(browser, "https:"));
    // A web address goes to the frame's web view. It is missing from `opened` below, which shows
    // that only the mail link went to the opener.
    EXPECT_EQ(web.navigations, (std::vector<std::string>{"https://example.jp/shop"}));
    ASSERT_TRUE(clickLink(browser, "mailto:"));
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:shop@example.jp"}));
    EXPECT_NE(browser->toPlainText().indexOf(QString("店")), -1);
    // The opener holds a reference to the local `opened`, so it is removed before that goes out of
    // scope.
    ui::setUrlOpener({});
}

}  // namespace
