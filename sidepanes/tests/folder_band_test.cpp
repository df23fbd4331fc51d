// The folder band over recording stand-ins of the directory tree and the local root directory.
#include "band_fixture.h"

#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "sidepanes/folder_band.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

using namespace sidepanes;
using namespace sp_band_testing;

struct FolderFixture : ::testing::Test {
    Host host;
    StandIns standIns;
    Ptr<FakeApplication> application = com::make<FakeApplication>();
};

TEST_F(FolderFixture, SetsTheTreesFontAndPropertiesInOrderWithTheRootLast) {
    SitedBand band(kFolderBandProgId, &host.window, application);
    StandInDirTree* tree = StandInDirTree::last;
    ASSERT_NE(tree, nullptr);
    const std::vector<std::string> expected = {"put HotTracking",   "put HoverSelect",  "put ShowSelAlways",
                                               "put FullRowSelect", "put SingleExpand", "put ShowLeaf",
                                               "put RootContainer"};
    EXPECT_EQ(tree->log.calls, expected);
    EXPECT_FALSE(tree->values["HotTracking"].toBool());
    EXPECT_FALSE(tree->values["HoverSelect"].toBool());
    EXPECT_TRUE(tree->values["ShowSelAlways"].toBool());
    EXPECT_FALSE(tree->values["FullRowSelect"].toBool());
    EXPECT_FALSE(tree->values["SingleExpand"].toBool());
    EXPECT_TRUE(tree->values["ShowLeaf"].toBool());
    auto root = tree->values["RootContainer"].toUnknown();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.query<spotdir::ISpotContainer>());
    const auto font = com::fontDescriptionOf(tree->font().get());
    EXPECT_EQ(font.name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(font.size.int64, 90000);
    EXPECT_EQ(font.weight, 400);
    EXPECT_EQ(font.charset, 128);
    // The tree fills the band, then follows its size.
    EXPECT_EQ(tree->widget()->geometry(), QRect(0, 0, 300, 500));
    band.widget()->resize(180, 240);
    EXPECT_EQ(tree->widget()->geometry(), QRect(0, 0, 180, 240));
}

TEST_F(FolderFixture, WithoutTheLocalRootTheBandSaysSoAndStaysEmpty) {
    StandIns noRoot(false);
    MessageBoxes boxes;
    SitedBand band(kFolderBandProgId, &host.window, application);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "ローカル ＳＤｓコンポーネントの作成 に失敗した。");
    ASSERT_NE(StandInDirTree::last, nullptr);
    EXPECT_FALSE(StandInDirTree::last->log.has("put RootContainer"));
}

TEST_F(FolderFixture, ADoubleClickOpensASpotButNotAFolder) {
    SitedBand band(kFolderBandProgId, &host.window, application);
    StandInDirTree* tree = StandInDirTree::last;
    auto folder = com::make<FakeFolder>();
    StandInDirTree::selection = Ptr<com::IUnknown>(static_cast<spotdir::ISpotContainer*>(folder.get()));
    tree->fireDblClick();
    EXPECT_TRUE(application->navigations.empty());
    auto s = spot();
    StandInDirTree::selection = unknownOf(s);
    tree->fireDblClick();
    ASSERT_EQ(application->navigations.size(), 1u);
    EXPECT_EQ(application->navigations[0].object, identityOf(unknownOf(s)));
    EXPECT_EQ(application->navigations[0].viewType, -1);
    // Without a site nothing opens.
    band.as<com::IObjectWithSite>()->SetSite(nullptr);
    tree->fireDblClick();
    EXPECT_EQ(application->navigations.size(), 1u);
}

TEST_F(FolderFixture, EnterOnTheTreeOpensTheSelectionAndIsLeftToTheHostElsewhere) {
    SitedBand band(kFolderBandProgId, &host.window, application);
    auto input = band.as<com::IInputObject>();
    auto s = spot();
    StandInDirTree::selection = unknownOf(s);
    QWidget* treeWidget = StandInDirTree::last->widget();
    treeWidget->setFocus();
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), treeWidget);
    EXPECT_EQ(input->HasFocusIO(), com::S_OK);
    EXPECT_EQ(input->TranslateAcceleratorIO(keyPress(Qt::Key_Return).get()), com::S_OK);
    EXPECT_EQ(application->navigations.size(), 1u);
    EXPECT_EQ(input->TranslateAcceleratorIO(keyPress(Qt::Key_Escape).get()), com::S_FALSE);
    QWidget elsewhere(&host.window);
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.show();
    elsewhere.setFocus();
    drainEvents();
    EXPECT_EQ(input->TranslateAcceleratorIO(keyPress(Qt::Key_Return).get()), com::S_FALSE);
    EXPECT_EQ(application->navigations.size(), 1u);
}

TEST_F(FolderFixture, AnswersTheSelectionAsOneUnknownOrNothing) {
    SitedBand band(kFolderBandProgId, &host.window, application);
    auto explorer = band.as<torvek::ITKExplorerBand>();
    int32_t count = -1;
    ASSERT_EQ(explorer->get_SelectedSpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    com::Variant array;
    ASSERT_EQ(explorer->get_SelectedSpotObjectArray(array.put()), com::S_OK);
    EXPECT_EQ(array.type(), com::VT_EMPTY);

    auto s = spot();
    StandInDirTree::selection = unknownOf(s);
    ASSERT_EQ(explorer->get_SelectedSpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(explorer->get_SelectedSpotObjectArray(array.put()), com::S_OK);
    ASSERT_EQ(array.type(), com::VT_ARRAY | com::VT_UNKNOWN);
    const auto elements = com::SafeArray::copyOf(array.parray);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(identityOf(elements.at(0).toUnknown()), identityOf(unknownOf(s)));

    EXPECT_EQ(explorer->get_SelectedSpotObjectCount(nullptr), com::E_POINTER);
    EXPECT_EQ(explorer->get_SpotObjectCount(&count), com::E_NOTIMPL);
    EXPECT_EQ(explorer->get_SpotObjectCount(nullptr), com::E_POINTER);
    EXPECT_EQ(explorer->Refresh(), com::S_OK);
    EXPECT_EQ(StandInDirTree::refreshes, 1);
}

TEST_F(FolderFixture, TheViewCommandsNavigateWithTheirViewAndFollowTheSpotRules) {
    SitedBand band(kFolderBandProgId, &host.window, application);
    auto target = band.as<com::IOleCommandTarget>();
    // Nothing selected: still supported and enabled on this path; running does nothing.
    com::OLECMD command{cmd::OpenMap, 0};
    ASSERT_EQ(target->QueryStatus(nullptr, 1, &command, nullptr), com::S_OK);
    EXPECT_EQ(command.cmdf, 3u);
    EXPECT_EQ(target->Exec(nullptr, cmd::OpenMap, 0, nullptr, nullptr), com::S_OK);
    EXPECT_TRUE(application->navigations.empty());

    auto s = spot({{"Longitude", int32_t{5}}, {"Latitude", int32_t{0}}, {"URL", ""}});
    StandInDirTree::selection = unknownOf(s);
    const std::pair<int, int32_t> rows[] = {{cmd::OpenMap, 1}, {cmd::OpenWeb, 2}, {cmd::OpenCard, 0}};
    for (const auto& [id, type] : rows) {
        application->navigations.clear();
        EXPECT_EQ(target->Exec(nullptr, id, 0, nullptr, nullptr), com::S_OK);
        ASSERT_EQ(application->navigations.size(), 1u) << id;
        EXPECT_EQ(application->navigations[0].viewType, type);
    }
}

QAction* itemOf(QMenu* popup, int id) {
    for (QAction* a : popup->actions())
        if (a->data().toInt() == id && !a->isSeparator()) return a;
    return nullptr;
}

TEST_F(FolderFixture, TheKeyboardMenuOpensBelowTheClientOriginWithItsItemsUpdatedAndRunsTheChoice) {
    SitedBand band(kFolderBandProgId, &host.window, application);
    auto s = spot({{"Longitude", int32_t{5}}, {"Latitude", int32_t{0}}, {"URL", ""}});
    StandInDirTree::selection = unknownOf(s);
    StandInDirTree::last->fire(2, int32_t{-1}, int32_t{-1});  // the tree's ContextMenu
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title().toStdString(), "フォルダバンド");
    EXPECT_EQ(popup->pos(), band.widget()->mapToGlobal(QPoint(0, 0)) + QPoint(5, 5));
    ASSERT_NE(itemOf(popup, cmd::OpenMap), nullptr);
    EXPECT_TRUE(itemOf(popup, cmd::OpenMap)->isEnabled());
    EXPECT_FALSE(itemOf(popup, cmd::OpenWeb)->isEnabled());
    EXPECT_EQ(itemOf(popup, cmd::OpenCard), nullptr);
    itemOf(popup, cmd::OpenMap)->trigger();
    popup->close();
    drainEvents();
    ASSERT_EQ(application->navigations.size(), 1u);
    EXPECT_EQ(application->navigations[0].viewType, 1);
}

}  // namespace
