// The import source tree over real files: text lines numbered as the import numbers them (empty
// lines not, lines without a separator numbered but not offered), Torvek labels after the parsed
// prefix, an older database's kinds, a spot database's kinds and object types, the check rule
// through clicks and the positions handed over, and sources that cannot be read.
#include "recgrid/wizards/import_source_tree.h"

#include "recgrid/import/import_engine.h"
#include "recgrid/spf/spf_reader.h"
#include "recgrid/wizards/tests/wizard_files.h"

#include "platform/com/safearray.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace recgrid {
namespace {

using recgrid_test::textFile;
using recgrid_test::versionedFile;
using torvek_testing::dataRoot;

// A variant that is not an array of VT_I4 gives an empty vector, so an empty selection and one of
// the wrong type look alike here. Tests that need to tell them apart look at type() for VT_EMPTY
// themselves.
std::vector<int32_t> int32s(const com::Variant& value) {
    std::vector<int32_t> out;
    if (value.type() != (com::VT_ARRAY | com::VT_I4)) return out;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(static_cast<int32_t>(i)).toInt32());
    return out;
}

// A null root gives an empty list, so a tree without that root shows up as a failed comparison and
// not as a crash. Only direct children are read, from column 0.
std::vector<std::string> labels(const QTreeWidgetItem* root) {
    std::vector<std::string> out;
    for (int i = 0; root && i < root->childCount(); ++i) out.push_back(root->child(i)->text(0).toStdString());
    return out;
}

// Clicks the item's check box as a user would.
void clickBox(QTreeWidget& tree, QTreeWidgetItem* item) {
    // The item has to be inside the viewport first, as visualItemRect answers in viewport
    // coordinates and a click outside them would not reach the item.
    tree.scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualItemRect(item);
    // Without this feature flag the style lays the item out with no check box, and the rectangle
    // asked for below would have no usable centre.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box.center());
}

TEST(ImportSourceTree, DelimitedLinesAreNumberedAsTheImportNumbersThem) {
    // With the first line as data the numbers run 名称 0, 一号 1, "no comma" 2, then 二号 3, as the
    // empty line is passed over. Position 2 is therefore missing from the offered ones. With a
    // title row each number drops by one, 一号 becomes 0 and the gap moves to 1.
    const std::string file =
        textFile("t.csv", {"名称,住所", "一号,東京", "no comma", "", "二号,大阪", "\"三,号\",京都", "\"東京駅\",\"丸の内\""});
    struct Case {
        int format;
        bool titleRow;
        std::vector<std::string> labels;
        std::vector<int32_t> positions;
    } cases[] = {
        // Quoted names are shown as read, without their quotes and with a comma inside kept.
        {kTextCommaSeparated, true, {"一号", "二号", "三,号", "東京駅"}, {0, 2, 3, 4}},
        {kTextCommaSeparated, false, {"名称", "一号", "二号", "三,号", "東京駅"}, {0, 1, 3, 4, 5}},
        {kTextTabSeparated, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleRow);
        CImportSourceTree tree;
        // Fill succeeds for the tab case too, although no line of the file holds a tab. A readable
        // file with nothing to offer gives a root without children, not a failure.
        ASSERT_TRUE(tree.Fill(kImportSourceText, c.format, file, c.titleRow, nullptr));
        EXPECT_EQ(tree.topLevelItemCount(), 1);
        EXPECT_EQ(tree.spotRoot()->text(0).toStdString(), "ｽﾎﾟｯﾄ");
        EXPECT_EQ(labels(tree.spotRoot()), c.labels);
        EXPECT_EQ(tree.childPositions(), c.positions);
        EXPECT_EQ(tree.currentItem(), tree.spotRoot());
        EXPECT_TRUE(tree.spotRoot()->isExpanded());
        // The root stands for every offered line, never for the one without a separator.
        tree.spotRoot()->setCheckState(0, Qt::Checked);
        EXPECT_EQ(int32s(tree.GetSelection()), c.positions);
    }
}

TEST(ImportSourceTree, TorvekLabelsFollowTheParsedPrefix) {
    const std::string file = versionedFile("v.txt", kTextVersion20, {"東京タワー", "品川駅", "上野公園"});
    CImportSourceTree tree;
    // The text format handed over has to match the version the file was written with, since it
    // decides how much of each line is skipped before the label.
    ASSERT_TRUE(tree.Fill(kImportSourceText, kTextVersion20, file, false, nullptr));
    EXPECT_EQ(labels(tree.spotRoot()), (std::vector<std::string>{"東京タワー", "品川駅", "上野公園"}));
    // The empty line after the first spot takes no number.
    EXPECT_EQ(tree.childPositions(), (std::vector<int32_t>{0, 1, 2}));
    // Only the last spot is ticked, so the answer must be its number alone. Had the empty line
    // been counted, it would be 3.
    tree.spotRoot()->child(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(int32s(tree.GetSelection()), std::vector<int32_t>{2});
}

TEST(ImportSourceTree, RootTickAndUntickFollowTheChildren) {
    const std::string file = textFile("r.txt", {"a\t1", "b\t2", "c\t3"});
    CImportSourceTree tree;
    // The tree needs a size and has to be shown, because clickBox works from real item rectangles
    // and sends mouse events to the viewport.
    tree.resize(300, 300);
    tree.show();
    ASSERT_TRUE(tree.Fill(kImportSourceText, kTextTabSeparated, file, false, nullptr));
    // Nothing ticked is an empty variant and not an array of length zero.
    EXPECT_EQ(tree.GetSelection().type(), com::VT_EMPTY);
    clickBox(tree, tree.spotRoot());
    EXPECT_EQ(tree.spotRoot()->child(1)->checkState(0), Qt::Checked);
    // Unticking one child takes the tick off the root but leaves the other children alone, so 0
    // and 2 stay selected. Ticking it again completes the set and the root's tick returns by
    // itself.
    clickBox(tree, tree.spotRoot()->child(1));
    EXPECT_EQ(tree.spotRoot()->checkState(0), Qt::Unchecked);
    EXPECT_EQ(int32s(tree.GetSelection()), (std::vector<int32_t>{0, 2}));
    clickBox(tree, tree.spotRoot()->child(1));
    EXPECT_EQ(tree.spotRoot()->checkState(0), Qt::Checked);
    clickBox(tree, tree.spotRoot());
    EXPECT_EQ(tree.GetSelection().type(), com::VT_EMPTY);
}

TEST(ImportSourceTree, ASpotDatabaseOffersItsKindsAndObjectTypes) {
    const torvek_testing::SpotDb db =
        torvek_testing::makeSpotDb((dataRoot() / "source.dbm").string(), {.spotCount = 2});
    // The bytes are kept from before the first Fill and compared after the last selection, so a
    // write at any step between would show.
    const std::string before = recgrid_test::readBytes(db.path);
    CImportSourceTree tree;
    ASSERT_TRUE(tree.Fill(kImportSourceSpotDatabase, 0, db.path, false, nullptr));
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.spotRoot()->text(0).toStdString(), "スポット");
    EXPECT_EQ(tree.objectRoot()->text(0).toStdString(), "図形");
    EXPECT_EQ(labels(tree.spotRoot()), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    EXPECT_FALSE(tree.spotRoot()->child(1)->icon(0).isNull());
    EXPECT_EQ(tree.objectRoot()->childCount(), 10);
    EXPECT_TRUE(tree.objectRoot()->isExpanded());
    EXPECT_EQ(tree.currentItem(), tree.spotRoot());
    tree.objectRoot()->setCheckState(0, Qt::Checked);
    // Object types are numbered on from the kinds: with three kinds at 0 to 2, the ten types take
    // 3 to 12. Kinds come first in the selection, so ticking one puts its 0 at the front.
    EXPECT_EQ(int32s(tree.GetSelection()), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    tree.spotRoot()->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(int32s(tree.GetSelection()).front(), 0);
    EXPECT_EQ(recgrid_test::readBytes(db.path), before);  // opened read-only
}

TEST(ImportSourceTree, ASpotDatabaseWithoutKindsOffersOnlyItsObjectTypes) {
    const torvek_testing::SpotDb db =
        torvek_testing::makeSpotDb((dataRoot() / "nokinds.dbm").string(), {.spotCount = 0, .figures = false});
    // makeSpotDb supplies kinds even for a database without spots, so they are deleted through
    // SQLite directly. The delete is only expected to succeed, not asserted, so that the handle is
    // closed either way before Fill opens the file.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.path.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, "DELETE FROM attrib", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    CImportSourceTree tree;
    ASSERT_TRUE(tree.Fill(kImportSourceSpotDatabase, 0, db.path, false, nullptr));
    EXPECT_EQ(tree.spotRoot()->childCount(), 0);
    // A ticked root with no children selects nothing; the root itself has no position to hand
    // over.
    tree.spotRoot()->setCheckState(0, Qt::Checked);
    EXPECT_EQ(tree.GetSelection().type(), com::VT_EMPTY);
    tree.objectRoot()->child(9)->setCheckState(0, Qt::Checked);
    // Numbers of object types depend on the count of kinds: the last type is 0 + 9 = 9 here, but 3
    // + 9 = 12 in a database with three kinds.
    EXPECT_EQ(int32s(tree.GetSelection()), std::vector<int32_t>{9});  // S is 0
}

TEST(ImportSourceTree, AnOlderDatabaseListsItsKinds) {
    SpfReader reader;
    ASSERT_TRUE(reader.OpenSystemDatabase(torvek_testing::sourcePath("recgrid/spf/tests/data")));
    const std::string file = torvek_testing::sourcePath("recgrid/spf/tests/data/old.spf").string();
    CImportSourceTree tree;
    ASSERT_TRUE(tree.Fill(kImportSourceOlderDatabase, 0, file, false, &reader));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    // The expected count comes from attaching the same file again through the reader once Fill is
    // done. If that fails, -1 is expected, which no child count can equal, so the assertion cannot
    // pass by accident.
    ASSERT_EQ(tree.spotRoot()->childCount(), reader.AddFile(file) == 0 ? reader.GetKindCount() : -1);
    reader.CloseFile();
    EXPECT_GT(tree.spotRoot()->childCount(), 0);
    EXPECT_EQ(tree.objectRoot(), nullptr);
    tree.spotRoot()->setCheckState(0, Qt::Checked);
    EXPECT_EQ(int32s(tree.GetSelection()).size(), static_cast<size_t>(tree.spotRoot()->childCount()));
}

TEST(ImportSourceTree, SourcesThatCannotBeReadLeaveTheTreeEmpty) {
    const std::string garbage = recgrid_test::writeBytes("bad.dbm", "nothing").string();
    SpfReader reader;
    ASSERT_TRUE(reader.OpenSystemDatabase(torvek_testing::sourcePath("recgrid/spf/tests/data")));
    // The cases cover a missing file, a file whose content is no database, and an older database
    // asked for with no reader at all.
    struct Case {
        int kind, format;
        std::string path;
        SpfReader* reader;
    } cases[] = {
        {kImportSourceText, kTextCommaSeparated, (dataRoot() / "gone.csv").string(), nullptr},
        {kImportSourceSpotDatabase, 0, garbage, nullptr},
        {kImportSourceSpotDatabase, 0, (dataRoot() / "gone.dbm").string(), nullptr},
        {kImportSourceOlderDatabase, 0, garbage, &reader},
        {kImportSourceOlderDatabase, 0, garbage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CImportSourceTree tree;
        // A good source is loaded first so that the failing Fill has something to clear.
        // Afterwards spotRoot is null, so callers have to check the result of Fill before they use
        // it.
        ASSERT_TRUE(tree.Fill(kImportSourceText, kTextCommaSeparated, textFile("ok.csv", {"a,b"}), false, nullptr));
        EXPECT_FALSE(tree.Fill(c.kind, c.format, c.path, false, c.reader));
        EXPECT_EQ(tree.topLevelItemCount(), 0);
        EXPECT_EQ(tree.spotRoot(), nullptr);
        EXPECT_EQ(tree.GetSelection().type(), com::VT_EMPTY);
    }
    EXPECT_EQ(recgrid_test::readBytes(garbage), "nothing");
}

}  // namespace
}  // namespace recgrid
