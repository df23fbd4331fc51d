// The tree view and the list view linked in and sited in an offscreen host: what a fill shows,
// lazy children read once, the check rules and CheckedItem, settings and persistence, the list
// view's folders, MoveUp and header sort, and a drawing check.
#include "listpanel_fixture.h"
#include "uicontrols/listpanel/coll_list_view.h"
#include "uicontrols/listpanel/coll_tree_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

using namespace lp_testing;
using namespace listpanel;
using com::Ptr;
using com::Variant;

namespace {

// The constructor sites the control at once, so a test can write settings before its first show.
// The base depends on C, so its members are reached through this->; without it the names would not
// be looked up in the base.
template <class C>
struct TreeSited : torvek_testing::SitedOf<C> {
    TreeSited() { this->site(QRect(10, 10, 300, 250)); }
    // Goes through the Item property like a client of the control would, so the fill happens as
    // part of the property write.
    void show(const Ptr<com::IUnknown>& value) { this->put(coll::Item, value); }
};

// The names of a collection's items (their "Name"), in order.
std::vector<std::string> treeNamesIn(const Ptr<com::IUnknown>& collection) {
    std::vector<std::string> out;
    for (const auto& item : itemsOf(collection.get())) {
        Variant name;
        // Each item has to offer ICoreBag, because the query result is used directly; pass only
        // collections made of bags or named folders.
        com::check(item.query<corebag::ICoreBag>()->Read("Name", &name, nullptr));
        out.push_back(name.toString());
    }
    return out;
}

// A node as text: its name, "+" when it shows an expand button, "*" when expanded, then its
// children in braces; "[x]" or "[ ]" in front with check boxes.
std::string dump(QTreeWidgetItem* n) {
    std::string out;
    // The box prefix depends on the node's own flag, so a tree without check boxes gives plain
    // names and one helper serves both kinds of test.
    if (n->flags() & Qt::ItemIsUserCheckable) out += n->checkState(0) == Qt::Checked ? "[x]" : "[ ]";
    out += n->text(0).toStdString();
    // A folder that has not been read has no children yet and shows its button only through the
    // indicator policy. So "F+" is an unopened folder, "F+*{c,d,e}" an opened one, and "F*" one
    // that was opened and gave no nodes.
    const bool button = n->childCount() > 0 || n->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    if (button) out += "+";
    if (n->isExpanded()) out += "*";
    if (n->childCount() > 0) {
        out += "{";
        for (int i = 0; i < n->childCount(); ++i) out += (i ? "," : "") + dump(n->child(i));
        out += "}";
    }
    return out;
}

// Top-level nodes are separated by ";" and children by ",", so a second root could not pass for a
// child. A tree without nodes gives the empty string.
std::string dump(QTreeWidget* t) {
    std::string out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) out += (i ? ";" : "") + dump(t->topLevelItem(i));
    return out;
}

QTreeWidgetItem* find(QTreeWidget* t, const char* name) {
    // The recursive search reaches only nodes that exist already: a child of a folder is found
    // after that folder has been expanded, not before. With equal names the first match wins, so
    // the tests give the nodes they look up unique names.
    const auto found = t->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

void expand(QTreeWidget* t, const char* name) {
    QTreeWidgetItem* n = find(t, name);
    // The assertion leaves only this helper, which must return void for it to compile; the calling
    // test records the failure and carries on.
    ASSERT_NE(n, nullptr) << name;
    n->setExpanded(true);
}

// Two property bags and a folder of three.
Ptr<com::IUnknown> smallTree() {
    // The folder comes last and holds three bags, so "root+*{a,b,F+}" before opening and
    // "root+*{a,b,F+*{c,d,e}}" after it differ only in F.
    return collectionOf({bagItem("a"), bagItem("b"), collectionOf({bagItem("c"), bagItem("d"), bagItem("e")}, "F")},
                        "root");
}

struct TreeCase {
    const char* what;
    // A factory rather than a ready value, so each case builds its own collection when it runs.
    std::function<Ptr<com::IUnknown>()> value;
    bool showItem = true;
    // Names expanded in this order after the show; a nested folder must come after its parent,
    // since its node does not exist earlier.
    std::vector<const char*> expand;
    std::string expected;
};

TEST(CollTreeView, FillAndExpansionShowTheCollectionTree) {
    // An empty expected string means that not even a root node is made. In the cases without
    // items, F keeps its button until it is opened, because only reading it shows that it holds
    // nothing but bags; after that the button goes.
    const TreeCase cases[] = {
        {"a collection without a property bag of its own", [] { return failingCollection(2, 0, com::S_OK); }, true, {},
         ""},
        {"two bags and a folder of three", smallTree, true, {}, "root+*{a,b,F+}"},
        {"the folder expanded", smallTree, true, {"F"}, "root+*{a,b,F+*{c,d,e}}"},
        {"without items, before the folder is opened", smallTree, false, {}, "root+*{F+}"},
        {"without items, a folder of items loses its button when opened", smallTree, false, {"F"}, "root+*{F*}"},
        {"an empty nested collection has no button",
         [] { return collectionOf({collectionOf({}, "empty"), bagItem("z")}, "root"); }, true, {}, "root+*{empty,z}"},
        {"items without a property bag get no node, nested collections included",
         [] { return collectionOf({plainObject(), failingCollection(1, 0, com::S_OK), bagItem("kept")}, "root"); }, true,
         {}, "root+*{kept}"},
        {"a value that is no collection", [] { return bagItem("bag"); }, true, {}, ""},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TreeSited<CollTreeView> s;
        // Written before the value, so that the first fill already follows it.
        s.set(tree_view::ShowItem, c.showItem);
        s.show(c.value());
        for (const char* name : c.expand) expand(s.control->tree(), name);
        EXPECT_EQ(dump(s.control->tree()), c.expected);
    }
}

TEST(CollTreeView, ACollapsedFolderIsNeverReadAgain) {
    TreeSited<CollTreeView> s;
    int calls = 0;
    // The nested collection counts the reads of its items in calls, which tells a real read from
    // nodes that were merely kept.
    s.show(collectionOf({failingCollection(3, 0, com::S_OK, &calls, "counted")}, "root"));
    // Filling the root makes a node for the folder but does not read the folder's items.
    EXPECT_EQ(calls, 0);
    expand(s.control->tree(), "counted");
    EXPECT_EQ(calls, 3);
    // Collapsing keeps the three child nodes, so the second expansion finds them in place and the
    // count stays at 3.
    find(s.control->tree(), "counted")->setExpanded(false);
    expand(s.control->tree(), "counted");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(dump(s.control->tree()), "root+*{counted+*{item 1,item 2,item 3}}");
}

TEST(CollTreeView, AFailingFillFailsTheWrite) {
    TreeSited<CollTreeView> s;
    // The fill meets the error at the second of three items. The write returns that same error
    // code, and the node made before it stays in the tree.
    EXPECT_EQ(putResult(s.dispatch.get(), coll::Item, Variant(failingCollection(3, 2, com::E_ACCESSDENIED, nullptr, "r").get())),
              com::E_ACCESSDENIED);
    EXPECT_EQ(dump(s.control->tree()), "r+*{item 1}");
    // If an aborted fill left updates switched off, the widget would stop repainting, so they must
    // be on again after the error path too.
    EXPECT_TRUE(s.control->tree()->updatesEnabled());
}

// The point of a node's check box, as the style places it.
QPoint checkBoxOf(QTreeWidget* t, QTreeWidgetItem* n) {
    // The style places the check box from the whole item layout, so the option has to describe the
    // item as the view would: its rectangle, its text and, if it has one, its icon with the view's
    // icon size. The node must be visible, since visualItemRect gives no usable rectangle for one
    // under a collapsed parent. The result is in viewport coordinates.
    QStyleOptionViewItem option;
    option.initFrom(t);
    option.rect = t->visualItemRect(n);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = n->text(0);
    if (!n->icon(0).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = t->iconSize();
    }
    return t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, t).center();
}

void clickCheckBox(QTreeWidget* t, const char* name) {
    QTreeWidgetItem* n = find(t, name);
    ASSERT_NE(n, nullptr) << name;
    // A real click on the viewport rather than setCheckState, so the control's own handling of a
    // user's click is what gets tested.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxOf(t, n));
}

void clickLabel(QTreeWidget* t, const char* name) {
    QTreeWidgetItem* n = find(t, name);
    ASSERT_NE(n, nullptr) << name;
    const QRect r = t->visualItemRect(n);
    // Four pixels inside the right edge and halfway down the row, well away from the check box at
    // the left.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 4, r.center().y()));
}

TEST(CollTreeView, ChecksFollowTheBranchAndAncestorRulesAndCheckedItemFollowsThem) {
    TreeSited<CollTreeView> s;
    s.set(tree_view::CheckBoxes, true);
    // Two folders, one never opened, and an item that is neither a collection nor a bag.
    s.show(collectionOf({bagItem("a"), collectionOf({bagItem("c"), bagItem("d")}, "F1"), plainObject(),
                         collectionOf({bagItem("e"), collectionOf({bagItem("f")}, "F3")}, "F2"), bagItem("b")},
                        "root"));
    QTreeWidget* t = s.control->tree();
    auto checked = [&] {
        Variant v = com::getProperty(s.dispatch.get(), coll::CheckedItem);
        // A null answer becomes "<null>", which keeps it apart from a collection that is there but
        // empty.
        return v.toUnknown() ? treeNamesIn(v.toUnknown()) : std::vector<std::string>{"<null>"};
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string tree;
        std::vector<std::string> checkedItems;
    };
    // The steps run one after another on the same control, so each expected tree builds on the
    // step before. F2 is never opened, yet its leaves e and f are in the checked items: these come
    // from the collection and not just from existing nodes. Folders themselves are not listed, and
    // the plain object appears in neither the tree nor the list.
    const Step steps[] = {
        {"after the fill every leaf of the whole tree", [] {}, "[x]root+*{[x]a,[x]F1+,[x]F2+,[x]b}",
         {"a", "c", "d", "e", "f", "b"}},
        {"an expansion fills and keeps the branch checked", [&] { expand(t, "F1"); },
         "[x]root+*{[x]a,[x]F1+*{[x]c,[x]d},[x]F2+,[x]b}", {"a", "c", "d", "e", "f", "b"}},
        {"one leaf unchecked unchecks its ancestors", [&] { clickCheckBox(t, "c"); },
         "[ ]root+*{[x]a,[ ]F1+*{[ ]c,[x]d},[x]F2+,[x]b}", {"a", "d", "e", "f", "b"}},
        {"the last unchecked leaf of a folder checked checks up to the root", [&] { clickCheckBox(t, "c"); },
         "[x]root+*{[x]a,[x]F1+*{[x]c,[x]d},[x]F2+,[x]b}", {"a", "c", "d", "e", "f", "b"}},
        {"a folder unchecked unchecks its branch", [&] { clickCheckBox(t, "F1"); },
         "[ ]root+*{[x]a,[ ]F1+*{[ ]c,[ ]d},[x]F2+,[x]b}", {"a", "e", "f", "b"}},
        {"a leaf checked again, then a click on the unchecked folder's label",
         [&] {
             // This checks d alone, and F1 stays unchecked because c still is. The click on F1's
             // label then applies the folder's unchecked state to its branch, so d is cleared
             // again and only a, e, f and b remain.
             clickCheckBox(t, "d");
             clickLabel(t, "F1");
         },
         "[ ]root+*{[x]a,[ ]F1+*{[ ]c,[ ]d},[x]F2+,[x]b}", {"a", "e", "f", "b"}},
    };
    s.control->tree()->setFocus();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(dump(t), step.tree);
        EXPECT_EQ(checked(), step.checkedItems);
    }
    // Without check boxes the property answers null, although the tree still holds its value.
    s.set(tree_view::CheckBoxes, false);
    EXPECT_FALSE(com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown());
}

TEST(CollTreeView, ASettingWriteMakesTheWidgetAgainWithOnlyTheRootExpanded) {
    TreeSited<CollTreeView> s;
    s.show(smallTree());
    expand(s.control->tree(), "F");
    // The window handle taken here is compared after the write; a different one shows that the
    // widget was made anew.
    const int32_t before = com::getProperty(s.dispatch.get(), control::DISPID_HWND).toInt32();
    // Cleared first, so that the modified flag seen below can only come from the setting write.
    s.control->setModified(false);
    s.set(tree_view::HasLines, false);
    EXPECT_NE(com::getProperty(s.dispatch.get(), control::DISPID_HWND).toInt32(), before);
    // The tree is fetched again, because the write replaced the widget and pointers to the old one
    // or its nodes must not be used. F is back to unread: it has its button but no children.
    EXPECT_EQ(dump(s.control->tree()), "root+*{a,b,F+}");
    EXPECT_TRUE(s.control->isModified());
    // After the remake the root is the selected node, so SelectedItem answers the very object that
    // was written to Item.
    EXPECT_TRUE(com::sameObject(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown().get(),
                                com::getProperty(s.dispatch.get(), coll::Item).toUnknown().get()));
}

TEST(CollTreeView, AnEditedLabelIsNotKept) {
    TreeSited<CollTreeView> s;
    s.set(tree_view::LabelEdit, true);
    s.show(smallTree());
    QTreeWidget* t = s.control->tree();
    QTreeWidgetItem* a = find(t, "a");
    ASSERT_TRUE(a->flags() & Qt::ItemIsEditable);
    t->setCurrentItem(a);
    t->editItem(a);
    // Qt creates the editor as a child of the viewport, so it exists only after editItem.
    auto* editor = t->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate queues the commit after Return. Without running the events the text would
    // still be "a" simply because the edit had not arrived yet, and the test would prove nothing.
    drainEvents();
    EXPECT_EQ(a->text(0).toStdString(), "a");
}

TEST(CollTreeView, PicturesAreAppendedOnceAndOpenFoldersShowTheOpenImage) {
    TreeSited<CollTreeView> s;
    // One picture object is shared by p and q; the test depends on both bags holding the same one.
    const auto red = solidPicture(qRgb(255, 0, 0));
    s.show(collectionOf({bagItem("p", Variant(red)), bagItem("q", Variant(red)), collectionOf({}, "folder"),
                         bagItem("plain")},
                        "root"));
    QTreeWidget* t = s.control->tree();
    // Four images are there before any picture, so the red one becomes index 4 and the count 5.
    // Appending it a second time for q would give 6.
    EXPECT_EQ(s.control->imageCount(), 5);
    auto images = [&](const char* name) {
        QTreeWidgetItem* n = find(t, name);
        // The pair is the normal image and the selected image. Folders have two different ones, 1
        // and 2, while a bag uses the same index for both.
        return std::make_pair(n->data(0, kImageRole).toInt(), n->data(0, kSelectedImageRole).toInt());
    };
    EXPECT_EQ(images("root"), std::make_pair(1, 2));
    EXPECT_EQ(images("folder"), std::make_pair(1, 2));
    EXPECT_EQ(images("p"), std::make_pair(4, 4));
    EXPECT_EQ(images("q"), std::make_pair(4, 4));
    EXPECT_EQ(images("plain"), std::make_pair(0, 0));
}

TEST(CollTreeView, LineAtRootIsPersistedAsLinesAtRootAndTheSearchPagesTreeLoads) {
    auto tree = com::make<CollTreeView>();
    // The control is not sited here: its properties, saving and loading are used without a host.
    Ptr<com::IDispatch> d = Ptr<com::IUnknown>(tree->controlUnknown()).query<com::IDispatch>();
    com::putProperty(d.get(), tree_view::LineAtRoot, true);
    EXPECT_TRUE(com::getProperty(d.get(), tree_view::LineAtRoot).toBool());
    auto bag = com::make<MemoryBag>();
    ASSERT_EQ(Ptr<com::IUnknown>(tree->controlUnknown()).query<control::IPersistPropertyBag>()->Save(bag.get(), true, true),
              com::S_OK);
    // True is stored as the number -1, under a name that differs from the property's own by one
    // letter. Renaming either would break the reading of stored pages.
    EXPECT_EQ(bag->values["LinesAtRoot"].toInt32(), -1);
    EXPECT_EQ(bag->values.count("LineAtRoot"), 0u);
    // The bag records the order of the writes, so this fixes the sequence of the stored names as
    // well as the set of them.
    EXPECT_EQ(bag->order, (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "_StockProps", "BorderStyle",
                                                    "Enabled", "Appearance", "CheckBoxes", "DragDrop", "FullRowSelect",
                                                    "HasButtons", "HasLines", "HotTracking", "LabelEdit", "LinesAtRoot",
                                                    "NoToolTips", "ShowSelAlways", "SingleExpand", "ShowItem",
                                                    "ShowIcon"}));

    // The search page's check trees, as stored ("NoToolTips" as the number 1).
    auto page = com::make<MemoryBag>();
    const std::pair<const char*, Variant> stored[] = {
        {"_Version", Variant(int32_t(65536))}, {"BorderStyle", Variant(int16_t(0))}, {"Appearance", Variant(int16_t(1))},
        {"CheckBoxes", Variant(int32_t(-1))},  {"DragDrop", Variant(int32_t(0))},    {"FullRowSelect", Variant(int32_t(0))},
        {"HasButtons", Variant(int32_t(-1))},  {"HasLines", Variant(int32_t(-1))},   {"HotTracking", Variant(int32_t(0))},
        {"LabelEdit", Variant(int32_t(0))},    {"LinesAtRoot", Variant(int32_t(0))}, {"NoToolTips", Variant(int32_t(1))},
        {"ShowSelAlways", Variant(int32_t(0))}, {"SingleExpand", Variant(int32_t(0))}, {"ShowItem", Variant(int32_t(-1))},
        {"ShowIcon", Variant(int32_t(-1))}};
    for (const auto& [name, value] : stored) {
        // Write takes a pointer to a Variant that is not const, so each constant value is copied
        // first.
        Variant v = value;
        page->Write(name, &v);
    }
    auto loaded = com::make<CollTreeView>();
    Ptr<com::IUnknown> unknown(loaded->controlUnknown());
    ASSERT_EQ(unknown.query<control::IPersistPropertyBag>()->Load(page.get(), nullptr), com::S_OK);
    Ptr<com::IDispatch> ld = unknown.query<com::IDispatch>();
    // The numbers -1 and 1 both have to load as true, which is why NoToolTips is expected to be
    // true here.
    const std::pair<com::DISPID, bool> expected[] = {
        {tree_view::CheckBoxes, true},     {tree_view::DragDrop, false},     {tree_view::FullRowSelect, false},
        {tree_view::HasButtons, true},     {tree_view::HasLines, true},      {tree_view::HotTracking, false},
        {tree_view::LabelEdit, false},     {tree_view::LineAtRoot, false},   {tree_view::NoToolTips, true},
        {tree_view::ShowSelAlways, false}, {tree_view::SingleExpand, false}, {tree_view::ShowItem, true},
        {tree_view::ShowIcon, true}};
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(com::getProperty(ld.get(), id).toBool(), value) << id;
    }
}

// ---- the list view ------------------------------------------------------------------------------

std::vector<std::string> rowsOf(QTreeWidget* v) {
    // Rows are read as they stand in the widget, so after a sort this gives the sorted order.
    std::vector<std::string> out;
    for (int i = 0; i < v->topLevelItemCount(); ++i) out.push_back(v->topLevelItem(i)->text(0).toStdString());
    return out;
}

// Parallel to rowsOf: the entry at an index belongs to the row at the same index.
std::vector<int> imagesOf(QTreeWidget* v) {
    std::vector<int> out;
    for (int i = 0; i < v->topLevelItemCount(); ++i) out.push_back(v->topLevelItem(i)->data(0, kImageRole).toInt());
    return out;
}

TEST(CollListView, RowsFoldersAndImagesFollowTheCollection) {
    struct Case {
        const char* what;
        bool showFolder;
        std::vector<std::string> rows;
        std::vector<int> images;
    } cases[] = {
        {"folders shown", true, {"one", "folder", "three", "pictured", "again"}, {0, 1, 0, 2, 2}},
        {"folders left out end the fill", false, {"one"}, {0}},
    };
    const auto red = solidPicture(qRgb(255, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeSited<CollListView> s;
        // With ShowFolder off the fill stops at the first folder instead of skipping it, so
        // "three" and the rows behind it are missing too. The plain object gets no row in either
        // case.
        s.set(list_view::ShowFolder, c.showFolder);
        s.show(collectionOf({bagItem("one"), collectionOf({bagItem("inner")}, "folder"), plainObject(), bagItem("three"),
                             bagItem("pictured", Variant(red)), bagItem("again", Variant(red))}));
        EXPECT_EQ(rowsOf(s.control->view()), c.rows);
        // Bags have image 0 and folders image 1. The red picture is appended as 2 and used again
        // for the second bag that holds it, hence 2 and 2.
        EXPECT_EQ(imagesOf(s.control->view()), c.images);
    }
}

TEST(CollListView, TheOneColumnIsNamedAndSized) {
    TreeSited<CollListView> s;
    QTreeWidget* v = s.control->view();
    ASSERT_EQ(v->columnCount(), 1);
    EXPECT_EQ(v->headerItem()->text(0).toStdString(), "名称");
    EXPECT_EQ(v->columnWidth(0), 150);
    EXPECT_FALSE(v->isHeaderHidden());
    s.set(list_view::NoColumnHeader, true);
    // The view is asked for again rather than taken from v, since a setting write can replace the
    // widget.
    EXPECT_TRUE(s.control->view()->isHeaderHidden());
}

TEST(CollListView, FoldersOpenByDoubleClickOrReturnAndMoveUpGoesBack) {
    TreeSited<CollListView> s;
    // Kept in a variable so that the Item property can be compared with this very object once the
    // folder is open.
    const auto inner = collectionOf({bagItem("x"), bagItem("y")}, "folder");
    s.show(collectionOf({bagItem("one"), inner, bagItem("three")}));
    QTreeWidget* v = s.control->view();
    // Computed at each call, because the rows are filled anew whenever a folder is opened or left.
    auto rowPoint = [&](int row) { return v->visualItemRect(v->topLevelItem(row)).center(); };
    // Return with nothing selected opens nothing.
    v->clearSelection();
    QTest::keyClick(v, Qt::Key_Return);
    EXPECT_EQ(rowsOf(v), (std::vector<std::string>{"one", "folder", "three"}));
    // A double click on an item row opens nothing; on the folder row it opens the folder.
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(0));
    EXPECT_EQ(rowsOf(v), (std::vector<std::string>{"one", "folder", "three"}));
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(1));
    EXPECT_EQ(rowsOf(v), (std::vector<std::string>{"x", "y"}));
    // Opening a folder changes the control's value as well as its rows: Item now answers the inner
    // collection.
    EXPECT_TRUE(com::sameObject(com::getProperty(s.dispatch.get(), coll::Item).toUnknown().get(), inner.get()));
    com::call(s.dispatch.get(), list_view::MoveUp);
    EXPECT_EQ(rowsOf(v), (std::vector<std::string>{"one", "folder", "three"}));
    // The path is already back at its first collection, so another MoveUp changes nothing and
    // raises no error.
    com::call(s.dispatch.get(), list_view::MoveUp);
    EXPECT_EQ(rowsOf(v), (std::vector<std::string>{"one", "folder", "three"}));
    // Return opens the first selected row.
    v->topLevelItem(1)->setSelected(true);
    QTest::keyClick(v, Qt::Key_Return);
    EXPECT_EQ(rowsOf(v), (std::vector<std::string>{"x", "y"}));
}

TEST(CollListView, MoveUpAfterTwoItemWritesReturnsToTheCollectionShownBefore) {
    TreeSited<CollListView> s;
    const auto first = collectionOf({bagItem("first")});
    const auto second = collectionOf({bagItem("second")});
    s.show(first);
    s.show(second);
    // Each Item write adds to the path, so the two writes give a length of 2. MoveUp takes the
    // last one off and shows "first" again.
    EXPECT_EQ(s.control->pathLength(), 2u);
    com::call(s.dispatch.get(), list_view::MoveUp);
    EXPECT_EQ(rowsOf(s.control->view()), std::vector<std::string>{"first"});
    EXPECT_EQ(s.control->pathLength(), 1u);
    // A setting write fills again without growing the path.
    s.set(list_view::GridLines, true);
    EXPECT_EQ(s.control->pathLength(), 1u);
    EXPECT_EQ(rowsOf(s.control->view()), std::vector<std::string>{"first"});
}

TEST(CollListView, HeaderClicksSortByTheNamesBytesAndTheDirectionIsKept) {
    TreeSited<CollListView> s;
    // In CP932 bytes ASCII comes first, then hiragana, katakana and kanji in JIS order, and the
    // single-byte half-width katakana last.
    const auto value = collectionOf({bagItem("東京"), bagItem("b"), bagItem("ｱｲｳ"), bagItem("あいう"), bagItem("A"),
                                     bagItem("カナ")});
    s.show(value);
    QTreeWidget* v = s.control->view();
    // In CP932, "A" is 0x41, "b" 0x62, "あ" starts with 0x82, "カ" with 0x83 and "東" with 0x93,
    // while "ｱ" is the single byte 0xB1 and so comes last.
    const std::vector<std::string> ascending = {"A", "b", "あいう", "カナ", "東京", "ｱｲｳ"};
    // The names are all different, so descending is exactly the reverse, with no ties to settle.
    const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    const std::vector<std::string> collectionOrder = {"東京", "b", "ｱｲｳ", "あいう", "A", "カナ"};
    auto clickHeader = [&] {
        // The header is looked up at each click, so the helper still works after a setting write
        // has replaced the view. The point 20 pixels in lies within the only column.
        QHeaderView* h = s.control->view()->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, h->height() / 2));
    };
    clickHeader();
    EXPECT_EQ(rowsOf(v), ascending);
    clickHeader();
    EXPECT_EQ(rowsOf(v), descending);
    clickHeader();
    EXPECT_EQ(rowsOf(v), ascending);
    // Showing a value fills in collection order and does not sort, but the direction of the last
    // sort is remembered. It was ascending, so the next click sorts descending.
    s.show(value);
    EXPECT_EQ(rowsOf(v), collectionOrder);
    // The stored direction is flipped, not started again.
    clickHeader();
    EXPECT_EQ(rowsOf(v), descending);
    s.set(list_view::HotTracking, true);
    // The setting write fills the rows in collection order again, and v has to be renewed before
    // it is used. The last sort was descending, so the next click gives ascending.
    v = s.control->view();
    EXPECT_EQ(rowsOf(v), collectionOrder);
    clickHeader();
    EXPECT_EQ(rowsOf(v), ascending);
}

TEST(CollListView, SelectedAndCheckedItemsAndTheirNullAnswers) {
    TreeSited<CollListView> s;
    const auto value = collectionOf({bagItem("a"), bagItem("b"), bagItem("c")});
    s.show(value);
    QTreeWidget* v = s.control->view();
    v->clearSelection();
    // With no row selected the answer is null, not an empty collection; with a selection it is a
    // collection, even for a single row.
    EXPECT_FALSE(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown());
    v->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(treeNamesIn(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown()),
              std::vector<std::string>{"b"});
    EXPECT_FALSE(com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown());

    int changes = 0;
    s.set(list_view::CheckBoxes, true);
    // The signal below must be connected to the widget in use after the setting write, so v is
    // fetched first. Check boxes being on is not enough for an answer: with no row checked
    // CheckedItem is still null.
    v = s.control->view();
    EXPECT_FALSE(com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown());
    // A check toggled is a row change.
    QObject::connect(v, &QTreeWidget::itemChanged, v, [&] { ++changes; });
    // The third row is checked before the first, yet the answer is a, c: checked items come in row
    // order, not in the order of checking.
    v->topLevelItem(2)->setCheckState(0, Qt::Checked);
    v->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(treeNamesIn(com::getProperty(s.dispatch.get(), coll::CheckedItem).toUnknown()),
              (std::vector<std::string>{"a", "c"}));
}

int treeDarkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    // The rectangle is clipped to the image, so no pixel outside it is read and a rectangle beyond
    // it counts 0. QRect's right and bottom belong to the rectangle, hence the <=.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (qGray(image.pixel(x, y)) < 96) ++n;
    return n;
}

int redPixels(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            // The limits leave room for scaling or blending of the picture, while black text and
            // white background both fail them.
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++n;
        }
    return n;
}

TEST(ListPanelDrawing, TheTreeDrawsItsRootAndTheListViewItsHeaderAndRowsWithImages) {
    const auto red = solidPicture(qRgb(255, 0, 0));
    {
        TreeSited<CollTreeView> s;
        s.show(collectionOf({bagItem("MMMM", Variant(red)), bagItem("WWWW")}, "ROOT"));
        // Lets pending layout and paint work finish, so that the item rectangles and the picture
        // taken below agree.
        drainEvents();
        QTreeWidget* t = s.control->tree();
        // The viewport is grabbed, not the whole widget, because visualItemRect counts from the
        // viewport's corner. The pixel limits are low on purpose, so that fonts and styles may
        // differ.
        const QImage shot = t->viewport()->grab().toImage();
        EXPECT_GT(treeDarkPixels(shot, t->visualItemRect(find(t, "ROOT"))), 10);
        EXPECT_GT(treeDarkPixels(shot, t->visualItemRect(find(t, "WWWW"))), 10);
        EXPECT_GT(redPixels(shot, t->visualItemRect(find(t, "MMMM"))), 100);
    }
    {
        TreeSited<CollListView> s;
        s.show(collectionOf({bagItem("MMMM", Variant(red)), bagItem("WWWW")}));
        QTreeWidget* v = s.control->view();
        // A selected or current row is drawn with highlight colours, which could change both the
        // red of the image and the dark text being counted.
        v->clearSelection();
        v->setCurrentItem(nullptr);
        drainEvents();
        // The header is a widget of its own and does not appear in the viewport's picture, so it
        // is grabbed separately.
        const QImage header = v->header()->grab().toImage();
        EXPECT_GT(treeDarkPixels(header, header.rect()), 10);
        const QImage shot = v->viewport()->grab().toImage();
        EXPECT_GT(redPixels(shot, v->visualItemRect(v->topLevelItem(0))), 100);
        EXPECT_GT(treeDarkPixels(shot, v->visualItemRect(v->topLevelItem(1))), 10);
    }
}

}  // namespace
