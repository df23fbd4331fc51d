// The export kind tree over a real database, offscreen: what it shows, the check rule on clicks of
// the check box and on the space key, and the selection it hands the wizard.
#include "recgrid/export/export_kind_tree.h"

#include "platform/com/safearray.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

namespace recgrid {
namespace {

// Any variant other than an int32 array, VT_EMPTY included, gives an empty vector. An empty result
// therefore does not show which of the two came back, and tests that care look at type() as well.
std::vector<int32_t> kindInt32s(const com::Variant& value) {
    std::vector<int32_t> out;
    if (value.type() != (com::VT_ARRAY | com::VT_I4)) return out;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(static_cast<int32_t>(i)).toInt32());
    return out;
}

// Clicks the item's check box as a user would.
void clickBox(CExportKindTree& tree, QTreeWidgetItem* item) {
    // visualItemRect answers for the current scroll position, in viewport coordinates. The scroll
    // must come first, and the click goes to the viewport rather than the tree.
    tree.scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualItemRect(item);
    // Without this feature the style reserves no room for a check box, and the rectangle asked for
    // below would not lie on it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box.center());
}

void pressSpace(CExportKindTree& tree, QTreeWidgetItem* item) {
    // The tree acts on a key press for its current item, so the item is made current before the
    // key is sent.
    tree.setCurrentItem(item);
    QTest::keyClick(&tree, Qt::Key_Space);
}

class ExportKindTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "tree.dbm").string(), {.spotCount = 3});
        ASSERT_EQ(connection.OpenDB(db.path, 1), reclib::kOk);
        // clickBox needs real row geometry, so the tree gets a size and is shown before any test
        // uses it.
        tree.resize(330, 400);
        tree.show();
    }
    void TearDown() override { connection.CloseDB(); }

    torvek_testing::SpotDb db;
    reclib::CMWDBInterface connection;
    CExportKindTree tree;
};

TEST_F(ExportKindTreeTest, ShowsTheKindsAndTheObjectTypesOnlyWhenAsked) {
    tree.Fill(connection, false);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.spotRoot()->text(0).toStdString(), "ｽﾎﾟｯﾄ");
    ASSERT_EQ(tree.spotRoot()->childCount(), 3);
    EXPECT_EQ(tree.spotRoot()->child(0)->text(0).toStdString(), "一般");
    EXPECT_FALSE(tree.spotRoot()->child(1)->icon(0).isNull());
    EXPECT_TRUE(tree.spotRoot()->isExpanded());
    EXPECT_EQ(tree.currentItem(), tree.spotRoot());
    EXPECT_EQ(tree.objectRoot(), nullptr);

    // Filling the same tree again replaces its rows: two roots are expected, not the earlier one
    // plus two more.
    tree.Fill(connection, true);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.objectRoot()->text(0).toStdString(), "図形");
    ASSERT_EQ(tree.objectRoot()->childCount(), 10);
    EXPECT_EQ(tree.objectRoot()->child(0)->text(0).toStdString(), "四角形");
    EXPECT_EQ(tree.objectRoot()->child(9)->text(0).toStdString(), "ルート");
    EXPECT_TRUE(tree.objectRoot()->isExpanded());
    EXPECT_EQ(tree.currentItem(), tree.spotRoot());
    EXPECT_EQ(tree.GetSelection().type(), com::VT_EMPTY);
}

TEST_F(ExportKindTreeTest, CheckRuleOnClicksAndTheSpaceKey) {
    tree.Fill(connection, true);
    QTreeWidgetItem* spots = tree.spotRoot();
    clickBox(tree, spots);  // the root ticks every kind
    EXPECT_EQ(kindInt32s(tree.GetSelection()), (std::vector<int32_t>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) { EXPECT_EQ(spots->child(i)->checkState(0), Qt::Checked); }

    clickBox(tree, spots->child(1));  // one kind unticked: the root too, the others stay
    EXPECT_EQ(spots->checkState(0), Qt::Unchecked);
    // A click on the box also makes its row the current one.
    EXPECT_EQ(tree.currentItem(), spots->child(1));
    EXPECT_EQ(kindInt32s(tree.GetSelection()), (std::vector<int32_t>{0, 2}));

    pressSpace(tree, spots->child(1));  // all ticked again: the root follows
    EXPECT_EQ(spots->checkState(0), Qt::Checked);

    pressSpace(tree, tree.objectRoot());  // the object root alone: 3 + 0 to 3 + 9 after the kinds
    std::vector<int32_t> expected{0, 1, 2};
    for (int t = 0; t < 10; ++t) expected.push_back(3 + t);
    EXPECT_EQ(kindInt32s(tree.GetSelection()), expected);

    clickBox(tree, spots);  // the spot root unticked clears its kinds only
    // Child 4 has position 3 + 4 = 7, the one value missing below. The three kinds still count in
    // the offset although none of them is ticked now.
    clickBox(tree, tree.objectRoot()->child(4));
    expected.assign({3, 4, 5, 6, 8, 9, 10, 11, 12});
    EXPECT_EQ(kindInt32s(tree.GetSelection()), expected);
    EXPECT_EQ(tree.objectRoot()->checkState(0), Qt::Unchecked);
}

// Object positions start after the number of kinds, ticked or not. In the third case, two kinds
// with the second ticked give 1, and objects 0 and 2 give 2 + 0 and 2 + 2, hence {1, 2, 4}. A
// ticked root stands for all its children whatever their own ticks say, as the fourth case shows
// with {0, 1}.
TEST(KindTreeSelection, PositionsFromTicks) {
    struct Case {
        std::vector<bool> spots;
        bool spotRoot;
        std::vector<bool> objects;
        bool objectRoot;
        std::vector<int32_t> positions;  // empty: VT_EMPTY
    } cases[] = {
        {{}, true, {}, false, {}},  // no kinds: a ticked root gives nothing
        {{}, false, std::vector<bool>(10, false), true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{false, true}, false, {true, false, true}, false, {1, 2, 4}},
        {{false, false}, true, {false}, false, {0, 1}},
        {{false}, false, {false, false}, false, {}},
    };
    for (const Case& c : cases) {
        const com::Variant result = KindTreeSelection(c.spots, c.spotRoot, c.objects, c.objectRoot);
        // kindInt32s returns the same empty vector for VT_EMPTY and for an array without elements,
        // so the type is compared separately.
        EXPECT_EQ(result.type() == com::VT_EMPTY, c.positions.empty());
        EXPECT_EQ(kindInt32s(result), c.positions);
    }
}

}  // namespace
}  // namespace recgrid
