// What the five controls' style settings show, in one table: control x setting x value -> what
// the widget then does or draws (row order, redraw, whole rows, typed search, the edit's width,
// branch lines, whole-row and unfocused selection, hot rows, grid lines). Every case runs twice:
// set before the widget is made, and set on a widget that already shows the collection. Below it,
// changes made in place to the controls' font objects.
#include "listpanel_fixture.h"
#include "testing/item_view_looks.h"
#include "platform/com/gui/ole_font.h"
#include "uicontrols/listpanel/coll_check_list_box.h"
#include "uicontrols/listpanel/coll_combo_box.h"
#include "uicontrols/listpanel/coll_list_box.h"
#include "uicontrols/listpanel/coll_list_view.h"
#include "uicontrols/listpanel/coll_tree_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

using namespace lp_testing;
using namespace listpanel;
using com::Ptr;
using com::Variant;

namespace {

using torvek_testing::drawnAlong;
using torvek_testing::labelHighlighted;
using torvek_testing::rowEndHighlighted;
using torvek_testing::shotOf;
using torvek_testing::unfocus;

// A control of any of the five kinds, made windowless and sited on demand.
using AnySited = torvek_testing::SitedControl;
// Where every control in this file is sited. Its 240 pixels of width matter to the AutoHScroll
// cases, which type 200 letters and rely on their not fitting.
const QRect kSiteRect(10, 10, 240, 200);

// The font test prints the kind as a number in its trace, counted from ListBox as 0 to TreeView as
// 4.
enum class Kind { ListBox, ComboBox, CheckListBox, ListView, TreeView };

// Makes the control without siting it, so the caller can apply settings before the widget exists.
// A new kind needs a case here; a value that matches none gives null.
std::unique_ptr<AnySited> makeControl(Kind kind) {
    switch (kind) {
    case Kind::ListBox: return AnySited::make<CollListBox>();
    case Kind::ComboBox: return AnySited::make<CollComboBox>();
    case Kind::CheckListBox: return AnySited::make<CollCheckListBox>();
    case Kind::ListView: return AnySited::make<CollListView>();
    case Kind::TreeView: return AnySited::make<CollTreeView>();
    }
    return nullptr;
}

// The names are deliberately out of alphabetical order, so sorting shows: "apple" moves from index
// 1 to row 0. Each call builds a new collection.
Ptr<com::IUnknown> fruit() { return collectionOf({bagItem("cherry"), bagItem("apple"), bagItem("banana")}, "fruit"); }

// The root "fruit" with two leaves and a folder of one.
Ptr<com::IUnknown> fruitTree() {
    return collectionOf({bagItem("leaf one"), bagItem("leaf two"), collectionOf({bagItem("inner")}, "folder")}, "fruit");
}

// Serves the list box and the check list box, whose widgets are both QListWidgets. Without such a
// widget the result is empty, so the comparison in the case fails instead of reading through null.
std::vector<std::string> listTexts(const AnySited& s) {
    std::vector<std::string> out;
    auto* view = s.as<QListWidget>();
    for (int i = 0; view && i < view->count(); ++i) out.push_back(view->item(i)->text().toStdString());
    return out;
}

// The root is the collection itself, so its first child is the first member. The tree must have
// been filled before this is called.
QTreeWidgetItem* leafOne(QTreeWidget* t) { return t->topLevelItem(0)->child(0); }

// Where the horizontal branch line of the first leaf runs (icons are off in these cases).
bool branchLineShown(const AnySited& s) {
    auto* t = s.as<QTreeWidget>();
    return torvek_testing::branchLineShown(t, leafOne(t));
}

// Moves the pointer off the control, so a first picture is taken with no row under it.
void pointerAway(AnySited& s) { torvek_testing::pointerAway(s.host.window); }

// A failed ASSERT returns from this helper only; the case that called it goes on with its own
// checks.
void focus(AnySited& s, QAbstractItemView* v) { ASSERT_TRUE(torvek_testing::focus(s.host.window, v)); }

// One row of the table: the setting id is given value on a control of the given kind, and observe
// then checks the widget. The settings in before are made ahead of siting in both runs, so they
// are conditions of the case and not what it tests. items is a function so that each of the two
// runs gets a collection of its own.
struct StyleCase {
    const char* what;
    Kind kind;
    com::DISPID id;
    bool value;
    std::vector<std::pair<com::DISPID, bool>> before;  // other settings made first
    std::function<Ptr<com::IUnknown>()> items;          // what the control shows; null: nothing
    std::function<void(AnySited&)> observe;             // checks what the widget shows
};

std::vector<StyleCase> styleCases() {
    namespace L = list_box;
    namespace K = check_list_box;
    namespace B = combo_box;
    namespace V = list_view;
    namespace T = tree_view;
    // Both lists are locals, and the cases run after this function has returned; the lambdas that
    // use them therefore capture by value.
    const std::vector<std::string> collectionOrder = {"cherry", "apple", "banana"};
    const std::vector<std::string> sorted = {"apple", "banana", "cherry"};
    return {
        {"list box: Sort inserts in order", Kind::ListBox, L::Sort, true, {}, fruit,
         [=](AnySited& s) { EXPECT_EQ(listTexts(s), sorted); }},
        {"list box: no Sort keeps the collection's order", Kind::ListBox, L::Sort, false, {}, fruit,
         [=](AnySited& s) { EXPECT_EQ(listTexts(s), collectionOrder); }},
        {"check list box: Sort inserts in order", Kind::CheckListBox, K::Sort, true, {}, fruit,
         [=](AnySited& s) {
             EXPECT_EQ(listTexts(s), sorted);
             // Each row keeps its own item through the sort.
             auto* c = static_cast<CollCheckListBox*>(s.core);
             // Member 1 of the collection is "apple", which sorts to row 0, so findRow must answer
             // 0 for it. The cast is sound because this case's kind makes a CollCheckListBox.
             EXPECT_EQ(c->findRow(itemsOf(c->item().get())[1].get()), 0);
         }},
        {"check list box: no Sort keeps the collection's order", Kind::CheckListBox, K::Sort, false, {}, fruit,
         [=](AnySited& s) { EXPECT_EQ(listTexts(s), collectionOrder); }},
        {"list box: NoRedraw suspends drawing until a fill", Kind::ListBox, L::NoRedraw, true, {}, nullptr,
         [](AnySited& s) {
             // The case has no items, so the test loop has not filled the control and drawing is
             // still off. The put on the next line is the first fill, and it turns drawing on
             // again.
             EXPECT_FALSE(s.widget()->updatesEnabled());
             s.put(coll::Item, fruit());
             EXPECT_TRUE(s.widget()->updatesEnabled());
         }},
        {"list box: without NoRedraw it draws at once", Kind::ListBox, L::NoRedraw, false, {}, nullptr,
         [](AnySited& s) { EXPECT_TRUE(s.widget()->updatesEnabled()); }},
        {"check list box: NoRedraw suspends drawing until a fill", Kind::CheckListBox, K::NoRedraw, true, {}, nullptr,
         [](AnySited& s) {
             EXPECT_FALSE(s.widget()->updatesEnabled());
             s.put(coll::Item, fruit());
             EXPECT_TRUE(s.widget()->updatesEnabled());
         }},
        {"list box: without NoIntegralHeight only whole rows show", Kind::ListBox, L::NoIntegralHeight, false, {},
         fruit,
         [](AnySited& s) {
             auto* v = s.as<QListWidget>();
             const int row = v->sizeHintForRow(0);
             // Four and a half rows: with rows of 18 pixels the widget becomes 72 + 9 = 81 pixels
             // high, and the viewport must shrink to the 72 that four whole rows take.
             v->resize(v->width(), row * 4 + row / 2);
             EXPECT_EQ(v->viewport()->height(), row * 4);
         }},
        {"list box: NoIntegralHeight lets the last row show in part", Kind::ListBox, L::NoIntegralHeight, true, {},
         fruit,
         [](AnySited& s) {
             auto* v = s.as<QListWidget>();
             const int row = v->sizeHintForRow(0);
             v->resize(v->width(), row * 4 + row / 2);
             // Here the viewport keeps all the room inside the frame. With rows of 18 pixels and a
             // frame of one pixel it is 79 high, which leaves 7 pixels of a further row.
             EXPECT_EQ(v->viewport()->height(), v->contentsRect().height());
             EXPECT_NE(v->viewport()->height() % row, 0);
         }},
        {"list box: HasStrings finds rows by typed letters", Kind::ListBox, L::HasStrings, true, {}, fruit,
         [](AnySited& s) {
             auto* v = s.as<QListWidget>();
             QTest::keyClicks(v, "b");
             // "banana" is the member at index 2, and this list is not sorted.
             EXPECT_EQ(v->currentRow(), 2);
         }},
        {"list box: without HasStrings typed letters find nothing", Kind::ListBox, L::HasStrings, false, {}, fruit,
         [](AnySited& s) {
             auto* v = s.as<QListWidget>();
             QTest::keyClicks(v, "b");
             // The current row stays at 0, where the fill put it.
             EXPECT_EQ(v->currentRow(), 0);
         }},
        {"combo box: without AutoHScroll the edit stops at its edge", Kind::ComboBox, B::AutoHScroll, false,
         {{B::DropDownList, false}}, fruit,
         [](AnySited& s) {
             QLineEdit* edit = s.as<QComboBox>()->lineEdit();
             // DropDownList is switched off for this case because a QComboBox has a line edit only
             // while it is editable.
             ASSERT_NE(edit, nullptr);
             edit->clear();
             QTest::keyClicks(edit, QString(200, QLatin1Char('x')));
             EXPECT_GT(edit->text().size(), 0);
             EXPECT_LT(edit->text().size(), 200);
             // The limit is the drawn width and not a number of letters, so the text that was
             // accepted is measured in the edit's own font. The two checks before it make sure
             // that typing worked and was then cut short.
             EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
         }},
        {"combo box: AutoHScroll scrolls on past the edge", Kind::ComboBox, B::AutoHScroll, true,
         {{B::DropDownList, false}}, fruit,
         [](AnySited& s) {
             QLineEdit* edit = s.as<QComboBox>()->lineEdit();
             ASSERT_NE(edit, nullptr);
             edit->clear();
             QTest::keyClicks(edit, QString(200, QLatin1Char('x')));
             // All 200 letters are kept, though they are wider than the edit.
             EXPECT_EQ(edit->text().size(), 200);
         }},
        {"tree view: HasLines draws branch lines", Kind::TreeView, T::HasLines, true, {}, fruitTree,
         [](AnySited& s) { EXPECT_TRUE(branchLineShown(s)); }},
        {"tree view: without HasLines no lines", Kind::TreeView, T::HasLines, false, {}, fruitTree,
         [](AnySited& s) { EXPECT_FALSE(branchLineShown(s)); }},
        {"tree view: FullRowSelect highlights the whole row", Kind::TreeView, T::FullRowSelect, true,
         {{T::HasLines, false}, {T::ShowSelAlways, true}, {T::ShowIcon, false}}, fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             // The case selects nothing itself: the root is the selected row after a fill.
             // ShowSelAlways keeps the selection drawn without the focus, and HasLines is off
             // because branch lines take precedence over whole-row selection, as a later case
             // shows.
             EXPECT_TRUE(rowEndHighlighted(t, t->visualItemRect(t->topLevelItem(0))));
         }},
        {"tree view: without FullRowSelect only the label", Kind::TreeView, T::FullRowSelect, false,
         {{T::HasLines, false}, {T::ShowSelAlways, true}, {T::ShowIcon, false}}, fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             const QRect root = t->visualItemRect(t->topLevelItem(0));
             // Proves that the selection is being drawn at all; without this check an unselected
             // root would pass the next line too.
             EXPECT_TRUE(labelHighlighted(t, root));
             EXPECT_FALSE(rowEndHighlighted(t, root));
         }},
        {"tree view: FullRowSelect gives way to branch lines", Kind::TreeView, T::FullRowSelect, true,
         {{T::HasLines, true}, {T::ShowSelAlways, true}, {T::ShowIcon, false}}, fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             // Differs from the first FullRowSelect case only in HasLines, so the missing
             // highlight at the row's end is due to the branch lines.
             EXPECT_FALSE(rowEndHighlighted(t, t->visualItemRect(t->topLevelItem(0))));
         }},
        {"tree view: ShowSelAlways shows the selection without the focus", Kind::TreeView, T::ShowSelAlways, true,
         {{T::ShowIcon, false}}, fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             unfocus(t);
             EXPECT_TRUE(labelHighlighted(t, t->visualItemRect(t->topLevelItem(0))));
         }},
        {"tree view: without ShowSelAlways the selection shows with the focus only", Kind::TreeView,
         T::ShowSelAlways, false, {{T::ShowIcon, false}}, fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             const QRect root = t->visualItemRect(t->topLevelItem(0));
             unfocus(t);
             // Checked in both states: hidden without the focus, then visible with it. The second
             // half shows that the root was selected all along.
             EXPECT_FALSE(labelHighlighted(t, root));
             focus(s, t);
             EXPECT_TRUE(labelHighlighted(t, root));
         }},
        {"tree view: HotTracking marks the row under the pointer", Kind::TreeView, T::HotTracking, true, {},
         fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             pointerAway(s);
             // Taken with the pointer away from the rows. The whole picture is compared later, so
             // any mark will do and the case does not depend on how a hot row looks.
             const QImage before = shotOf(t);
             QTest::mouseMove(t->viewport(), t->visualItemRect(leafOne(t)).center());
             // Lets the repaint caused by the move take place before the second picture is taken.
             drainEvents();
             EXPECT_NE(shotOf(t), before);
         }},
        {"tree view: without HotTracking the pointer changes nothing", Kind::TreeView, T::HotTracking, false, {},
         fruitTree,
         [](AnySited& s) {
             auto* t = s.as<QTreeWidget>();
             pointerAway(s);
             const QImage before = shotOf(t);
             QTest::mouseMove(t->viewport(), t->visualItemRect(leafOne(t)).center());
             drainEvents();
             // The same steps as with HotTracking on, but the two pictures must be equal, so
             // nothing else in the tree may change its look between them.
             EXPECT_EQ(shotOf(t), before);
         }},
        {"list view: GridLines draws lines between rows", Kind::ListView, V::GridLines, true, {}, fruit,
         [](AnySited& s) {
             auto* v = s.as<QTreeWidget>();
             const QRect r = v->visualItemRect(v->topLevelItem(0));
             // Looks along the bottom pixel line of the first row, one pixel in from either end.
             EXPECT_TRUE(drawnAlong(v, QPoint(r.left() + 1, r.bottom()), QPoint(r.right() - 1, r.bottom())));
         }},
        {"list view: without GridLines none", Kind::ListView, V::GridLines, false, {}, fruit,
         [](AnySited& s) {
             auto* v = s.as<QTreeWidget>();
             const QRect r = v->visualItemRect(v->topLevelItem(0));
             EXPECT_FALSE(drawnAlong(v, QPoint(r.left() + 1, r.bottom()), QPoint(r.right() - 1, r.bottom())));
         }},
        {"list view: ShowSelAlways shows the selection without the focus", Kind::ListView, V::ShowSelAlways, true,
         {{V::ShowIcon, false}}, fruit,
         [](AnySited& s) {
             auto* v = s.as<QTreeWidget>();
             // The case selects row 1 itself, so it does not depend on what a fill chooses in a
             // list view.
             v->topLevelItem(1)->setSelected(true);
             unfocus(v);
             EXPECT_TRUE(labelHighlighted(v, v->visualItemRect(v->topLevelItem(1))));
         }},
        {"list view: without ShowSelAlways the selection shows with the focus only", Kind::ListView,
         V::ShowSelAlways, false, {{V::ShowIcon, false}}, fruit,
         [](AnySited& s) {
             auto* v = s.as<QTreeWidget>();
             v->topLevelItem(1)->setSelected(true);
             const QRect row = v->visualItemRect(v->topLevelItem(1));
             unfocus(v);
             // The row is selected throughout; only the focus changes between this check and the
             // last one.
             EXPECT_FALSE(labelHighlighted(v, row));
             focus(s, v);
             EXPECT_TRUE(labelHighlighted(v, row));
         }},
    };
}

// Runs each case in two orders, because a setting takes effect by two routes: it is read when the
// widget is made, or it is applied to a widget that already shows its content. Both must end in
// the same look, so one observe serves both. The control is made anew for each run and nothing
// carries over.
TEST(ListPanelStyles, EachSettingShowsInTheWidgetWhenMadeAndWhenSetLater) {
    for (const StyleCase& c : styleCases()) {
        for (const bool atCreation : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (atCreation ? ", set before the widget" : ", set later"));
            auto s = makeControl(c.kind);
            for (const auto& [id, on] : c.before) s->set(id, on);
            if (atCreation) {
                // First order: the setting, then the site, which makes the widget, then the
                // content.
                s->set(c.id, c.value);
                s->site(kSiteRect);
                if (c.items) s->put(coll::Item, c.items());
            } else {
                // Second order: the widget exists and is filled before the setting arrives.
                s->site(kSiteRect);
                if (c.items) s->put(coll::Item, c.items());
                s->set(c.id, c.value);
            }
            // Queued work is finished first, so the checks see the settled widget. They fetch it
            // through the control, as it may have been replaced when the setting was written.
            drainEvents();
            ASSERT_NE(s->widget(), nullptr);
            c.observe(*s);
        }
    }
}

// A change made through the font object the control hands out reaches the widget, as a new font
// object written to Font does, and the host hears of it.
TEST(ListPanelStyles, FontObjectChangedInPlaceReachesTheWidget) {
    // One edit to a font: make writes a property of the font object, and shows tells whether a
    // widget's font has taken it on.
    struct Change {
        const char* what;
        std::function<void(com::IDispatch*)> make;
        std::function<bool(const QFont&)> shows;
    };
    // COM's currency type counts in ten-thousandths, so 200000 is 20 points. The name is compared
    // with the family that toQFont yields for it and not with the literal text.
    const Change changes[] = {
        {"size", [](com::IDispatch* f) { com::putProperty(f, com::DISPID_FONT_SIZE, com::CY{200000}); },
         [](const QFont& f) { return f.pointSizeF() == 20.0; }},
        {"bold", [](com::IDispatch* f) { com::putProperty(f, com::DISPID_FONT_BOLD, true); },
         [](const QFont& f) { return f.bold(); }},
        {"name", [](com::IDispatch* f) { com::putProperty(f, com::DISPID_FONT_NAME, std::string("Serif Test Face")); },
         [](const QFont& f) { return f.family() == com::toQFont({.name = "Serif Test Face"}).family(); }},
    };
    // Five kinds with three changes each give fifteen runs, every one on a new control.
    for (const Kind kind : {Kind::ListBox, Kind::ComboBox, Kind::CheckListBox, Kind::ListView, Kind::TreeView}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(testing::Message() << "control " << static_cast<int>(kind) << ", " << c.what);
            auto s = makeControl(kind);
            s->site(kSiteRect);
            s->put(coll::Item, fruitTree());
            auto persist = s->unknown.query<control::IPersistStreamInit>();
            persist->InitNew();
            // The change must not be visible beforehand, or the check after it would prove
            // nothing.
            EXPECT_FALSE(c.shows(s->widget()->font()));
            Ptr<com::IDispatch> font = com::getProperty(s->dispatch.get(), control::DISPID_FONT).toDispatch();
            ASSERT_NE(font, nullptr);
            c.make(font.get());
            // No events are processed in between: the widget must have the new font by the time
            // the property write returns.
            EXPECT_TRUE(c.shows(s->widget()->font()));
            // IsDirty answers S_OK when there are unsaved changes, so the host learns that the
            // edited font has to be saved.
            EXPECT_EQ(persist->IsDirty(), com::S_OK);
            // A font object written later is the one followed from then on.
            com::putProperty(s->dispatch.get(), control::DISPID_FONT, Ptr<com::IDispatch>(com::createFont({}).get()));
            // Writing a font object with default values replaces the edited one, so the change
            // disappears from the widget.
            EXPECT_FALSE(c.shows(s->widget()->font()));
            // Asked for again after the replacement; the same edit on this object must take effect
            // just as it did on the first.
            Ptr<com::IDispatch> next = com::getProperty(s->dispatch.get(), control::DISPID_FONT).toDispatch();
            c.make(next.get());
            EXPECT_TRUE(c.shows(s->widget()->font()));
            // 90000 is 9 points. In the size case a control still following the old object would
            // fall from 20 points to 9 and fail the next line.
            com::putProperty(font.get(), com::DISPID_FONT_SIZE, com::CY{90000});  // the old object: no effect
            EXPECT_TRUE(c.shows(s->widget()->font()));
        }
    }
}

}  // namespace
