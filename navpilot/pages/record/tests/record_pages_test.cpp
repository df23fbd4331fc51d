// The record pages inside the page manager, over the map pane on the map control double: the
// wizard's graph as one table of clicks, the selections the back stack restores, Back on the menu,
// the format lists on every entry, the layout in a larger pane, and the look of the family.
#include "navpilot/pages/record/record_choice_pages.h"

#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/page_keys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot_test::PageFrame;

// A page the wizard leads to that is not written here: it keeps the data it was entered with.
class TargetPage : public CPageView {
public:
    TargetPage(const char* id, QObject* owner)
        : CPageView(id, PageTemplate{240, 300, {{1019, PageItemKind::Static, id, 0, 0, 240, 28}}}, owner) {}
    bool OnEnterPage(CPageTransitionData* incoming) override {
        entered = *incoming;
        ++entries;
        return true;
    }
    CPageTransitionData entered;
    int entries = 0;
};

class RecordPagesTest : public ::testing::Test {
public:

    // The pages of the mode as the registry builds them, and stand-ins for the location pages.
    static void Register(PageFrame& f) {
        ASSERT_TRUE(f.mapReady);
        for (CPageView* page : std::vector<CPageView*>{
                 new navpilot::CRecord0(&f.site, &f), new navpilot::CRecord01(&f.site, &f),
                 new navpilot::CRecord011(&f.site, &f), new navpilot::CRecord012(&f.site, &f),
                 new navpilot::CRecord02(&f.site, &f), new navpilot::CRecord021(&f.site, &f),
                 new navpilot::CRecord022(&f.site, &f), new TargetPage(navpilot::kRecordDatabasePageId, &f),
                 new TargetPage(navpilot::kRecordFilePageId, &f)})
            ASSERT_TRUE(f.manager->RegisterPage(page));
        f.pane.show();
    }
    // The mode command: the menu without data.
    static void EnterMode(PageFrame& f) {
        f.manager->GoTo(navpilot::kRecordMenuPageId, nullptr);
        ASSERT_EQ(f.CurrentId(), navpilot::kRecordMenuPageId);
    }
    static QAbstractButton* Button(const PageFrame& f, int32_t id) {
        return qobject_cast<QAbstractButton*>(f.Current()->GetItem(id));
    }
    static void Click(PageFrame& f, int32_t id) {
        QAbstractButton* button = Button(f, id);
        ASSERT_NE(button, nullptr) << id;
        // A radio button takes clicks on its mark and its text only, not anywhere in its rectangle.
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {}, radio ? QPoint(6, button->height() / 2) : QPoint());
        f.Pump();
    }
    static navpilot::CRecordChoicePage* Choice(const PageFrame& f) {
        return dynamic_cast<navpilot::CRecordChoicePage*>(f.Current());
    }
    // Clicks the radio button at index of the current choice page, then Next.
    static void Choose(PageFrame& f, int index) {
        navpilot::CRecordChoicePage* page = Choice(f);
        ASSERT_NE(page, nullptr) << f.CurrentId();
        Click(f, page->GetChoice().radioIds[index]);
        Click(f, navpilot::kNextButtonId);
    }
    // The text of the checked radio button of the current choice page; "" when none is checked.
    static std::string Checked(const PageFrame& f) {
        navpilot::CRecordChoicePage* page = Choice(f);
        if (!page) return "(not a choice page)";
        std::string text;
        for (int32_t id : page->GetChoice().radioIds) {
            QAbstractButton* button = Button(f, id);
            if (button && button->isChecked()) text += button->text().toStdString();
        }
        return text;
    }

protected:
    void SetUp() override { Register(frame); }
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }
    std::string Text(int32_t id) const { return frame.Current()->GetItemText(id); }

    PageFrame frame;
};

TEST_F(RecordPagesTest, EnteringTheModeShowsTheMenuWithExportSelected) {
    EnterMode(frame);
    EXPECT_EQ(Checked(frame), "書き出し");
    EXPECT_EQ(Text(navpilot::kPageTitleId), "記録");
    EXPECT_EQ(Text(navpilot::kPageTextId), "ルートと軌跡の書き出しと読み込みを行います。");
    EXPECT_EQ(Text(navpilot::kBackButtonId), "< 戻る(&B)");
    EXPECT_EQ(Text(navpilot::kNextButtonId), "次へ >");
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Button(frame, 1083)));
    EXPECT_EQ(Button(frame, 1084)->text().toStdString(), "読み込み");
}

// Every way through the first three steps: the pages passed, and what each Next hands on. The
// storage-kind pages reach the same two location pages and differ only in the task they hand on.
TEST(RecordGraph, EveryCombinationReachesTheLocationPagesWithItsTask) {
    struct Case {
        int choices[3];  // the radio index on the menu, on the route-or-track page, on the storage page
        const char* pages[4];
        int32_t readWrite, dataType;
    };
    const Case cases[] = {
        {{0, 0, 0}, {"RECORD0", "RECORD01", "RECORD021", "RECORD0211"}, 0, 0},
        {{0, 0, 1}, {"RECORD0", "RECORD01", "RECORD021", "RECORD0212"}, 0, 0},
        {{0, 1, 0}, {"RECORD0", "RECORD01", "RECORD011", "RECORD0211"}, 0, 1},
        {{0, 1, 1}, {"RECORD0", "RECORD01", "RECORD011", "RECORD0212"}, 0, 1},
        {{1, 0, 0}, {"RECORD0", "RECORD02", "RECORD022", "RECORD0211"}, 1, 0},
        {{1, 0, 1}, {"RECORD0", "RECORD02", "RECORD022", "RECORD0212"}, 1, 0},
        {{1, 1, 0}, {"RECORD0", "RECORD02", "RECORD012", "RECORD0211"}, 1, 1},
        {{1, 1, 1}, {"RECORD0", "RECORD02", "RECORD012", "RECORD0212"}, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.pages[2]) + "->" + c.pages[3];
        PageFrame f;
        RecordPagesTest::Register(f);
        RecordPagesTest::EnterMode(f);
        for (int step = 0; step < 3; ++step) {
            RecordPagesTest::Choose(f, c.choices[step]);
            ASSERT_EQ(f.CurrentId(), c.pages[step + 1]) << name << " step " << step;
        }
        // One switch per Next, each with a data of its own.
        std::vector<const navpilot_test::PostedMessage*> switches;
        for (const auto& m : f.posted) switches.push_back(&m);
        ASSERT_EQ(switches.size(), 3u) << name;
        for (int step = 0; step < 3; ++step) {
            EXPECT_EQ(switches[step]->kind, navpilot::kPageGoTo) << name;
            EXPECT_EQ(switches[step]->target, c.pages[step + 1]) << name;
        }
        EXPECT_EQ(switches[0]->data.Count(), 0u) << name;
        EXPECT_EQ(switches[1]->data.Count(), 0u) << name;
        const CPageTransitionData& task = static_cast<TargetPage*>(f.Current())->entered;
        EXPECT_EQ(task.Count(), 2u) << name;
        EXPECT_EQ(task.GetValue(keys::kReadWrite).type(), com::VT_I4) << name;
        EXPECT_EQ(task.GetLong(keys::kReadWrite), c.readWrite) << name;
        EXPECT_EQ(task.GetValue(keys::kDataType).type(), com::VT_I4) << name;
        EXPECT_EQ(task.GetLong(keys::kDataType), c.dataType) << name;
        EXPECT_TRUE(f.boxes.empty()) << name;
    }
}

TEST_F(RecordPagesTest, BackTwiceFromTheFilePageRestoresTheEarlierChoices) {
    EnterMode(frame);
    Choose(frame, 0);  // export
    Choose(frame, 1);  // track
    Choose(frame, 1);  // file
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordFilePageId);
    frame.Current()->GoBack();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), "RECORD011");
    EXPECT_EQ(Checked(frame), "ファイル");
    Click(frame, navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), "RECORD01");
    EXPECT_EQ(Checked(frame), "軌跡の書き出し");
    Click(frame, navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), "RECORD0");
    EXPECT_EQ(Checked(frame), "書き出し");
    // Forward again, the pages start from their first buttons.
    Click(frame, navpilot::kNextButtonId);
    EXPECT_EQ(Checked(frame), "ルートの書き出し");
}

TEST_F(RecordPagesTest, TheMenuMarksItselfAndKeepsItsSelectionInItsLeaveData) {
    EnterMode(frame);
    Choose(frame, 1);
    ASSERT_EQ(frame.CurrentId(), "RECORD02");
    const CPageTransitionData& left = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
    EXPECT_EQ(left.GetString(keys::kPageName), "RECORD0");
    EXPECT_EQ(left.GetLong(keys::kGroup1Select), 1);
    EXPECT_EQ(left.GetValue(keys::kBackMark).type(), com::VT_I4);
    EXPECT_EQ(left.GetLong(keys::kBackMark), 1);
    // The other pages leave their selection and no mark.
    Choose(frame, 1);
    const CPageTransitionData& second = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
    EXPECT_EQ(second.GetString(keys::kPageName), "RECORD02");
    EXPECT_EQ(second.GetLong(keys::kGroup1Select), 1);
    EXPECT_FALSE(second.Has(keys::kBackMark));
    // From the storage-kind page a return to the mark reaches the menu with its choice.
    frame.Current()->ReturnToMark();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), "RECORD0");
    EXPECT_EQ(Checked(frame), "読み込み");
}

TEST_F(RecordPagesTest, BackOnTheMenuAsksForTheNavigationModeAndGoesToNoRecordPage) {
    EnterMode(frame);
    Choose(frame, 0);
    Click(frame, navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), "RECORD0");
    frame.posted.clear();
    Click(frame, navpilot::kBackButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    ASSERT_EQ(frame.posted.size(), 1u);
    EXPECT_EQ(frame.posted[0].kind, navpilot::kPageUserMessage);
    EXPECT_EQ(frame.CurrentId(), "RECORD0");
}

TEST_F(RecordPagesTest, ASelectionOtherThanTheTwoButtonsGoesNowhere) {
    // A selection kept in a leave data that names no button (and so checks none).
    for (int32_t selection : {-1, 2, 7}) {
        CPageTransitionData data;
        data.SetLong(keys::kGroup1Select, selection);
        frame.manager->GoTo("RECORD021", &data);
        ASSERT_EQ(frame.CurrentId(), "RECORD021");
        EXPECT_EQ(Checked(frame), "") << selection;
        frame.posted.clear();
        Click(frame, navpilot::kNextButtonId);
        EXPECT_TRUE(frame.posted.empty()) << selection;
        EXPECT_EQ(frame.CurrentId(), "RECORD021");
    }
    // A selection of the wrong type counts as absent: the first button.
    CPageTransitionData text;
    text.SetString(keys::kGroup1Select, "1");
    frame.manager->GoTo("RECORD01", &text);
    EXPECT_EQ(Checked(frame), "ルートの書き出し");
}

TEST_F(RecordPagesTest, TheFormatListsAreFilledOnEveryEntry) {
    const std::string database = "Torvek III,IV,V データベース形式";
    const std::string routes = "Nav Pilotルート形式\nロードディスク TypeII形式\nロードディスク Vol.1,2,3形式";
    const std::string tracks = "ロードディスク TypeII形式\nロードディスク Vol.1,2,3形式\nTorvek 軌跡テキスト形式";
    for (const char* page : {"RECORD021", "RECORD022", "RECORD011", "RECORD012"}) {
        const bool track = std::string(page) == "RECORD011" || std::string(page) == "RECORD012";
        for (int visit = 0; visit < 2; ++visit) {
            // The second visit comes back from the next page: a new window from the template.
            if (visit == 0) frame.manager->GoTo(page, nullptr);
            else {
                Click(frame, navpilot::kNextButtonId);
                frame.Current()->GoBack();
                frame.Pump();
            }
            ASSERT_EQ(frame.CurrentId(), page);
            EXPECT_EQ(Text(navpilot::kDatabaseFormatsId), database) << page << visit;
            EXPECT_EQ(Text(navpilot::kFileFormatsId), track ? tracks : routes) << page << visit;
        }
    }
    // The other choice pages have no lists.
    frame.manager->GoTo("RECORD01", nullptr);
    EXPECT_EQ(frame.Current()->GetItem(navpilot::kDatabaseFormatsId), nullptr);
    EXPECT_EQ(frame.Current()->GetItem(navpilot::kFileFormatsId), nullptr);
}

TEST_F(RecordPagesTest, AWiderAndTallerPaneStretchesTheTextsAndMovesTheButtons) {
    frame.manager->GoTo("RECORD012", nullptr);
    ASSERT_EQ(frame.CurrentId(), "RECORD012");
    std::map<int32_t, QRect> before;
    const std::vector<int32_t> ids = {navpilot::kPageTitleId,   navpilot::kPageTextId,    1040, 1175,
                                      navpilot::kDatabaseFormatsId, navpilot::kFileFormatsId, navpilot::kBackButtonId,
                                      navpilot::kNextButtonId};
    frame.manager->ResizeCurrentPage(240, 300);
    for (int32_t id : ids) before[id] = frame.Current()->GetItem(id)->geometry();
    frame.manager->ResizeCurrentPage(340, 380);
    auto now = [&](int32_t id) { return frame.Current()->GetItem(id)->geometry(); };
    // Stretched with the width, in place.
    for (int32_t id : {navpilot::kPageTitleId, navpilot::kPageTextId, navpilot::kDatabaseFormatsId,
                       navpilot::kFileFormatsId}) {
        EXPECT_EQ(now(id).width(), before[id].width() + 100) << id;
        EXPECT_EQ(now(id).topLeft(), before[id].topLeft()) << id;
    }
    // The radio buttons stay as they were.
    for (int32_t id : {1040, 1175}) EXPECT_EQ(now(id), before[id]) << id;
    // Back and Next keep their size at the right edge and follow the bottom.
    for (int32_t id : {navpilot::kBackButtonId, navpilot::kNextButtonId}) {
        EXPECT_EQ(now(id).size(), before[id].size()) << id;
        EXPECT_EQ(now(id).topLeft(), before[id].topLeft() + QPoint(100, 80)) << id;
    }
}

TEST_F(RecordPagesTest, RecordPagesPaintTheSkinOfKind2TheirTextsInColour0AndHavePlainButtons) {
    navpilot_test::SkinFolder folder;
    folder.Write("npbk00", QColor(255, 0, 0), 30, 10);
    folder.Write("npbk13", QColor(0, 255, 0), 40, 20);
    folder.Write("npbk23", QColor(0, 0, 255), 40, 20);
    for (int32_t scheme : {navpilot::CSkinTable::kDayScheme, navpilot::CSkinTable::kNightScheme}) {
        frame.skin.currentScheme = scheme;
        frame.manager->GoTo("RECORD022", nullptr);
        ASSERT_EQ(frame.CurrentId(), "RECORD022");
        auto* page = dynamic_cast<navpilot::CRecordCommon*>(frame.Current());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle().GetControl(), page->GetItem(navpilot::kPageTitleId));
        const QImage image = page->GetSurface()->grab().toImage();
        // At the right edge, where no control covers the background.
        const int right = image.width() - 2;
        EXPECT_EQ(image.pixelColor(right, 1), QColor(255, 0, 0)) << scheme;
        const QColor row = scheme == navpilot::CSkinTable::kDayScheme ? QColor(0, 255, 0) : QColor(0, 0, 255);
        EXPECT_EQ(image.pixelColor(right, 12), row) << scheme;
        // Below the first row, the kind's colour of the scheme.
        const navpilot::COLORREF fill = frame.skin.GetBackgroundValue(navpilot::kRecordBackground);
        EXPECT_EQ(image.pixelColor(right, 40), QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF)) << scheme;
        const QColor text = scheme == navpilot::CSkinTable::kDayScheme ? QColor(0, 0, 0) : QColor(255, 255, 255);
        auto* instruction = qobject_cast<QLabel*>(page->GetItem(navpilot::kPageTextId));
        ASSERT_NE(instruction, nullptr);
        EXPECT_EQ(instruction->palette().color(QPalette::WindowText), text) << scheme;
        EXPECT_EQ(Button(frame, 1040)->palette().color(QPalette::WindowText), text) << scheme;
        // The push buttons wear the skin's button colours, readable on either scheme, and a disabled
        // "次へ" has a face and a text of its own.
        const QPalette next = Button(frame, navpilot::kNextButtonId)->palette();
        const auto colour = [](navpilot::COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
        EXPECT_EQ(next.color(QPalette::Active, QPalette::ButtonText), colour(frame.skin.GetButtonColor(5))) << scheme;
        EXPECT_EQ(next.color(QPalette::Active, QPalette::Button), colour(frame.skin.GetButtonColor(0))) << scheme;
        EXPECT_EQ(next.color(QPalette::Disabled, QPalette::ButtonText), colour(frame.skin.GetButtonColor(9))) << scheme;
        EXPECT_EQ(next.color(QPalette::Disabled, QPalette::Button), colour(frame.skin.GetButtonColor(4))) << scheme;
        EXPECT_NE(next.color(QPalette::Disabled, QPalette::ButtonText), next.color(QPalette::Active, QPalette::ButtonText));
        EXPECT_NE(next.color(QPalette::Disabled, QPalette::Button), next.color(QPalette::Active, QPalette::Button));
        // The framework's plain push buttons, not the navigation family's drawn ones.
        for (int32_t id : {navpilot::kBackButtonId, navpilot::kNextButtonId}) {
            auto* push = qobject_cast<QPushButton*>(Button(frame, id));
            ASSERT_NE(push, nullptr) << id;
            EXPECT_EQ(push->metaObject(), &QPushButton::staticMetaObject) << id;
        }
    }
}

TEST(RecordCommon, LeavingWritesNothingAndEntryNeverRefuses) {
    PageFrame f;
    navpilot::CRecordCommon* page = new navpilot::CRecordCommon(
        &f.site, "RECORDTEST",
        PageTemplate{240, 300, {{navpilot::kPageTitleId, PageItemKind::Static, "t", 0, 0, 240, 28}}}, &f);
    ASSERT_TRUE(f.manager->RegisterPage(page));
    f.manager->GoTo("RECORDTEST", nullptr);
    EXPECT_EQ(f.CurrentId(), "RECORDTEST");
    CPageTransitionData leave;
    page->OnLeavePage(&leave);
    EXPECT_EQ(leave.Count(), 0u);
    EXPECT_EQ(page->GetSite(), &f.site);
    navpilot::CRecordCommon dynamic;
    EXPECT_EQ(dynamic.GetSite(), nullptr);
    EXPECT_EQ(dynamic.GetOwner(), nullptr);
}

}  // namespace
