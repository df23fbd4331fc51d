// The desktop bar's building blocks offscreen: the settings section, the history and its profile
// form, the flat frame painted into an image, the Enter notification, the check list, the stored
// window placement, and the wrappers over the spot list control and the spot object of the
// registered modules.
#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/control_wrappers.h"
#include "desktop/glance/filter_list_box.h"
#include "desktop/glance/settings_section.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/profile/app_profile.h"
#include "programkit/window_placement.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <string>
#include <vector>

namespace {

using glance::FlatComboBox;

// The profile functions take no product argument, so a test that saves or loads values calls this
// first to set the registry key they work under.
void useGlanceProfile() { profile::SetProductRegistryKey("Quarrow Corporation", "Glance", "Torvek", "5.0"); }

// Lists the box from the top down, so one comparison with a vector checks the count, the texts and
// their order together.
std::vector<std::string> texts(const QComboBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.count(); ++i) out.push_back(box.itemText(i).toStdString());
    return out;
}

TEST(SettingsSection, IsNamedDefaultSettingsUntilNamedAndStoresNothingItself) {
    glance::SettingsSection section;
    EXPECT_EQ(section.Name(), "DefaultSettings");
    section.SetName("QuickLaunch");
    EXPECT_EQ(section.Name(), "QuickLaunch");
    useGlanceProfile();
    section.Save();
    // The -1 is the default passed in, so getting it back means that Save left no History.Count in
    // the section.
    EXPECT_EQ(profile::GetProfileInt("QuickLaunch", "History.Count", -1), -1);
}

TEST(HistoryComboBox, MovesAKnownTextOfAnyCaseToTheTopAndKeepsAtMost21) {
    glance::HistoryComboBox box;
    for (const char* t : {"a", "b", "Tokyo"}) box.AddHistory(QString::fromUtf8(t));
    // Each new text goes to position 0, so the box reads in the reverse of the order of adding.
    EXPECT_EQ(texts(box), (std::vector<std::string>{"Tokyo", "b", "a"}));
    // An empty text is ignored: it neither adds a row nor moves one.
    box.AddHistory("");
    EXPECT_EQ(box.count(), 3);
    // The text of other case replaces the old one and goes on top, selected.
    box.AddHistory("TOKYO");
    EXPECT_EQ(texts(box), (std::vector<std::string>{"TOKYO", "b", "a"}));
    // This matches "a" at the bottom, position 2. That row goes away, "A" takes position 0 and the
    // other two move down by one, so the count stays at 3.
    box.AddHistory("A");
    EXPECT_EQ(texts(box), (std::vector<std::string>{"A", "TOKYO", "b"}));
    EXPECT_EQ(box.currentIndex(), 0);

    glance::HistoryComboBox full;
    // After t0 to t20 the newest text, t20, is at position 0 and t0 has been pushed down to
    // position 20.
    for (int i = 0; i < 21; ++i) full.AddHistory(QString("t%1").arg(i));
    ASSERT_EQ(full.count(), 21);  // more than the limit of 20 before anything drops
    EXPECT_EQ(full.itemText(20), "t0");
    full.AddHistory("new");
    EXPECT_EQ(full.count(), 21);
    EXPECT_EQ(full.itemText(0), "new");
    // MatchFixedString compares whole strings without regard to case, the same way the history
    // recognises a known text.
    EXPECT_EQ(full.findText("t0", Qt::MatchFixedString), -1);  // position 20, the oldest, dropped
    EXPECT_EQ(full.itemText(20), "t1");
}

TEST(SearchTextComboBox, SavesOldestFirstAndLoadsOnlyTheCountedTexts) {
    useGlanceProfile();
    {
        // The box lives only in this block, so the values checked after it can come only from the
        // profile.
        glance::SearchTextComboBox box;
        box.SetName("QuickSearch");
        for (const char* t : {"one", "two", "three", "four", "five"}) box.AddHistory(t);
        box.Save();
    }
    EXPECT_EQ(profile::GetProfileInt("QuickSearch", "History.Count", 0), 5);
    // The stored index runs against the position in the box: "five" is at position 0 on screen but
    // is saved as Text-4, while "one" at the bottom is saved as Text-0.
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "History.Text-0"), "one");
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "History.Text-4"), "five");
    {
        glance::SearchTextComboBox box;
        box.SetName("QuickSearch");
        // A shorter history saved under the same name overwrites Text-0 to Text-2 and sets the
        // count to 3.
        for (const char* t : {"x", "y", "z"}) box.AddHistory(t);
        box.Save();
    }
    EXPECT_EQ(profile::GetProfileInt("QuickSearch", "History.Count", 0), 3);
    // The older, longer history's values stay behind the count.
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "History.Text-3"), "four");
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "History.Text-4"), "five");
    glance::SearchTextComboBox loaded;
    loaded.SetName("QuickSearch");
    loaded.Load();
    // Text-0 to Text-2 hold x, y and z, and the newest is on top again after loading. The leftover
    // "four" and "five" stay out because the count ends the reading at index 2.
    EXPECT_EQ(texts(loaded), (std::vector<std::string>{"z", "y", "x"}));
    // Empty values are skipped; a missing section loads nothing.
    profile::WriteProfileString("Other", "History.Text-1", "");
    profile::WriteProfileString("Other", "History.Text-0", "only");
    // The count covers indexes 0 to 2: "only", an empty value, and Text-2, which this test never
    // writes. Just the first of them gives a row.
    profile::WriteProfileInt("Other", "History.Count", 3);
    glance::SearchTextComboBox other;
    other.SetName("Other");
    other.Load();
    EXPECT_EQ(texts(other), (std::vector<std::string>{"only"}));
    glance::SearchTextComboBox none;
    none.SetName("Missing");
    none.Load();
    EXPECT_EQ(none.count(), 0);
}

// Counts the notifications posted to it.
class Receiver : public QObject {
public:
    // Holds copies, because Qt deletes a posted event once it has been delivered; a stored pointer
    // would dangle by the time the test looks at it.
    std::vector<glance::PostedNotification> seen;
    bool event(QEvent* e) override {
        // The type is compared before the cast, since static_cast does no check of its own and
        // this object also receives ordinary Qt events.
        if (e->type() == glance::PostedNotification::EventType()) {
            seen.push_back(*static_cast<glance::PostedNotification*>(e));
            return true;
        }
        return QObject::event(e);
    }
};

// Goes through three settings of the box in turn: no notification set, one set, and one with
// message 0. In the first two, returnPressed is counted as well, to show that posting does not
// swallow the key.
TEST(SearchTextComboBox, EnterPostsTheStoredNotificationOnceAndStillReachesTheBox) {
    glance::SearchTextComboBox box;
    box.show();
    Receiver receiver;
    int returns = 0;
    QObject::connect(box.lineEdit(), &QLineEdit::returnPressed, [&] { ++returns; });
    ASSERT_EQ(box.lineEdit(), box.GetEditSubclass());

    // Nothing set: nothing posted, the key goes on.
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.seen.empty());
    // Only an increase is required, not an exact number, so the check says that the key reached
    // the field and nothing about how often the signal fires.
    EXPECT_GT(returns, 0);
    const int afterFirst = returns;

    box.SetEnterNotify(&receiver, 0x0111, 11010, 0);
    // Ordinary typing must not post; only the Enter key does.
    QTest::keyClicks(box.lineEdit(), "abc");
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.seen.empty());
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(receiver.seen.empty());  // posted, not sent: it arrives on the next turn
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.seen.size(), 1u);
    EXPECT_EQ(receiver.seen[0].message, 0x0111u);
    EXPECT_EQ(receiver.seen[0].wParam, 11010);
    EXPECT_EQ(receiver.seen[0].lParam, 0);
    EXPECT_GT(returns, afterFirst);
    EXPECT_EQ(box.lineEdit()->text(), "abc");

    // A message of 0 posts nothing.
    box.SetEnterNotify(&receiver, 0, 1, 2);
    QTest::keyClick(box.lineEdit(), Qt::Key_Enter);
    // Posted events are delivered here. Without this call the check below would pass even if a
    // notification were still waiting in the queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.seen.size(), 1u);
}

// Colours no style paints with by itself, so each ring is told apart from the box's own drawing.
QPalette ringPalette() {
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Button, QColor(0x40, 0x90, 0x10));
    p.setColor(QPalette::Dark, QColor(0x10, 0x20, 0xC0));
    p.setColor(QPalette::Light, QColor(0xF0, 0x30, 0xA0));
    return p;
}

// The image has the size of the box, so a pixel position in it is also a position in the widget.
// The black fill gives unpainted pixels a known colour that differs from the three ring colours.
QImage painted(FlatComboBox& box) {
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    box.render(&image);
    return image;
}

// Takes one box from Flat to Hot to Pressed and back to Flat by sending it events, and samples
// single pixels of the frame in the first three states.
TEST(FlatComboBox, PaintsItsRingsInThePalettesColoursForEachState) {
    const QPalette palette = ringPalette();
    // QColor::rgb() returns an opaque value, as pixel() does for Format_RGB32, so the two can be
    // compared directly.
    const QRgb face = palette.color(QPalette::Button).rgb();
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();

    FlatComboBox box;
    box.setPalette(palette);
    // Only an editable combo box has a line edit, and the button width below is measured from it.
    box.setEditable(true);
    box.resize(160, 24);
    box.show();
    // Lets the show and layout events run, so the sizes read next are the final ones.
    QCoreApplication::processEvents();
    const int w = box.width(), h = box.height();
    const int bw = box.ButtonWidth();
    ASSERT_GT(bw, 0);
    // With the button in the right half, the sample points at x 5 are sure to lie outside it.
    ASSERT_LT(bw, w / 2);
    // The width the edit field leaves free, less the height it leaves free, which accounts for the
    // frame. For example, an edit of 138 by 20 in a box of 160 by 24 gives (160 - 138) - (24 - 20)
    // = 18.
    EXPECT_EQ(bw, (w - box.lineEdit()->width()) - (h - box.lineEdit()->height()));

    struct Expect {
        QPoint at;
        QRgb colour;
    };
    // The offscreen pointer may rest over the box as it shows.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&box, &away);
    ASSERT_EQ(box.State(), FlatComboBox::FrameState::Flat);
    // Flat and enabled: a face outer and second ring, the button ring in highlight.
    QImage flat = painted(box);
    // The offset of 5 keeps the points away from the corners, where two sides meet. With w 160 and
    // bw 18, the three highlight points are at x 141, 140 and 156.
    for (const Expect& e : {Expect{{5, 0}, face}, Expect{{0, 5}, face}, Expect{{w - 1, 5}, face},
                            Expect{{5, h - 1}, face}, Expect{{5, 1}, face}, Expect{{1, 5}, face},
                            Expect{{w - 1 - bw, h / 2}, light}, Expect{{w - 2 - bw, h / 2}, light},
                            Expect{{w - 4, h / 2}, light}})
        EXPECT_EQ(flat.pixel(e.at), e.colour) << e.at.x() << "," << e.at.y();

    // Hot: the outer ring sunk-in colours on top and left, raised on the right and bottom; the
    // button raised.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event is sent by hand, so the hover state does not depend on where the real pointer is.
    QApplication::sendEvent(&box, &enter);
    EXPECT_EQ(box.State(), FlatComboBox::FrameState::Hot);
    QImage hot = painted(box);
    EXPECT_EQ(hot.pixel(5, 0), shadow);
    EXPECT_EQ(hot.pixel(0, 5), shadow);
    EXPECT_EQ(hot.pixel(w - 1, 5), light);
    EXPECT_EQ(hot.pixel(5, h - 1), light);
    EXPECT_EQ(hot.pixel(w - 1 - bw, h / 2), light);  // the button's left edge
    EXPECT_EQ(hot.pixel(w - 4, h / 2), shadow);      // its right edge

    // Pressed: the button sunk in, moved one pixel right and down.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(w - 5, h / 2));
    EXPECT_EQ(box.State(), FlatComboBox::FrameState::Pressed);
    QImage pressed = painted(box);
    EXPECT_EQ(pressed.pixel(5, 0), shadow);
    // Compared with the hot state the edges are one pixel further right and their colours are
    // swapped. With w 160 and bw 18, the left edge goes from x 141 to 142 and the right edge from
    // 156 to 157.
    EXPECT_EQ(pressed.pixel(w - bw, h / 2), shadow);
    EXPECT_EQ(pressed.pixel(w - 3, h / 2), light);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(w - 5, h / 2));
    // Pressed() must be false as soon as the button is released; the frame state is checked only
    // after the pointer has left as well.
    EXPECT_FALSE(box.Pressed());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box, &leave);
    EXPECT_EQ(box.State(), FlatComboBox::FrameState::Flat);
}

TEST(FlatComboBox, ADisabledBoxShowsAHighlightInnerRingAndNoButtonRing) {
    const QPalette palette = ringPalette();
    const QRgb face = palette.color(QPalette::Button).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();
    FlatComboBox box;
    box.setPalette(palette);
    box.setEditable(true);
    box.resize(160, 24);
    box.setEnabled(false);
    box.show();
    QCoreApplication::processEvents();
    const int w = box.width(), h = box.height(), bw = box.ButtonWidth();
    const QImage image = painted(box);
    // Rows 1 and h - 2 are one pixel inside the border. The loop leaves out two pixels at each
    // end, so the corners are not tested; with w 160 it covers x 2 to 157.
    for (int x = 2; x < w - 2; ++x) {
        EXPECT_EQ(image.pixel(x, 1), light) << x;
        EXPECT_EQ(image.pixel(x, h - 2), light) << x;
    }
    for (int y = 2; y < h - 2; ++y) {
        EXPECT_EQ(image.pixel(1, y), light) << y;
        EXPECT_EQ(image.pixel(w - 2, y), light) << y;
    }
    // Where an enabled box has its button's highlight, the face rings show.
    for (int y = 3; y < h - 3; ++y) {
        EXPECT_EQ(image.pixel(w - 1 - bw, y), face) << y;
        EXPECT_EQ(image.pixel(w - 2 - bw, y), face) << y;
        EXPECT_EQ(image.pixel(w - 4, y), face) << y;
    }
}

TEST(FlatComboBox, EachBoxKeepsItsOwnHoverAndButtonWidth) {
    FlatComboBox a, b;
    b.setEditable(true);
    b.resize(200, 30);
    b.show();
    QCoreApplication::processEvents();
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&b, &away);  // the offscreen pointer may rest over it as it shows
    EXPECT_EQ(a.ButtonWidth(), 16);  // no edit field: the default, kept
    // Measuring b must not change the width that a reports, so a is asked again afterwards.
    const int measured = b.ButtonWidth();
    EXPECT_EQ(a.ButtonWidth(), 16);
    EXPECT_EQ(measured, (b.width() - b.lineEdit()->width()) - (b.height() - b.lineEdit()->height()));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Only a gets the event. If the hover flag were shared between boxes, b would turn Hot too.
    QApplication::sendEvent(&a, &enter);
    EXPECT_EQ(a.State(), FlatComboBox::FrameState::Hot);
    EXPECT_EQ(b.State(), FlatComboBox::FrameState::Flat);
}

TEST(FilterListBox, ItemsAreCheckable) {
    glance::FilterListBox list;
    // AddCheckItem returns the position of the new item, and without a second argument the item
    // starts unchecked.
    EXPECT_EQ(list.AddCheckItem("東京都", true), 0);
    EXPECT_EQ(list.AddCheckItem("大阪府"), 1);
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_FALSE(list.GetCheck(1));
    list.SetCheck(1, true);
    list.SetCheck(0, false);
    EXPECT_FALSE(list.GetCheck(0));
    EXPECT_TRUE(list.GetCheck(1));
    // A position past the end, here 5 in a list of two, reads as unchecked instead of failing.
    EXPECT_FALSE(list.GetCheck(5));
}

TEST(StoredPlacement, RoundTripsItsTextKeepsTheRecordWhenMissingAndClampsWhenApplied) {
    useGlanceProfile();
    torvek::WindowPlacementRecord record;
    record.showCmd = torvek::SW_SHOWMAXIMIZED;
    record.flags = 2;
    record.ptMinPosition = {-1, -1};
    // The left edge is negative and the right edge is far too large on purpose: saving has to keep
    // both as they are, and only the clamping further down changes them.
    record.rcNormalPosition = {-40, 10, 99999, 600};
    ASSERT_TRUE(record.SaveWindowPlacement("QuickSearch", "SearchResult.WindowPlacement"));
    // The eight numbers are showCmd, flags, the two of ptMinPosition and the four of
    // rcNormalPosition, in that order.
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "SearchResult.WindowPlacement"), "3,2,-1,-1,-40,10,99999,600");
    torvek::WindowPlacementRecord read;
    read.LoadWindowPlacement("QuickSearch", "SearchResult.WindowPlacement");
    EXPECT_EQ(read.ToText(), record.ToText());

    // No value: the record stays as it was; an empty entry is "WindowPlacement".
    torvek::WindowPlacementRecord kept;
    kept.rcNormalPosition = {1, 2, 3, 4};
    kept.LoadWindowPlacement("QuickSearch", "InfoTip.WindowPlacement");
    // The four leading zeros are the defaults of a new record, which shows that the failed load
    // did not touch the other fields either.
    EXPECT_EQ(kept.ToText(), "0,0,0,0,1,2,3,4");
    ASSERT_TRUE(kept.SaveWindowPlacement("QuickSearch", ""));
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "WindowPlacement"), "0,0,0,0,1,2,3,4");

    const torvek::PlacementRect clamped = record.ClampedNormalPosition(1280, 960);
    // Left -40 becomes 0 and right 99999 becomes the width, 1280. Top 10 and bottom 600 already
    // lie within 0 to 960 and stay.
    EXPECT_EQ(clamped, (torvek::PlacementRect{0, 10, 1280, 600}));
    QMainWindow window;
    record.Apply(&window);
    EXPECT_TRUE(window.isMaximized());
}

// ---- the wrappers against the registered modules

TEST(ControlWrappers, TheListShowsAContainerAndHandsOutItsSelectedSpots) {
    auto& scenario = torvek_testing::testDirectoryScenario();
    // The scenario is held by reference, so it is reset before this test fills in its own spots.
    scenario.reset();
    const com::CLSID clsid = com::guid("{5A1D9C3E-7B42-4F80-9E21-6C3D8B7A9F10}");
    ASSERT_EQ(torvek_testing::registerTestDirectory("GlanceTest.ResultDirectory.1", clsid), com::S_OK);
    torvek_testing::TestSpotNode tokyo = torvek_testing::testSpot("東京駅", "tokyo", 128793600, 32870400, "TK01");
    tokyo.texts = {{"Address", "東京都千代田区丸の内"}, {"Tel", "03-0000-0000"}, {"ZipCode", "100-0005"}};
    // The second spot gives the list another row, so the checks below can tell the selected spot
    // from its neighbour.
    scenario.root.children = {tokyo, torvek_testing::testSpot("皇居", "palace", 128790000, 32880000)};

    QWidget host;
    host.resize(400, 300);
    glance::CSdsList list;
    list.Create(&host, QRect(0, 0, 400, 300), 100);
    host.show();
    list.SetHoverSelect(true);
    list.SetShowSelAlways(true);
    list.SetHotTracking(false);
    com::Ptr<com::IUnknown> container = com::createInstance<com::IUnknown>("GlanceTest.ResultDirectory.1");
    list.SetCurrentContainer(container.get());
    EXPECT_EQ(list.GetSelectedItemCount(), 0);

    auto* view = qobject_cast<QTableView*>(list.Widget());
    // qobject_cast gives null if the widget is not a table view, so the test stops here before
    // using the pointer.
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    int tokyoRow = -1;
    // The row is found by its label in column 1, so the test does not depend on the order in which
    // the list shows the spots.
    for (int r = 0; r < 2; ++r)
        if (view->model()->index(r, 1).data().toString() == QStringLiteral("東京駅")) tokyoRow = r;
    ASSERT_GE(tokyoRow, 0);
    // One index is enough: the Rows flag extends the selection to the whole row, and
    // ClearAndSelect drops any earlier one.
    view->selectionModel()->select(view->model()->index(tokyoRow, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(list.GetSelectedItemCount(), 1);

    const com::Variant items = list.GetSelectedItems();
    // The parray member of a variant is meaningful only when the VT_ARRAY bit is set, so this has
    // to hold before the array is read.
    ASSERT_TRUE(items.vt & com::VT_ARRAY);
    const com::SafeArray array = com::SafeArray::copyOf(items.parray);
    ASSERT_EQ(array.size(), 1u);
    glance::SpotObjectDriver spot(array.at(0).toDispatch());
    EXPECT_EQ(spot.GetLabel(), "東京駅");
    EXPECT_EQ(spot.GetLongitude(), 128793600);
    EXPECT_EQ(spot.GetLatitude(), 32870400);
    EXPECT_EQ(spot.GetAddress(), "東京都千代田区丸の内");
    EXPECT_EQ(spot.GetTel(), "03-0000-0000");
    EXPECT_EQ(spot.GetZipCode(), "100-0005");
    EXPECT_EQ(spot.GetGenreCode(), "TK01");
    // No fax was given to this spot; a missing text comes back as an empty string and does not
    // throw.
    EXPECT_EQ(spot.GetFax(), "");
}

TEST(ControlWrappers, TheSpotDriverReadsEveryPropertyByDispatchIdAndFailuresReachTheCaller) {
    namespace spot = chartview::spot;
    com::Ptr<com::IDispatch> object = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    com::putProperty(object.get(), spot::Lock, false);
    com::putProperty(object.get(), spot::Longitude, int32_t{128793600});
    // A negative value checks that the sign survives the way through the variant.
    com::putProperty(object.get(), spot::Latitude, int32_t{-32870400});
    struct Text {
        com::DISPID id;
        const char* value;
        // A pointer to the getter lets one loop check all the text properties. The array built
        // from this struct hides the texts() helper inside this test.
        std::string (glance::SpotObjectDriver::*get)() const;
    } texts[] = {
        {spot::Text, "備考", &glance::SpotObjectDriver::GetText},
        {spot::Label, "東京駅", &glance::SpotObjectDriver::GetLabel},
        {spot::LabelPronounce, "とうきょうえき", &glance::SpotObjectDriver::GetLabelPronounce},
        {spot::ZipCode, "100-0005", &glance::SpotObjectDriver::GetZipCode},
        {spot::Address, "東京都千代田区", &glance::SpotObjectDriver::GetAddress},
        {spot::Tel, "03-1111-2222", &glance::SpotObjectDriver::GetTel},
        {spot::Fax, "03-3333-4444", &glance::SpotObjectDriver::GetFax},
        {spot::URL, "http://example.invalid/", &glance::SpotObjectDriver::GetURL},
        {spot::Mail, "a@example.invalid", &glance::SpotObjectDriver::GetMail},
        {spot::GenreCode, "TK0D", &glance::SpotObjectDriver::GetGenreCode},
        {spot::AddressPronounce, "とうきょうと", &glance::SpotObjectDriver::GetAddressPronounce},
    };
    // Everything is written before anything is read, and the values all differ, so a getter that
    // used another property's id would return the wrong text and fail.
    for (const Text& t : texts) com::putProperty(object.get(), t.id, t.value);

    const glance::SpotObjectDriver driver(object);
    EXPECT_EQ(driver.GetLongitude(), 128793600);
    EXPECT_EQ(driver.GetLatitude(), -32870400);
    for (const Text& t : texts) EXPECT_EQ((driver.*t.get)(), t.value) << t.id;

    // The spot object has no member 16: the list's count call on it fails, and the failure reaches
    // the caller as the runtime's exception.
    glance::CSdsList notAList;
    notAList.attach(object);
    EXPECT_THROW(notAList.GetSelectedItemCount(), framework::Exception);
    // A driver with no object attached must throw on a call, not return an empty text.
    const glance::SpotObjectDriver empty;
    EXPECT_THROW(empty.GetLabel(), com::OleException);
}

}  // namespace
