// The controls the touch pages embed: the hover button's mouse rules and look, the button list's
// layout and keys on a real page with its markers, the transparent button's blend (golden pixels
// from the formula), its capture of the page under it and its shared work images, and the title.
#include "navpilot/shell/hover_button.h"
#include "navpilot/shell/key_message.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"
#include "page_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace navpilot;

// Handling an event can post new ones, such as the paint that follows a show, so one pass might
// return too early.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Delivers the event straight to the widget, whatever the real pointer does. The point is in
// widget coordinates and may lie outside, which is how the tests play a captured mouse. The held
// buttons are those still down after the event, so a release passes NoButton there.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget; true would swallow the paint.
        return false;
    }
};

// Gives the roles clearly different colours, so a pixel found in a grab tells which role painted
// it.
QPalette testPalette() {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Button, QColor(200, 200, 200));
        p.setColor(group, QPalette::ButtonText, QColor(0, 0, 255));
        p.setColor(group, QPalette::Highlight, QColor(255, 0, 0));
        p.setColor(group, QPalette::Dark, QColor(10, 10, 10));
        p.setColor(group, QPalette::Light, QColor(250, 250, 250));
    }
    // Must follow the loop, which has just set the disabled text to blue like the other groups.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0, 160, 0));
    return p;
}

// Counts exact matches only, with the alpha byte masked off. Smoothed edge pixels of text do not
// count, so a result above 0 means fully covered pixels.
int countColor(const QImage& img, QRgb color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) ++n;
    return n;
}

struct HoverHost {
    HoverHost() {
        pane.resize(200, 100);
        button = new CHoverButton(&pane);
        button->setGeometry(20, 20, 80, 30);
        button->setPalette(testPalette());
        // No keyboard focus, so that the focus rectangle and focus loss stay out of the mouse cases.
        button->setFocusPolicy(Qt::NoFocus);
        pane.show();
        settle();
        // The counter goes on after the first show has settled, so the paints of the start-up are
        // not part of a test's count.
        button->installEventFilter(&counter);
        counter.paints = 0;
    }
    QWidget pane;
    // Owned by the pane, which deletes it as its child.
    CHoverButton* button;
    // Declared after the pane and so destroyed before it; Qt drops an event filter when the filter
    // object dies.
    PaintCounter counter;
};

TEST(HoverButton, OverAndOutWithoutAClickRepaintsTwiceAndEndsCold) {
    HoverHost h;
    sendMouse(h.button, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    // Settling after each move matters for the count: Qt merges pending updates, and without it
    // two state changes could end in one paint.
    settle();
    EXPECT_TRUE(h.button->IsHot());
    EXPECT_TRUE(h.button->HasCapture());
    sendMouse(h.button, QEvent::MouseMove, {12, 11}, Qt::NoButton, Qt::NoButton);  // still over: no repaint
    settle();
    // The button is 80 wide, so x = 200 is outside. The move still reaches it, as it would with
    // the mouse captured, and is what makes it let go.
    sendMouse(h.button, QEvent::MouseMove, {200, 10}, Qt::NoButton, Qt::NoButton);
    settle();
    EXPECT_EQ(h.counter.paints, 2);
    EXPECT_FALSE(h.button->IsHot());
    EXPECT_FALSE(h.button->HasCapture());
}

TEST(HoverButton, PressDragOutReleaseOutsideEndsFlat) {
    HoverHost h;
    sendMouse(h.button, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    sendMouse(h.button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(h.button->IsPressed());
    // Dragged out while pressed: it keeps the mouse and stays hot.
    sendMouse(h.button, QEvent::MouseMove, {300, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(h.button->IsHot());
    EXPECT_TRUE(h.button->HasCapture());
    // While the button was down, leaving it changed nothing; the release outside is what drops
    // hot, pressed and capture together.
    sendMouse(h.button, QEvent::MouseButtonRelease, {300, 10}, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_FALSE(h.button->IsHot());
    EXPECT_FALSE(h.button->IsPressed());
    EXPECT_FALSE(h.button->HasCapture());
    // Flat: the idle border in the shadow colour on all four sides, no highlight edge.
    const QImage shot = h.button->grab().toImage();
    // (0, 0) and (79, 29) are opposite corners of the 80x30 button, so the two pixels touch the
    // four sides.
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, qRgb(10, 10, 10) & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(79, 29) & 0xFFFFFF, qRgb(10, 10, 10) & 0xFFFFFF);
    EXPECT_EQ(countColor(shot, qRgb(250, 250, 250)), 0);
}

TEST(HoverButton, FocusLossDropsPressAndHot) {
    HoverHost h;
    sendMouse(h.button, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    sendMouse(h.button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    // Sent by hand because the host gives the button no focus policy, so it would not lose a focus
    // by itself.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(h.button, &out);
    EXPECT_FALSE(h.button->IsHot());
    EXPECT_FALSE(h.button->IsPressed());
    EXPECT_FALSE(h.button->HasCapture());
}

TEST(HoverButton, TextColoursAndBordersByState) {
    HoverHost h;
    h.button->setText("WWWW");
    QImage shot = h.button->grab().toImage();
    // Idle: the face, shadow border, button-text coloured text.
    EXPECT_EQ(shot.pixel(40, 5) & 0xFFFFFF, qRgb(200, 200, 200) & 0xFFFFFF);
    // Blue is the button-text role and red the highlight role in the test palette, so these two
    // counts show which role drew the text.
    EXPECT_GT(countColor(shot, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(countColor(shot, qRgb(255, 0, 0)), 0);

    // Hot: raised (highlight on the left and top, shadow on the right and bottom), highlight text.
    sendMouse(h.button, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    shot = h.button->grab().toImage();
    EXPECT_EQ(shot.pixel(0, 5) & 0xFFFFFF, qRgb(250, 250, 250) & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(5, 0) & 0xFFFFFF, qRgb(250, 250, 250) & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(79, 5) & 0xFFFFFF, qRgb(10, 10, 10) & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(5, 29) & 0xFFFFFF, qRgb(10, 10, 10) & 0xFFFFFF);
    EXPECT_GT(countColor(shot, qRgb(255, 0, 0)), 0);
    EXPECT_EQ(countColor(shot, qRgb(0, 0, 255)), 0);

    // Disabled while hot: grey text all the same.
    h.button->setEnabled(false);
    // Disabling does not clear the hot state, so the next grab has both conditions at once; the
    // green disabled text has to win over the red one.
    ASSERT_TRUE(h.button->IsHot());
    shot = h.button->grab().toImage();
    EXPECT_GT(countColor(shot, qRgb(0, 160, 0)), 0);
    EXPECT_EQ(countColor(shot, qRgb(255, 0, 0)), 0);
}

TEST(HoverButton, SunkenWhenDownAndTheTextMovesOnePixel) {
    HoverHost h;
    h.button->setText("W");
    // Finds the bounding box of the blue text. The outer two pixels are skipped to keep the border
    // out, and the limits reject the grey face, whose blue is exactly 200. Uniting with a null
    // rectangle gives the other one, so the box can start empty.
    auto darkBox = [](const QImage& img) {
        QRect box;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x)
                if (qBlue(img.pixel(x, y)) > 200 && qRed(img.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect up = darkBox(h.button->grab().toImage());
    // Presses the button without any mouse event, so neither hot nor capture plays a part in the
    // look.
    h.button->setDown(true);
    const QImage down = h.button->grab().toImage();
    EXPECT_EQ(down.pixel(0, 5) & 0xFFFFFF, qRgb(10, 10, 10) & 0xFFFFFF);   // left: shadow
    EXPECT_EQ(down.pixel(79, 5) & 0xFFFFFF, qRgb(250, 250, 250) & 0xFFFFFF);  // right: highlight
    ASSERT_FALSE(up.isEmpty());
    EXPECT_EQ(darkBox(down), up.translated(1, 1));
}

// The first colour goes to the right and bottom edges, the second to the left and top. The shared
// corners at the top right and bottom left belong to the first colour, because the lines of the
// second stop one pixel short of them.
TEST(HoverButton, DrawEdgeLinesLeavesOutTheEndPoints) {
    QImage img(6, 5, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setPen(Qt::green);
    DrawEdgeLines(p, QRect(1, 1, 4, 3), Qt::red, Qt::blue);
    // The caller's pen must come back unchanged; DrawEdgeLines needs pens of its own for the two
    // colours.
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    p.end();
    // Rectangle left 1, top 1, right 5, bottom 4.
    const char* expected[] = {
        "......",
        ".BBBR.",
        ".B..R.",
        ".RRRR.",
        "......",
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // A colour other than red, blue or black prints as '?', so a line drawn with the
            // caller's green pen would show up.
            const QRgb px = img.pixel(x, y) & 0xFFFFFF;
            const char got = px == 0xFF0000 ? 'R' : px == 0x0000FF ? 'B' : px == 0 ? '.' : '?';
            EXPECT_EQ(got, expected[y][x]) << x << "," << y;
        }
}

// ---- button list on a page with its markers ----------------------------------------------------

constexpr int32_t kFirstMarker = 1056, kEndMarker = 1058, kSecondMarker = 1057;

// Buttons 20 high, a gap of 10, room for five: the span 140 holds four steps and a last button.
PageTemplate listTemplate() {
    // The layout is read from the markers: the step is 40 - 10 = 30 from the first two tops, and
    // the span runs from the first top to the end marker's bottom, 130 + 20 - 10 = 140. The
    // markers are hidden; only their places matter.
    PageTemplate t{220, 300, {}};
    t.items.push_back({kFirstMarker, PageItemKind::Static, "", 10, 10, 100, 20, kItemHidden});
    t.items.push_back({kSecondMarker, PageItemKind::Static, "", 10, 40, 100, 20, kItemHidden});
    t.items.push_back({kEndMarker, PageItemKind::Static, "", 10, 130, 100, 20, kItemHidden});
    return t;
}

// Supplies the buttons that the list asks for and records the calls, so the tests can compare what
// was made with what was handed back.
class TestList : public CButtonList {
public:
    std::vector<QAbstractButton*> created, destroyed;
    int failAt = -1;
    QAbstractButton* CreateButton(uint32_t* style) override {
        // Compares with the number made so far: 3 lets three buttons through and refuses the
        // fourth. The default -1 never matches.
        if (static_cast<int>(created.size()) == failAt) return nullptr;
        auto* b = new CTransparentButton;
        created.push_back(b);
        return b;
    }
    bool SetupButton(QAbstractButton*) override { return true; }
    void DestroyButton(QAbstractButton* b) override {
        // Recorded before the delete. Afterwards the pointers in both vectors may only be
        // compared, not used.
        destroyed.push_back(b);
        delete b;
    }
};

// Builds a list on a real page in the order it needs: the page and its surface first, then the
// buttons as children of that surface, then the items, and last the layout, which needs the
// markers of the created page.
struct ListHost {
    explicit ListHost(int items) : page("LIST", listTemplate(), &receiver) {
        pane.resize(240, 320);
        pane.show();
        EXPECT_TRUE(page.CreatePage(&pane, PageRect{0, 0, 240, 320}, 1));
        QFont font = page.GetSurface()->font();
        font.setPixelSize(17);
        // Set before the list is created, because the buttons take the font their parent has at
        // that moment.
        page.GetSurface()->setFont(font);
        // The ids 5000 to 5015 make sixteen buttons. The rectangle is only a starting place; the
        // layout replaces it.
        EXPECT_TRUE(list.Create(page.GetSurface(), QRect(0, 0, 100, 20), 5000, 5015));
        for (int i = 0; i < items; ++i) list.AddItem("item " + std::to_string(i));
        list.SetLayout(&page, kFirstMarker, kEndMarker, kSecondMarker);
        list.Relayout();
    }
    int32_t position() const {
        int32_t p = -1;
        // Outputs that are not wanted may be null. The start value -1 is no valid position, so an
        // unwritten result would show.
        list.GetState(&p, nullptr, nullptr);
        return p;
    }
    QWidget pane;
    // Declared before the page, which gets its address, so it outlives the page. The list comes
    // last and goes first, while the surface still exists.
    navpilot_test::Receiver receiver;
    CPageView page;
    TestList list;
};

TEST(ButtonList, CreateMakesSixteenHiddenButtonsWithTheParentsFont) {
    QWidget parent;
    QFont font = parent.font();
    font.setPixelSize(19);
    parent.setFont(font);
    TestList list;
    ASSERT_TRUE(list.Create(&parent, QRect(3, 4, 50, 20), 5000, 5015));
    // The count comes from the id range, 5015 - 5000 + 1 = 16.
    ASSERT_EQ(list.created.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        QAbstractButton* b = list.GetButton(i);
        // Until an item is assigned the text is a numbered filler, BL00 to BL15.
        EXPECT_EQ(b->text(), QString::asprintf("BL%02d", i));
        EXPECT_EQ(b->property("commandId").toInt(), 5000 + i);
        EXPECT_EQ(b->parentWidget(), &parent);
        EXPECT_EQ(b->geometry(), QRect(3, 4, 50, 20));
        EXPECT_TRUE(b->isHidden());
        EXPECT_EQ(b->font().pixelSize(), 19);
        EXPECT_EQ(b->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    EXPECT_TRUE(list.IsCreated());
}

TEST(ButtonList, AMissingButtonFailsCreateAndKeepsTheOnesMade) {
    QWidget parent;
    TestList list;
    // The fourth creation returns null. Create then reports failure, but buttons 0 to 2 stay
    // reachable, so the list still has something to give back.
    list.failAt = 3;
    EXPECT_FALSE(list.Create(&parent, QRect(0, 0, 50, 20), 5000, 5015));
    EXPECT_FALSE(list.IsCreated());
    EXPECT_NE(list.GetButton(2), nullptr);
    EXPECT_EQ(list.GetButton(3), nullptr);
}

TEST(ButtonList, ThreeItemsWithRoomForFiveParkTheRest) {
    ListHost h(3);
    int32_t first = 0, last = 0;
    // The range tells how much room there is, not how many items: with three items it still spans
    // five ids, up to 5004.
    EXPECT_EQ(h.list.GetVisibleRange(&first, &last), 5);
    EXPECT_EQ(first, 5000);
    EXPECT_EQ(last, 5004);
    for (int i = 0; i < 16; ++i) {
        QAbstractButton* b = h.list.GetButton(i);
        // Parked buttons stay visible in Qt's sense. They are moved far off the page and disabled
        // instead of hidden, so isVisible says nothing about whether a button is in use.
        EXPECT_TRUE(b->isVisible()) << i;
        if (i < 3) {
            EXPECT_TRUE(b->isEnabled()) << i;
            EXPECT_EQ(b->geometry(), QRect(10, 10 + 30 * i, 100, 20)) << i;
            EXPECT_EQ(b->text(), QString::fromStdString("item " + std::to_string(i)));
        } else {
            EXPECT_FALSE(b->isEnabled()) << i;
            EXPECT_EQ(b->pos(), QPoint(-1000, -1000)) << i;
            EXPECT_EQ(b->size(), QSize(100, 20)) << i;
        }
    }
    // Both flags start as the opposite of the expected answer.
    bool up = true, down = true;
    h.list.GetScrollState(&up, &down);
    EXPECT_FALSE(up);
    EXPECT_FALSE(down);
}

TEST(ButtonList, PerPageCountsALastButtonWithoutItsGap) {
    // Span 140 with steps of 30: 4 whole steps leave 30, room for a button of 20 without a gap.
    ListHost h(12);
    int32_t position = -1, count = -1, perPage = -1;
    EXPECT_EQ(h.list.GetState(&position, &count, &perPage), 5);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(perPage, 5);
    // Span 129: 4 steps less the gap leave 19, short of a button.
    h.page.GetItem(kEndMarker)->move(10, 119);
    h.list.Relayout();
    EXPECT_EQ(h.list.GetState(nullptr, nullptr, nullptr), 4);
}

// The highest position is the item count less the five per page, or 0 when the items fit: 12 gives
// 7, 16 gives 11, 3 gives 0. Page down from 5 would reach 10 and stops at 7; page up from 2 stops
// at 0.
TEST(ButtonList, PageKeysAndScroll) {
    struct Case {
        int items;
        std::vector<uint32_t> keys;
        std::vector<int32_t> positions;  // after each key
    };
    const Case cases[] = {
        {12, {VK_NEXT, VK_NEXT, VK_NEXT}, {5, 7, 7}},
        {12, {VK_END, VK_PRIOR, VK_PRIOR, VK_HOME}, {7, 2, 0, 0}},
        {3, {VK_END, VK_NEXT}, {0, 0}},
        {16, {VK_END, VK_HOME}, {11, 0}},
    };
    for (const Case& c : cases) {
        ListHost h(c.items);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            // These keys work with command id 0, that is without a button of the list. They count
            // as used even when the position cannot change.
            EXPECT_TRUE(h.list.OnKey(0, c.keys[k])) << c.items << " key " << k;
            EXPECT_EQ(h.position(), c.positions[k]) << c.items << " key " << k;
        }
    }
    ListHost h(12);
    EXPECT_FALSE(h.list.OnKey(5000, VK_RETURN));
    // Scroll, unlike the page keys, answers false when nothing moves: here at the start, and below
    // at position 7.
    EXPECT_FALSE(h.list.Scroll(-1));
    EXPECT_TRUE(h.list.Scroll(3));
    EXPECT_EQ(h.position(), 3);
    // A button keeps its item and changes its place: after scrolling by 3 button 3 takes the top
    // slot, while button 2 is parked.
    EXPECT_EQ(h.list.GetButton(3)->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(h.list.GetButton(2)->pos(), QPoint(-1000, -1000));
    // Too large a distance is cut to what is left: from 3 it moves by 4, which still counts as a
    // move.
    EXPECT_TRUE(h.list.Scroll(100));
    EXPECT_EQ(h.position(), 7);
    EXPECT_FALSE(h.list.Scroll(1));
    bool up = false, down = true;
    h.list.GetScrollState(&up, &down);
    EXPECT_TRUE(up);
    EXPECT_FALSE(down);
}

TEST(ButtonList, ArrowsScrollOnlyFromTheEdgeButtons) {
    ListHost h(12);
    // focusWidget on the window names the child that last asked for the focus, even if the test
    // window is not active, where hasFocus would be false.
    QWidget* window = h.list.GetButton(0)->window();
    // Down on a middle button: the dialog's business.
    EXPECT_FALSE(h.list.OnKey(5002, VK_DOWN));
    EXPECT_EQ(h.position(), 0);
    // Up on the top button at the start: nothing to scroll.
    EXPECT_FALSE(h.list.OnKey(5000, VK_UP));
    // Down on the bottom visible button: one further, the focus on the new bottom button.
    EXPECT_TRUE(h.list.OnKey(5004, VK_DOWN));
    EXPECT_EQ(h.position(), 1);
    EXPECT_EQ(window->focusWidget(), h.list.GetButton(5));
    EXPECT_EQ(h.list.GetButton(5)->geometry().top(), 10 + 4 * 30);
    // Up on the top visible button (now item 1): back to 0, the focus on button 0.
    EXPECT_TRUE(h.list.OnKey(5001, VK_UP));
    EXPECT_EQ(h.position(), 0);
    EXPECT_EQ(window->focusWidget(), h.list.GetButton(0));
    // At the end the bottom button's down arrow is not used.
    h.list.OnKey(0, VK_END);
    // At position 7 the bottom slot holds item 4 + 7 = 11, the last of the twelve, so the key is
    // left to the caller.
    EXPECT_FALSE(h.list.OnKey(5000 + 4 + 7, VK_DOWN));
    EXPECT_EQ(h.position(), 7);
}

TEST(ButtonList, ASeventeenthItemIsRefused) {
    ListHost h(16);
    EXPECT_FALSE(h.list.AddItem("one too many"));
    EXPECT_EQ(h.list.GetItems().size(), 16u);
    // Lays the list out again after the refusal, to show that the last accepted item still has its
    // button.
    h.list.SetLayout(&h.page, kFirstMarker, kEndMarker, kSecondMarker);
    EXPECT_EQ(h.list.GetButton(15)->text(), QString("item 15"));
}

TEST(ButtonList, ClearHandsEveryButtonBack) {
    ListHost h(12);
    // Scrolled first, so that position 0 after Clear is a real reset.
    h.list.Scroll(4);
    std::vector<QAbstractButton*> made = h.list.created;
    h.list.Clear();
    // Comparing the vectors checks the order as well: the buttons come back once each, in the
    // order they were made.
    EXPECT_EQ(h.list.destroyed, made);
    EXPECT_EQ(h.position(), 0);
    EXPECT_TRUE(h.list.GetItems().empty());
    for (int i = 0; i < 16; ++i) { EXPECT_EQ(h.list.GetButton(i), nullptr); }
}

// ---- transparent button ------------------------------------------------------------------------

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    return img;
}

// Both helpers drop the alpha byte, so a pixel and an expected colour can be compared directly.
QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
QRgb rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; }

// Content weight 255 shows the face colour and 0 the text colour. The result is 240/255 of that
// colour plus 15/255 of the background, each part rounded down. Focused, with the face 0xFFC0C0
// stored as blue, green, red: red is 192 * 240 / 255 = 180, plus 100 * 15 / 255 = 5, which makes
// 185; blue is 240 + 11 = 251.
TEST(TransparentButton, BlendMatchesTheFormulaPerState) {
    // Background (100, 50, 200); content white (255), black (0) and grey (128); the default colours.
    struct Case {
        int state;
        int weight;
        QRgb expected;
    };
    const Case cases[] = {
        {kStateNormal, 255, rgb(185, 182, 191)},   {kStateNormal, 0, rgb(245, 242, 251)},
        {kStateNormal, 128, rgb(214, 211, 220)},   {kStatePressed, 255, rgb(125, 122, 131)},
        {kStatePressed, 0, rgb(5, 2, 11)},         {kStatePressed, 128, rgb(65, 62, 71)},
        {kStateFocused, 255, rgb(185, 182, 251)},  {kStateFocused, 128, rgb(214, 211, 251)},
        {kStateDisabled, 255, rgb(5, 2, 11)},      {kStateDisabled, 128, rgb(124, 121, 130)},
        {kStateHot, 0, rgb(245, 122, 251)},        {kStateHot, 128, rgb(214, 151, 220)},
    };
    CTransparentButton button;
    for (const Case& c : cases) {
        // The work image is both input and output: it holds the background before the call and the
        // blend after it, so it has to be filled anew for each case.
        QImage work = solid(kWorkImageWidth, kWorkImageHeight, QColor(100, 50, 200));
        const QImage content = solid(kWorkImageWidth, kWorkImageHeight, QColor(c.weight, c.weight, c.weight));
        BlendTransparentButton(work, content, 40, 20, button.GetColors(c.state));
        EXPECT_EQ(rgb(work, 10, 10), c.expected) << c.state << " w " << c.weight;
        // The frame colour (white) on the outermost pixels, mixed with the background like the rest.
        for (QPoint edge : {QPoint(0, 0), QPoint(39, 5), QPoint(5, 19), QPoint(0, 19)})
            EXPECT_EQ(rgb(work, edge.x(), edge.y()), rgb(245, 242, 251)) << c.state;
        // Outside the client area the background stays.
        EXPECT_EQ(rgb(work, 40, 5), rgb(100, 50, 200));
        EXPECT_EQ(rgb(work, 5, 20), rgb(100, 50, 200));
    }
}

TEST(TransparentButton, AWideButtonBlendsOnlyWithinTheWorkSize) {
    CTransparentButton button;
    QImage work = solid(kWorkImageWidth, kWorkImageHeight, QColor(100, 50, 200));
    const QImage content = solid(kWorkImageWidth, kWorkImageHeight, Qt::white);
    // The client area of 400x80 exceeds the 300x50 work image, so the blend has to stop at the
    // image. The right and bottom frame lines would lie at column 399 and row 79 and do not appear
    // at all; the left one does.
    BlendTransparentButton(work, content, 400, 80, button.GetColors(kStateNormal));
    // Column 299 and row 49 are inside a larger client area: face, not frame.
    EXPECT_EQ(rgb(work, 299, 10), rgb(185, 182, 191));
    EXPECT_EQ(rgb(work, 10, 49), rgb(185, 182, 191));
    EXPECT_EQ(rgb(work, 0, 10), rgb(245, 242, 251));
}

// The content image is dark ink on white, so this is the box around what was drawn. The limit of
// 128 leaves out faint smoothed edges.
QRect inkBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TransparentButton, ImagePlacesAndThePressedOffset) {
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::black);
    const QRect client(0, 0, 200, 48);
    struct Case {
        int position;
        QPoint topLeft;
    };
    // The icon is centred vertically, (48 - 32) / 2 = 8. Position 0 puts it 8 from the left, and
    // position 1 centres it, (200 - 32) / 2 = 84.
    const Case cases[] = {{0, {8, 8}}, {1, {84, 8}}, {2, {184, 8}}};
    QImage content(kWorkImageWidth, kWorkImageHeight, QImage::Format_RGB888);
    for (const Case& c : cases) {
        for (bool pressed : {false, true}) {
            // The same content image is used again and again, so the function has to clear it
            // first; leftovers of an earlier icon would make the box larger than 32x32.
            DrawButtonContent(content, client, "", QFont(), &icon, c.position, 2, pressed);
            const QRect box = inkBox(content);
            const QPoint expected = c.topLeft + (pressed ? QPoint(1, 1) : QPoint());
            EXPECT_EQ(box.topLeft(), expected) << c.position << pressed;
            EXPECT_EQ(box.size(), QSize(32, 32)) << c.position << pressed;
        }
    }
    // Without the image flag nothing is drawn; the text starts 8 in, or 40 with an image.
    DrawButtonContent(content, client, "", QFont(), &icon, 0, 1, false);
    EXPECT_TRUE(inkBox(content).isEmpty());
    QFont font;
    font.setPixelSize(16);
    DrawButtonContent(content, client, "H", font, nullptr, 0, 1, false);
    // Taken as the reference for the two checks below, which compare shifts and so do not depend
    // on the glyph's shape.
    const QRect plain = inkBox(content);
    DrawButtonContent(content, client, "H", font, nullptr, 0, 1, true);
    EXPECT_EQ(inkBox(content), plain.translated(1, 1));
    // A fully transparent image leaves no ink but still takes its 32 pixels, so only the shift of
    // the text, from 8 to 40, can be seen.
    QImage blank(32, 32, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    DrawButtonContent(content, client, "H", font, &blank, 0, 3, false);
    EXPECT_EQ(inkBox(content), plain.translated(32, 0));
}

TEST(TransparentButton, TheSharedWorkImagesGoWithTheLastButton) {
    // The count is shared by the whole process, so the test can only start from 0 if no button
    // elsewhere still holds the images.
    ASSERT_EQ(CTransparentButton::SharedBufferCount(), 0);
    auto a = std::make_unique<CTransparentButton>();
    auto b = std::make_unique<CTransparentButton>();
    ASSERT_TRUE(a->CreateBuffers());
    ASSERT_TRUE(b->CreateBuffers());
    EXPECT_EQ(CTransparentButton::SharedBufferCount(), 2);
    const QImage* work = CTransparentButton::SharedWorkImage(0);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->size(), QSize(300, 50));
    EXPECT_EQ(a->GetBackBuffer().size(), QSize(300, 50));
    a.reset();
    EXPECT_EQ(CTransparentButton::SharedBufferCount(), 1);
    // Same pointer as before: the images stay as they are while one button still uses them.
    EXPECT_EQ(CTransparentButton::SharedWorkImage(0), work);
    // The last user lets go without being destroyed, and that alone frees both shared images.
    b->ReleaseBuffers();
    EXPECT_EQ(CTransparentButton::SharedBufferCount(), 0);
    EXPECT_EQ(CTransparentButton::SharedWorkImage(0), nullptr);
    EXPECT_EQ(CTransparentButton::SharedWorkImage(1), nullptr);
    b.reset();  // released already: no second drop
    EXPECT_EQ(CTransparentButton::SharedBufferCount(), 0);
    CTransparentButton c;
    // After a full release the images can be made again, and the count starts at 1.
    ASSERT_TRUE(c.CreateBuffers());
    EXPECT_EQ(CTransparentButton::SharedBufferCount(), 1);
    EXPECT_NE(CTransparentButton::SharedWorkImage(1), nullptr);
}

// A red page with a blue block under part of the button.
struct PaintedPage : QWidget {
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 0, 0));
        // The blue block ends at x = 60, so a button placed at x = 40 has its first 20 columns
        // over blue and the rest over red.
        p.fillRect(QRect(0, 0, 60, 400), QColor(0, 0, 255));
    }
};

TEST(TransparentButton, DrawsOverThePageUnderIt) {
    PaintedPage page;
    page.resize(420, 120);
    // A control below the button, which shows through it like the page.
    auto* below = new QWidget(&page);
    below->setGeometry(200, 0, 20, 120);
    below->setAutoFillBackground(true);
    QPalette green = below->palette();
    green.setColor(QPalette::Window, QColor(0, 255, 0));
    below->setPalette(green);
    auto* button = new CTransparentButton(&page);
    button->setGeometry(40, 20, 340, 30);  // wider than the work images
    button->setFocusPolicy(Qt::NoFocus);
    ASSERT_TRUE(button->CreateBuffers());
    // True until the first paint; showing the page takes the background and clears it.
    EXPECT_TRUE(button->NeedsRecapture());
    page.show();
    settle();
    EXPECT_FALSE(button->NeedsRecapture());
    QImage shot = page.grab().toImage();
    // Normal state, no text: face over the red page, faintly; the part over the blue block mixes
    // with blue; the frame white over either.
    EXPECT_EQ(rgb(shot, 40 + 100, 30), rgb(195, 180, 180));
    EXPECT_EQ(rgb(shot, 40 + 10, 30), rgb(180, 180, 195));
    EXPECT_EQ(rgb(shot, 210, 30), rgb(180, 195, 180));
    EXPECT_EQ(rgb(shot, 40 + 100, 20), rgb(255, 240, 240));
    EXPECT_EQ(rgb(shot, 40, 30), rgb(240, 240, 255));
    // Beyond 300 pixels of the button the page shows as it is.
    EXPECT_EQ(rgb(shot, 40 + 310, 30), rgb(255, 0, 0));

    // Disabled: the black face.
    button->setEnabled(false);
    shot = page.grab().toImage();
    // Black adds nothing, so only the background's share of 15 is left in the red channel.
    EXPECT_EQ(rgb(shot, 40 + 100, 30), rgb(15, 0, 0));

    // Moved: the background is taken again at the new place (now all red).
    button->setEnabled(true);
    button->move(100, 60);
    // Moving only marks the background as out of date; it is taken again with the paint that the
    // next grab causes.
    EXPECT_TRUE(button->NeedsRecapture());
    shot = page.grab().toImage();
    EXPECT_EQ(rgb(shot, 110, 70), rgb(195, 180, 180));
    // The old place shows the plain page again, here its blue block.
    EXPECT_EQ(rgb(shot, 50, 30), rgb(0, 0, 255));

    // With text: ink towards the text colour (white) from 8 pixels in.
    button->setText("TEST");
    shot = page.grab().toImage();
    int textPixels = 0, beforeEight = 0;
    // The ranges stay inside the frame of the button at (100, 60), whose white would count as
    // text. The face over red has green 180, so a value above 195 means ink.
    for (int y = 61; y < 89; ++y)
        for (int x = 101; x < 250; ++x)
            if (qGreen(shot.pixel(x, y)) > 195) (x < 108 ? beforeEight : textPixels)++;
    EXPECT_GT(textPixels, 10);
    EXPECT_EQ(beforeEight, 0);
}

TEST(TransparentButton, StatesAndColours) {
    QWidget page;
    auto* button = new CTransparentButton(&page);
    button->setGeometry(0, 0, 60, 30);
    EXPECT_EQ(button->GetContent(), 1);
    EXPECT_EQ(button->GetImagePosition(), 0);
    EXPECT_EQ(button->GetColors(kStateHot).text, 0xFF80FFu);
    EXPECT_EQ(button->GetColors(kStateFocused).face, 0xFFC0C0u);
    // The order of the colours is face, text, frame. The three different values would show a swap.
    button->SetColors(kStatePressed, 0x010203, 0x040506, 0x070809);
    EXPECT_EQ(button->GetColors(kStatePressed).face, 0x010203u);
    EXPECT_EQ(button->GetColors(kStatePressed).text, 0x040506u);
    EXPECT_EQ(button->GetColors(kStatePressed).frame, 0x070809u);
    EXPECT_EQ(button->CurrentState(), kStateNormal);
    page.show();
    // Normal, hot, pressed and disabled are reached one after another on the same button, and
    // after each step the newest one is reported.
    sendMouse(button, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(button->CurrentState(), kStateHot);
    button->setDown(true);
    EXPECT_EQ(button->CurrentState(), kStatePressed);
    button->setEnabled(false);
    EXPECT_EQ(button->CurrentState(), kStateDisabled);
}

// ---- page title ---------------------------------------------------------------------------------

TEST(PageTitle, PaintsTheStaticsTextWhiteAtTheLeft) {
    QWidget page;
    page.resize(200, 40);
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    // Black under the label, so that a white pixel can only come from the title's text.
    pal.setColor(QPalette::Window, Qt::black);
    page.setPalette(pal);
    auto* label = new QLabel("MENU", &page);
    label->setGeometry(10, 5, 180, 30);
    CPageTitle title;
    EXPECT_EQ(title.GetTextColor(), 0xFFFFFFu);
    EXPECT_EQ(title.GetCellHeight(), 14);
    EXPECT_STREQ(title.GetFaceName(), "MS UI Gothic");
    // From here the title paints in place of the label, but takes the text and the area from it.
    ASSERT_TRUE(title.Attach(label));
    page.show();
    const QImage shot = page.grab().toImage();
    QRect white;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (rgb(shot, x, y) == rgb(255, 255, 255)) white |= QRect(x, y, 1, 1);
    ASSERT_FALSE(white.isEmpty());
    // The label starts at x = 10. The checks are ranges rather than exact places, because the
    // glyph shapes depend on the font the system supplies.
    EXPECT_LT(white.left(), 14);   // left-aligned in the static
    EXPECT_GE(white.left(), 10);
    EXPECT_LE(white.height(), 14);  // one line of cell height 14
    // The label covers rows 5 to 34, so its middle is at 5 + 30 / 2 = 20.
    EXPECT_NEAR(white.center().y(), 20, 3);  // vertically centred
    // Without the title the label paints its own (black on black here: no white).
    title.Detach();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    EXPECT_EQ(countColor(page.grab().toImage(), qRgb(255, 255, 255)), 0);
}

}  // namespace
