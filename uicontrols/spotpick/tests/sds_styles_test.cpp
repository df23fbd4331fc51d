// What the tree's and the list's style settings show, in one table: control x setting x value ->
// what the widget draws (branch lines, whole-row and unfocused selection, the hot row), each set
// before the widget is made and on a shown widget; hover selection with the pointer itself; and
// changes made in place to the controls' font objects.
#include "platform/com/control/control_site.h"
#include "platform/com/gui/ole_font.h"
#include "spotpick_fixture.h"
#include "testing/item_view_looks.h"
#include "uicontrols/spotpick/sds_list.h"
#include "uicontrols/spotpick/sds_tree.h"

#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace sp_testing;
using namespace spotpick;
using com::Ptr;

namespace {

using torvek_testing::drawnAlong;
using torvek_testing::labelHighlighted;
using torvek_testing::releaseButtons;
using torvek_testing::rowEndHighlighted;
using torvek_testing::shotOf;
using torvek_testing::unfocus;

// The pointer is moved through the screen: a window of its own, where no other test's window
// lies, gets the moves.
void awayFromOtherWindows(Host& host) {
    host.window.move(1500, 1200);
    drainEvents();
}

// The tree or the list, made windowless and sited on demand, away from other windows.
using AnySited = torvek_testing::SitedControl;
void site(AnySited& s) {
    awayFromOtherWindows(s.host);
    s.site(QRect(10, 10, 300, 220));
}
QAbstractItemView* viewOf(const AnySited& s) { return s.as<QAbstractItemView>(); }

// "root" with two spots and a folder holding one spot.
Ptr<MemoryContainer> spots() {
    auto c = memoryContainer("root", "r");
    c->addSpot("first", "1", 0);
    c->addSpot("second", "2", 1);
    c->addFolder("folder", "f", 2)->addSpot("inside", "in", 0);
    return c;
}

QTreeWidget* treeOf(const AnySited& s) { return qobject_cast<QTreeWidget*>(viewOf(s)); }
// The first spot under the top item (ShowLeaf is on in the tree cases).
QTreeWidgetItem* firstLeaf(const AnySited& s) { return treeOf(s)->topLevelItem(0)->child(0); }

bool branchLineShown(const AnySited& s) { return torvek_testing::branchLineShown(treeOf(s), firstLeaf(s)); }
// The top item's label starts after its image.
QRect topLabel(const AnySited& s) {
    QTreeWidget* t = treeOf(s);
    return t->visualItemRect(t->topLevelItem(0)).adjusted(t->iconSize().width() + 6, 0, 0, 0);
}
// The list's second row, in its name column.
QRect listRow(const AnySited& s) {
    QAbstractItemView* v = viewOf(s);
    return v->visualRect(v->model()->index(1, 1));
}

void pointerAway(AnySited& s) { torvek_testing::pointerAway(s.host.window); }

void focus(AnySited& s, QAbstractItemView* v) { ASSERT_TRUE(torvek_testing::focus(s.host.window, v)); }

enum class Kind { Tree, List };

struct StyleCase {
    const char* what;
    Kind kind;
    com::DISPID id;
    bool value;
    std::vector<std::pair<com::DISPID, bool>> before;
    std::function<void(AnySited&)> observe;
};

std::vector<StyleCase> styleCases() {
    namespace T = sds_tree;
    namespace L = sds_list;
    return {
        {"tree: HasLines draws branch lines", Kind::Tree, T::HasLines, true, {}, [](AnySited& s) {
             EXPECT_TRUE(branchLineShown(s));
         }},
        {"tree: without HasLines no lines", Kind::Tree, T::HasLines, false, {}, [](AnySited& s) {
             EXPECT_FALSE(branchLineShown(s));
         }},
        {"tree: FullRowSelect highlights the whole row", Kind::Tree, T::FullRowSelect, true,
         {{T::HasLines, false}, {T::ShowSelAlways, true}},
         [](AnySited& s) { EXPECT_TRUE(rowEndHighlighted(viewOf(s), topLabel(s))); }},
        {"tree: without FullRowSelect only the label", Kind::Tree, T::FullRowSelect, false,
         {{T::HasLines, false}, {T::ShowSelAlways, true}},
         [](AnySited& s) {
             EXPECT_TRUE(labelHighlighted(viewOf(s), topLabel(s)));
             EXPECT_FALSE(rowEndHighlighted(viewOf(s), topLabel(s)));
         }},
        {"tree: FullRowSelect gives way to branch lines", Kind::Tree, T::FullRowSelect, true,
         {{T::HasLines, true}, {T::ShowSelAlways, true}},
         [](AnySited& s) {
             unfocus(viewOf(s));  // the focus frame may span the row; the highlight does not
             EXPECT_FALSE(rowEndHighlighted(viewOf(s), topLabel(s)));
         }},
        {"tree: ShowSelAlways shows the selection without the focus", Kind::Tree, T::ShowSelAlways, true, {},
         [](AnySited& s) {
             unfocus(viewOf(s));
             EXPECT_TRUE(labelHighlighted(viewOf(s), topLabel(s)));
         }},
        {"tree: without ShowSelAlways the selection shows with the focus only", Kind::Tree, T::ShowSelAlways, false,
         {},
         [](AnySited& s) {
             unfocus(viewOf(s));
             EXPECT_FALSE(labelHighlighted(viewOf(s), topLabel(s)));
             focus(s, viewOf(s));
             EXPECT_TRUE(labelHighlighted(viewOf(s), topLabel(s)));
         }},
        {"tree: HotTracking marks the item under the pointer", Kind::Tree, T::HotTracking, true, {},
         [](AnySited& s) {
             pointerAway(s);
             const QImage before = shotOf(viewOf(s));
             QTest::mouseMove(viewOf(s)->viewport(), treeOf(s)->visualItemRect(firstLeaf(s)).center());
             drainEvents();
             EXPECT_NE(shotOf(viewOf(s)), before);
         }},
        {"tree: without HotTracking the pointer changes nothing", Kind::Tree, T::HotTracking, false, {},
         [](AnySited& s) {
             pointerAway(s);
             const QImage before = shotOf(viewOf(s));
             QTest::mouseMove(viewOf(s)->viewport(), treeOf(s)->visualItemRect(firstLeaf(s)).center());
             drainEvents();
             EXPECT_EQ(shotOf(viewOf(s)), before);
         }},
        {"list: ShowSelAlways shows the selection without the focus", Kind::List, L::ShowSelAlways, true, {},
         [](AnySited& s) {
             static_cast<SdsList*>(s.core)->selectRow(1);
             unfocus(viewOf(s));
             EXPECT_TRUE(labelHighlighted(viewOf(s), listRow(s)));
         }},
        {"list: without ShowSelAlways the selection shows with the focus only", Kind::List, L::ShowSelAlways, false,
         {},
         [](AnySited& s) {
             static_cast<SdsList*>(s.core)->selectRow(1);
             unfocus(viewOf(s));
             EXPECT_FALSE(labelHighlighted(viewOf(s), listRow(s)));
             focus(s, viewOf(s));
             EXPECT_TRUE(labelHighlighted(viewOf(s), listRow(s)));
         }},
        {"list: GridLines draws the cells' edges", Kind::List, L::GridLines, true, {}, [](AnySited& s) {
             const QRect r = listRow(s);
             EXPECT_TRUE(drawnAlong(viewOf(s), QPoint(r.left() + 1, r.bottom() + 1), QPoint(r.right() - 1, r.bottom() + 1)) ||
                         drawnAlong(viewOf(s), QPoint(r.left() + 1, r.bottom()), QPoint(r.right() - 1, r.bottom())));
         }},
    };
}

TEST(SpotPickStyles, EachSettingShowsInTheWidgetWhenMadeAndWhenSetLater) {
    for (const StyleCase& c : styleCases()) {
        for (const bool atCreation : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (atCreation ? ", set before the widget" : ", set later"));
            auto s = c.kind == Kind::Tree ? AnySited::make<SdsTree>() : AnySited::make<SdsList>();
            auto root = spots();
            if (c.kind == Kind::Tree) s->set(sds_tree::ShowLeaf, true);
            for (const auto& [id, on] : c.before) s->set(id, on);
            const com::DISPID container = c.kind == Kind::Tree ? sds_tree::RootContainer : sds_list::CurrentContainer;
            if (atCreation) s->set(c.id, c.value);
            com::putProperty(s->dispatch.get(), container, asUnknown(root));
            site(*s);
            if (!atCreation) s->set(c.id, c.value);
            drainEvents();
            ASSERT_NE(viewOf(*s), nullptr);
            c.observe(*s);
        }
    }
}

// HoverSelect with the pointer: resting on a row selects it, one click on a folder row opens it
// (and the host hears DblClick, as from a double click); without it a click only selects.
TEST(SpotPickStyles, HoverSelectSelectsTheRestedOnRowAndOpensOnOneClick) {
    for (const bool hover : {true, false}) {
        SCOPED_TRACE(hover ? "HoverSelect" : "no HoverSelect");
        Host host;
        awayFromOtherWindows(host);
        auto site = control::ControlSite::create(kSdsListProgId, &host.window, {.id = 1, .rect = QRect(10, 10, 360, 220)});
        auto* view = qobject_cast<QTableView*>(site->widget());
        ASSERT_NE(view, nullptr);
        std::map<com::DISPID, int> events;
        for (com::DISPID id : {sds_list_events::FolderChanged, control::DISPID_DBLCLICK, control::DISPID_CLICK})
            site->onEvent(id, [&events, id](control::EventArgs&) { ++events[id]; });
        com::putProperty(site->dispatch().get(), sds_list::ShowFolder, true);
        com::putProperty(site->dispatch().get(), sds_list::HoverSelect, hover);
        auto root = spots();
        com::putProperty(site->dispatch().get(), sds_list::CurrentContainer, asUnknown(root));
        drainEvents();
        ASSERT_EQ(view->model()->rowCount(), 3);
        const auto rowPoint = [&](int r) { return view->visualRect(view->model()->index(r, 1)).center(); };
        const auto selected = [&] { return view->selectionModel()->selectedRows(); };
        const int folderRow = view->model()->index(0, 1).data().toString() == "folder" ? 0 : 2;
        const int spotRow = folderRow == 0 ? 1 : 0;
        if (hover) {
            releaseButtons(&host.window);
            QTest::mouseMove(view->viewport(), rowPoint(spotRow));
            EXPECT_TRUE(runUntil([&] { return selected().size() == 1 && selected().front().row() == spotRow; }));
            // The pointer moves on to the folder and rests there.
            QTest::mouseMove(view->viewport(), rowPoint(folderRow));
            EXPECT_TRUE(runUntil([&] { return selected().size() == 1 && selected().front().row() == folderRow; }));
        }
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(folderRow));
        drainEvents();
        EXPECT_EQ(events[control::DISPID_CLICK], 1);
        if (hover) {
            EXPECT_EQ(events[sds_list_events::FolderChanged], 1);
            EXPECT_EQ(events[control::DISPID_DBLCLICK], 1);
            ASSERT_EQ(view->model()->rowCount(), 1);
            EXPECT_EQ(view->model()->index(0, 1).data().toString(), "inside");
        } else {
            EXPECT_EQ(events[sds_list_events::FolderChanged], 0);
            EXPECT_EQ(events[control::DISPID_DBLCLICK], 0);
            EXPECT_EQ(view->model()->rowCount(), 3);
            ASSERT_EQ(selected().size(), 1);
            EXPECT_EQ(selected().front().row(), folderRow);
        }
        site.reset();
    }
}

// A change made through the font object the control hands out reaches the widget.
TEST(SpotPickStyles, FontObjectChangedInPlaceReachesTheWidget) {
    for (const Kind kind : {Kind::Tree, Kind::List}) {
        SCOPED_TRACE(kind == Kind::Tree ? "tree" : "list");
        auto s = kind == Kind::Tree ? AnySited::make<SdsTree>() : AnySited::make<SdsList>();
        site(*s);
        Ptr<com::IDispatch> font = com::getProperty(s->dispatch.get(), control::DISPID_FONT).toDispatch();
        ASSERT_NE(font, nullptr);
        com::putProperty(font.get(), com::DISPID_FONT_SIZE, com::CY{180000});
        EXPECT_EQ(viewOf(*s)->font().pointSizeF(), 18.0);
        com::putProperty(font.get(), com::DISPID_FONT_BOLD, true);
        EXPECT_TRUE(viewOf(*s)->font().bold());
    }
}

}  // namespace
