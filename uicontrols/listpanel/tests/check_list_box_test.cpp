// The check list box linked in and sited in an offscreen host with a client site that takes its
// commands and a sink for its events: the fill's checks, the press and double-click cycle as one
// table, CheckStyle's life, the empty answers, the accessors and a drawing check.
#include "listpanel_fixture.h"
#include "platform/ui/event_guard.h"
#include "uicontrols/listpanel/coll_check_list_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <stdexcept>

using namespace lp_testing;
using namespace listpanel;
using com::Ptr;
using com::Variant;

namespace {

// Points at the log of the Sited now alive and is null otherwise. There is one slot, so two Sited
// objects must not live at once: the second would take over the log, and its end would silence the
// first.
std::vector<std::string>* gLog = nullptr;

// Notes made while no log is set are dropped, which covers calls that come during teardown.
void note(const std::string& s) {
    if (gLog) gLog->push_back(s);
}

// The host's side: takes the commands the control raises.
class TestSite : public com::Object<TestSite, control::IOleClientSite, control::IControlCommandSite> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F20}"),
                                              .name = "TestSite"};
    // Not owned. Sited fills it in just before siting, and the control gets it through
    // GetContainerWidget.
    QWidget* container = nullptr;
    com::HRESULT SaveObject() override { return com::S_OK; }
    com::HRESULT ShowObject() override { return com::S_OK; }
    com::HRESULT OnShowWindow(bool) override { return com::S_OK; }
    com::HRESULT GetContainerWidget(QWidget** out) override {
        *out = container;
        return com::S_OK;
    }
    // Commands go into the same log as the events, so a test can check their order against each
    // other, as in Click, SelChanged, Command 40.
    com::HRESULT OnControlCommand(int32_t code) override {
        note("Command " + std::to_string(code));
        return com::S_OK;
    }
};

// Turns each event into its name in the log. Arguments are dropped, so the tests compare which
// events came and in what order, not the coordinates of a context menu.
class EventSink : public com::Object<EventSink, DCollCheckListBoxEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F21}"),
                                              .name = "EventSink"};
    void click() { note("Click"); }
    void dblClick() { note("DblClick"); }
    void selChanged() { note("SelChanged"); }
    void contextMenu(int32_t, int32_t) { note("ContextMenu"); }
    void readyCreate() { note("ReadyCreate"); }
    // The stock Click and DblClick ids come from the control framework, the other three from this
    // control's event namespace. The pairing of id and method decides which name lands in the log.
    static constexpr auto members = com::members(
        com::method(control::DISPID_CLICK, "Click", &EventSink::click),
        com::method(control::DISPID_DBLCLICK, "DblClick", &EventSink::dblClick),
        com::method(check_list_box_events::ContextMenu, "ContextMenu", &EventSink::contextMenu),
        com::method(check_list_box_events::SelChanged, "SelChanged", &EventSink::selChanged),
        com::method(check_list_box_events::ReadyCreate, "ReadyCreate", &EventSink::readyCreate));
};

// A control with its site and sink, set up in an order that matters: the log first, then the sink,
// then the caller's early writes, and siting last. ReadyCreate is raised for the new widget, so a
// sink advised after siting could miss it.
struct Sited : torvek_testing::SitedOf<CollCheckListBox> {
    explicit Sited(std::function<void(Sited&)> beforeSiting = {}) {
        gLog = &log;
        EXPECT_EQ(advised.advise(unknown.get(), DIID__DCollCheckListBoxEvents,
                                 static_cast<DCollCheckListBoxEvents*>(sink.get())),
                  com::S_OK);
        // Runs while the control has no widget yet, which lets a test see what becomes of a
        // property written that early.
        if (beforeSiting) beforeSiting(*this);
        clientSite->container = &host.window;
        site(QRect(10, 10, 200, 160), clientSite.get());
    }
    // Cleared before any member is destroyed, so a late event cannot write into a log that is
    // going away.
    ~Sited() override { gLog = nullptr; }
    // Asked anew on each use, since a setting write makes the widget again and a kept pointer
    // would dangle. Null if the widget is not a list widget.
    QListWidget* list() const { return qobject_cast<QListWidget*>(control->widget()); }
    // One number for each row from the top: 0 unchecked, 1 checked, 2 indeterminate.
    std::vector<int32_t> states() const {
        std::vector<int32_t> out;
        for (int r = 0; r < control->rowCount(); ++r) out.push_back(control->rowState(r));
        return out;
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (int r = 0; r < list()->count(); ++r)
            if (list()->item(r)->isSelected()) out.push_back(r);
        return out;
    }
    // A point of the row: on its check box, or on its text.
    QPoint at(int row, bool onCheck) const {
        // The rectangle is in viewport coordinates, the ones send uses. With a check 14 pixels
        // wide, the x is 7 for the check box and 34 for the text.
        const QRect r = list()->visualItemRect(list()->item(row));
        return QPoint(onCheck ? control->checkWidth() / 2 : control->checkWidth() + 20, r.center().y());
    }
    void send(QEvent::Type type, const QPoint& p) {
        // The held-buttons argument is empty for a release, because the left button is already up
        // by then, and holds the left button otherwise.
        QMouseEvent e(type, p, list()->viewport()->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Goes to the viewport, where an item view gets its mouse events, and is handled before
        // the call returns, so results can be checked at once.
        QApplication::sendEvent(list()->viewport(), &e);
    }
    void press(const QPoint& p) {
        send(QEvent::MouseButtonPress, p);
        send(QEvent::MouseButtonRelease, p);
    }
    // Qt delivers the second press of a double click as a DblClick event in place of a press, so
    // the sequence is press, release, double click, release.
    void doubleClick(const QPoint& p) {
        press(p);
        send(QEvent::MouseButtonDblClick, p);
        send(QEvent::MouseButtonRelease, p);
    }

    std::vector<std::string> log;
    Ptr<TestSite> clientSite = com::make<TestSite>();
    Ptr<EventSink> sink = com::make<EventSink>();
    // Declared last and so destroyed first, while the sink and the log are still there.
    com::Advised advised;
};

// The names follow the row numbers. A fill checks every row, so tests that use these items start
// from states 1, 1, 1, 1.
Ptr<com::IUnknown> fourItems() { return collectionOf({bagItem("r0"), bagItem("r1"), bagItem("r2"), bagItem("r3")}); }

// Keeps the collection's order, so a comparison with a list of names also checks the order of the
// answer.
std::vector<std::string> namesIn(const Ptr<com::IUnknown>& collection) {
    std::vector<std::string> out;
    for (const auto& item : itemsOf(collection.get())) {
        Variant name;
        com::check(item.query<corebag::ICoreBag>()->Read("Name", &name, nullptr));
        out.push_back(name.toString());
    }
    return out;
}

// Four entries go in but only two rows come out: the nested empty collection and the plain object
// get none. The first row is selected by the fill, which is why SelectedItem answers "a" alone.
TEST(CollCheckListBox, EveryRowIsCheckedAfterAFillAndTheAnswersFollow) {
    Sited s;
    EXPECT_EQ(s.log, std::vector<std::string>{"ReadyCreate"});
    // Cleared first, so the flag found after the write can only come from the write.
    s.control->setModified(false);
    com::putProperty(s.dispatch.get(), coll::Item, collectionOf({bagItem("a"), collectionOf({}), plainObject(), bagItem("b")}));
    EXPECT_TRUE(s.control->isModified());
    EXPECT_EQ(s.states(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(namesIn(com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(namesIn(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown()), std::vector<std::string>{"a"});
    s.control->setRowState(0, 0);
    EXPECT_EQ(namesIn(com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown()), std::vector<std::string>{"b"});
    // The row height: the minimum, raised by 2 at the first fill only.
    EXPECT_EQ(s.list()->visualItemRect(s.list()->item(0)).height(), s.control->minimumRowHeight() + 2);
    // Writing Sort makes the widget again and refills it. Row 0, unchecked above, is therefore
    // checked again, and this later fill does not add the 2 pixels.
    com::putProperty(s.dispatch.get(), check_list_box::Sort, true);
    EXPECT_EQ(s.states(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(s.list()->visualItemRect(s.list()->item(0)).height(), s.control->minimumRowHeight());
    // The minimum is the larger of the check height plus 1 and the font height. For a check of 13
    // and a font of 17 it is 17; for a font of 12 it would be 14.
    EXPECT_EQ(s.list()->visualItemRect(s.list()->item(0)).height(),
              std::max(s.control->checkHeight() + 1, QFontMetrics(s.list()->font()).height()));
}

// Extended is the control's state without any write. Multiple needs ExtendedSel off and
// MultipleSel on, and Single needs ExtendedSel off alone.
enum class Mode { Extended, Multiple, Single };
enum class Action { Press, DoubleClick };

// One row of the table: the setup, one mouse action on row 2, and the states, selection and log
// expected afterwards.
struct CycleCase {
    const char* what;
    int32_t style;
    int32_t start;  // of row 2
    Action action;
    bool onCheck;
    bool targetSelected;  // rows 1 to 3 (one row, row 2, in single mode) selected beforehand
    Mode mode;
    std::vector<int32_t> states;
    std::vector<int> selected;
    std::vector<std::string> events;
    // Stays at -1 in the cases that leave it out, meaning that no row is disabled.
    int disabledRow = -1;
};

TEST(CollCheckListBox, PressesAndDoubleClicksFollowTheCheckCycle) {
    // What a press on the check of an unselected row raises when the style changes checks by
    // itself. A row already selected under extended or multiple selection raises the command
    // alone.
    const std::vector<std::string> clickSelect = {"Click", "SelChanged", "Command 40"};
    // Two states go 1 to 0 and 0 to 1, with 2 going to 0; three states go 0, 1, 2 and back to 0. A
    // double click on a check steps twice, so 1 becomes 0 and then 1 again, with two commands but
    // a single Click. With rows 1 to 3 selected, a press on row 2 takes all three to 0, except a
    // disabled one, and row 0 keeps its 1.
    const CycleCase cases[] = {
        {"automatic, checked row unchecks", BS_AUTOCHECKBOX, 1, Action::Press, true, false, Mode::Extended,
         {1, 1, 0, 1}, {2}, clickSelect},
        {"automatic, unchecked row checks", BS_AUTOCHECKBOX, 0, Action::Press, true, false, Mode::Extended,
         {1, 1, 1, 1}, {2}, clickSelect},
        {"automatic, indeterminate row unchecks", BS_AUTOCHECKBOX, 2, Action::Press, true, false, Mode::Extended,
         {1, 1, 0, 1}, {2}, clickSelect},
        {"three states, checked goes indeterminate", BS_AUTO3STATE, 1, Action::Press, true, false, Mode::Extended,
         {1, 1, 2, 1}, {2}, clickSelect},
        {"three states, indeterminate goes unchecked", BS_AUTO3STATE, 2, Action::Press, true, false, Mode::Extended,
         {1, 1, 0, 1}, {2}, clickSelect},
        {"three states, unchecked goes checked", BS_AUTO3STATE, 0, Action::Press, true, false, Mode::Extended,
         {1, 1, 1, 1}, {2}, clickSelect},
        {"plain check box only selects", BS_CHECKBOX, 1, Action::Press, true, false, Mode::Extended, {1, 1, 1, 1},
         {2}, {"SelChanged"}},
        {"plain three states only selects", BS_3STATE, 2, Action::Press, true, false, Mode::Extended, {1, 1, 2, 1},
         {2}, {"SelChanged"}},
        {"a press on the text only selects", BS_AUTOCHECKBOX, 1, Action::Press, false, false, Mode::Extended,
         {1, 1, 1, 1}, {2}, {"SelChanged"}},
        {"a selected row under extended selection changes every selected row", BS_AUTOCHECKBOX, 1, Action::Press,
         true, true, Mode::Extended, {1, 0, 0, 0}, {1, 2, 3}, {"Command 40"}},
        {"disabled selected rows keep their checks", BS_AUTOCHECKBOX, 1, Action::Press, true, true, Mode::Extended,
         {1, 0, 0, 1}, {1, 2, 3}, {"Command 40"}, 3},
        {"multiple selection acts the same", BS_AUTOCHECKBOX, 1, Action::Press, true, true, Mode::Multiple,
         {1, 0, 0, 0}, {1, 2, 3}, {"Command 40"}},
        {"single selection changes the row alone and clicks", BS_AUTOCHECKBOX, 1, Action::Press, true, true,
         Mode::Single, {1, 1, 0, 1}, {2}, {"Click", "Command 40"}},
        {"a double click on a check box changes it twice", BS_AUTOCHECKBOX, 1, Action::DoubleClick, true, false,
         Mode::Extended, {1, 1, 1, 1}, {2}, {"Click", "SelChanged", "Command 40", "Command 40"}},
        {"a double click on the text is a double click", BS_AUTOCHECKBOX, 1, Action::DoubleClick, false, false,
         Mode::Extended, {1, 1, 1, 1}, {2}, {"SelChanged", "DblClick"}},
        {"a press on a disabled row is ignored", BS_AUTOCHECKBOX, 1, Action::Press, true, false, Mode::Extended,
         {1, 1, 1, 1}, {0}, {}, 2},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no check, selection or style carries over from the one
        // before.
        Sited s;
        if (c.mode != Mode::Extended) com::putProperty(s.dispatch.get(), check_list_box::ExtendedSel, false);
        if (c.mode == Mode::Multiple) com::putProperty(s.dispatch.get(), check_list_box::MultipleSel, true);
        // The mode writes above make the widget again, so pending events are run before the rows
        // and the style are set.
        drainEvents();
        com::putProperty(s.dispatch.get(), coll::Item, fourItems());
        // The three-state style comes first because setRowState ignores 2 under a two-state style.
        // The case's own style is written afterwards, and the row keeps its state, which is how an
        // indeterminate row can exist under BS_AUTOCHECKBOX.
        com::putProperty(s.dispatch.get(), check_list_box::CheckStyle, BS_AUTO3STATE);
        s.control->setRowState(2, c.start);
        com::putProperty(s.dispatch.get(), check_list_box::CheckStyle, c.style);
        if (c.disabledRow >= 0) s.control->setRowEnabled(c.disabledRow, false);
        // Without this step the fill's selection of row 0 stands, so the press on row 2 moves the
        // selection and SelChanged is expected.
        if (c.targetSelected) {
            s.list()->clearSelection();
            if (c.mode == Mode::Single) {
                s.list()->setCurrentRow(2);
            } else {
                for (int r = 1; r <= 3; ++r) s.list()->item(r)->setSelected(true);
            }
        }
        // Drops what the setup itself raised, ReadyCreate included, so the log holds only the
        // action's events.
        s.log.clear();
        const QPoint p = s.at(2, c.onCheck);
        if (c.action == Action::Press) {
            s.press(p);
        } else {
            s.doubleClick(p);
        }
        EXPECT_EQ(s.states(), c.states);
        EXPECT_EQ(s.selected(), c.selected);
        EXPECT_EQ(s.log, c.events);
    }
}

// A sink that throws out of Invoke itself, as a host outside the runtime's helpers can.
struct ThrowingSink : com::Object<ThrowingSink, DCollCheckListBoxEvents> {
    // Replaces Invoke as a whole, so the exception leaves the call itself and is not turned into a
    // result code on the way.
    com::HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*, com::VARIANT*,
                        com::EXCEPINFO*, uint32_t*) override {
        if (id == control::DISPID_DBLCLICK) throw std::runtime_error("the host's DblClick failed");
        return com::S_OK;
    }
};

// A double click on the text of row 1 raises DblClick, whose handler throws. The failure must be
// logged once under the host event context, and the row must still end up selected.
TEST(CollCheckListBox, AHostHandlerThatThrowsIsLoggedAndTheListGoesOn) {
    Sited s;
    com::putProperty(s.dispatch.get(), coll::Item, fourItems());
    auto thrower = com::make<ThrowingSink>();
    com::Advised link;
    ASSERT_EQ(link.advise(s.unknown.get(), DIID__DCollCheckListBoxEvents, static_cast<DCollCheckListBoxEvents*>(thrower.get())),
              com::S_OK);
    std::vector<ui::FailureReport> reports;
    // The hook holds a reference to the local vector, so it is taken off again before the
    // assertions, where an early return could otherwise leave it dangling.
    ui::setFailureHook([&](const ui::FailureReport& r) { reports.push_back(r); });
    s.doubleClick(s.at(1, false));
    ui::setFailureHook({});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report.mode, ui::Report::Mode::Log);
    EXPECT_STREQ(reports[0].report.context, control::kHostEventHandler.context);
    EXPECT_EQ(reports[0].text, "the host's DblClick failed");
    EXPECT_EQ(s.selected(), std::vector<int>{1});
}

TEST(CollCheckListBox, PressesOnNoRowAndTheSpaceBarChangeNoCheck) {
    Sited s;
    com::putProperty(s.dispatch.get(), coll::Item, fourItems());
    // Ten pixels under the last row, where no row lies. The press uses x 2, inside the check
    // column, so only the missing row can be the reason that nothing changes.
    const int below = s.list()->visualItemRect(s.list()->item(3)).bottom() + 10;
    s.log.clear();
    s.press(QPoint(2, below));
    EXPECT_EQ(s.states(), (std::vector<int32_t>{1, 1, 1, 1}));
    // Only the command is ruled out here; the test does not settle whether other events come from
    // a press on empty space.
    EXPECT_TRUE(std::find(s.log.begin(), s.log.end(), "Command 40") == s.log.end());
    EXPECT_EQ(s.control->hitTest(QPoint(2, below)).row, -1);
    s.list()->setFocus();
    s.list()->setCurrentRow(1);
    // Row 1 is current and the list has been given the focus, so the key would find a row to
    // change if the space bar acted on checks.
    QTest::keyClick(s.list(), Qt::Key_Space);
    EXPECT_EQ(s.states(), (std::vector<int32_t>{1, 1, 1, 1}));
    // States out of range of the rows, and indeterminate under a two-state style, are left alone.
    s.control->setRowState(7, 0);
    s.control->setRowState(-1, 0);
    s.control->setRowState(1, 2);
    EXPECT_EQ(s.states(), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST(CollCheckListBox, CheckStyleIsWriteOnlyAndGoesBackToAutomaticWithEveryWidget) {
    // Written before the widget exists: replaced when it is made.
    Sited s([](Sited& before) {
        com::putProperty(before.dispatch.get(), check_list_box::CheckStyle, BS_AUTO3STATE);
        EXPECT_EQ(before.control->checkStyle(), BS_AUTO3STATE);
    });
    EXPECT_EQ(s.control->checkStyle(), BS_AUTOCHECKBOX);
    EXPECT_EQ(putResult(s.dispatch.get(), check_list_box::CheckStyle, Variant(int32_t(3))), com::S_OK);
    // Reading must fail. Either exception type will do as long as it carries the code for a
    // property that cannot be read, and a read that succeeds is reported as a failure.
    try {
        com::getProperty(s.dispatch.get(), check_list_box::CheckStyle);
        ADD_FAILURE() << "CheckStyle was read";
    } catch (const com::DispatchException& e) {
        EXPECT_EQ(e.scode(), com::CTL_E_GETNOTSUPPORTED);
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::CTL_E_GETNOTSUPPORTED);
    }
    // Written after ReadyCreate: it stays, until a setting write makes the widget again.
    com::putProperty(s.dispatch.get(), check_list_box::CheckStyle, BS_AUTO3STATE);
    s.control->setModified(false);
    com::putProperty(s.dispatch.get(), coll::Item, fourItems());
    // A filled row starts at 1, and three states take 1 to 2, which shows that the style outlived
    // the Item write.
    s.press(s.at(0, true));
    EXPECT_EQ(s.control->rowState(0), 2);
    // The new widget goes back to the two-state style, and the refill checks every row, so the 2
    // in row 0 is gone.
    com::putProperty(s.dispatch.get(), check_list_box::Sort, true);
    EXPECT_EQ(s.control->checkStyle(), BS_AUTOCHECKBOX);
    EXPECT_EQ(s.states(), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_TRUE(s.control->isModified());
    drainEvents();
    // One for the widget made at siting and one for the widget made by the Sort write. Pending
    // events are run first so that the second is in the log.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "ReadyCreate"), 2);
}

TEST(CollCheckListBox, ANewFontSetsTheRowHeightAgain) {
    Sited s;
    com::putProperty(s.dispatch.get(), coll::Item, fourItems());
    auto height = [&] { return s.list()->visualItemRect(s.list()->item(0)).height(); };
    const int before = height();
    // A CY counts ten-thousandths, so 280000 is 28 points.
    Ptr<com::IDispatch> font(com::createFont(com::FontDescription{.name = "IPAGothic", .size = com::CY{280000}}).get());
    com::putProperty(s.dispatch.get(), control::DISPID_FONT, font);
    EXPECT_EQ(s.list()->font().pointSizeF(), 28.0);
    // Exactly the minimum: the 2 pixels from the first fill do not survive a font change. The row
    // is still taller than before because the font is so much larger.
    EXPECT_EQ(height(), s.control->minimumRowHeight());
    EXPECT_GT(height(), before);
}

// CheckedItem answers an empty collection in every mode. SelectedItem does so only where several
// rows can be selected; in single mode it answers null.
TEST(CollCheckListBox, AnEmptyCollectionAnswersEmptyCollectionsOrNull) {
    struct Case {
        Mode mode;
        bool selectedIsCollection;
    } cases[] = {{Mode::Extended, true}, {Mode::Multiple, true}, {Mode::Single, false}};
    for (const Case& c : cases) {
        Sited s;
        if (c.mode != Mode::Extended) com::putProperty(s.dispatch.get(), check_list_box::ExtendedSel, false);
        if (c.mode == Mode::Multiple) com::putProperty(s.dispatch.get(), check_list_box::MultipleSel, true);
        com::putProperty(s.dispatch.get(), coll::Item, collectionOf({}));
        const auto checked = com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown();
        ASSERT_TRUE(checked);
        EXPECT_TRUE(itemsOf(checked.get()).empty());
        const auto selected = com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown();
        EXPECT_EQ(static_cast<bool>(selected), c.selectedIsCollection);
        if (selected) {
            EXPECT_TRUE(itemsOf(selected.get()).empty());
        }
    }
}

TEST(CollCheckListBox, AFailingCollectionFailsTheWriteAndKeepsItsRowsUnchecked) {
    Sited s;
    EXPECT_EQ(putResult(s.dispatch.get(), coll::Item, Variant(failingCollection(4, 3, com::E_ACCESSDENIED).get())),
              com::E_ACCESSDENIED);
    // The two rows read before the failure stay in the list, and the write hands back the
    // collection's own error code. Drawing must be on again as well, or the list would stay frozen
    // after a failed fill.
    EXPECT_EQ(s.control->rowCount(), 2);
    EXPECT_TRUE(s.list()->updatesEnabled());
}

// Rows are found by object identity, not by name. Once row 1 holds another object, the old one is
// found nowhere (-1), and asking for row 9 of four gives null.
TEST(CollCheckListBox, RowItemsAreReachedThroughAccessors) {
    Sited s;
    const auto value = fourItems();
    com::putProperty(s.dispatch.get(), coll::Item, value);
    const auto items = itemsOf(value.get());
    EXPECT_EQ(s.control->findRow(items[2].get()), 2);
    EXPECT_TRUE(com::sameObject(s.control->rowItem(3).get(), items[3].get()));
    const auto other = bagItem("other");
    s.control->setRowItem(1, other);
    EXPECT_EQ(s.control->findRow(other.get()), 1);
    EXPECT_EQ(s.control->findRow(items[1].get()), -1);
    EXPECT_EQ(s.control->rowItem(9), nullptr);
}

// Counts the pixels darker than a grey level, with the rectangle cut to the image. QRect's right
// and bottom are the last pixels inside, hence the inclusive bounds. A grey of 128 counts with a
// limit of 200 but not with 96 or 80.
int darkPixels(const QImage& image, const QRect& r, int below = 96) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (qGray(image.pixel(x, y)) < below) ++n;
    return n;
}

TEST(ListPanelDrawing, TheCheckListBoxDrawsEachRowsCheckThenItsText) {
    Sited s;
    com::putProperty(s.dispatch.get(), coll::Item, collectionOf({bagItem("MMMM"), bagItem("WWWW"), bagItem("MMMM")}));
    QListWidget* list = s.list();
    // Selection and current row are both removed, so that no highlight or focus frame colours the
    // pixels compared below.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    s.control->setRowState(1, 0);
    s.control->setRowEnabled(2, false);
    drainEvents();
    // Grabbed from the viewport, so the image and visualItemRect share one origin.
    const QImage shot = list->viewport()->grab().toImage();
    const int cw = s.control->checkWidth();
    // Covers the columns from the first x up to but not including the second: cw + 2 to cw + 4 is
    // two columns wide, the gap between check and text.
    auto part = [&](int row, int from, int to) {
        const QRect r = list->visualItemRect(list->item(row));
        return QRect(from, r.top(), to - from, r.height());
    };
    // The check image of a checked row differs from an unchecked one; the text starts after it.
    EXPECT_NE(shot.copy(part(0, 1, cw + 1)), shot.copy(part(1, 1, cw + 1)));
    EXPECT_GT(darkPixels(shot, part(0, cw + 4, cw + 60)), 10);
    EXPECT_EQ(darkPixels(shot, part(0, cw + 2, cw + 4)), 0);
    // A disabled row's text is grey.
    EXPECT_EQ(darkPixels(shot, part(2, cw + 4, cw + 60), 80), 0);
    // Together with the check above this brackets the colour: nothing darker than 80, yet more
    // than ten pixels darker than 200, so the text is there and is grey.
    EXPECT_GT(darkPixels(shot, part(2, cw + 4, cw + 60), 200), 10);
}

}  // namespace
