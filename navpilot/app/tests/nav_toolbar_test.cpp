/*
 * Builds the main tool bar on a shown 800 by 600 window and checks its buttons, sizes, texts,
 * drop-down menu and pictures. Apart from the last test, which reads the picture strips directly,
 * each test starts from a Frame, whose callback collects the commands the bar sends. Buttons are
 * found by command through ButtonOf or by position among the bar's actions, where the separator
 * takes position 4 and moves the later buttons up by one.
 */
#include "navpilot/app/nav_toolbar.h"
#include "navpilot/app/navpilot_resources.h"
#include "testing/picture_compare.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace navpilot;

// The callback captures this and appends to sent, which is already built when the constructor body
// runs. The bar is declared after the window, so it is destroyed first, before its parent would
// delete it.
struct Frame {
    Frame() {
        window.resize(800, 600);
        bar = CreateMainToolBar(&window, [this](unsigned c) { sent.push_back(c); });
        window.show();
        // Lets the pending show and layout events run, so that tests read final sizes.
        QApplication::processEvents();
    }
    QMainWindow window;
    std::unique_ptr<CNavToolBar> bar;
    std::vector<unsigned> sent;
};

// In tool bar order without the separator: ID_CHANGE_DISC is element 4 here but action 5 on the
// bar. The texts in the first test run parallel to this list.
const unsigned kButtons[] = {ID_MODE_ROUTE,  ID_MODE_NAVIGATION, ID_MODE_RECORD, ID_MODE_CONFIGURATION,
                             ID_CHANGE_DISC, ID_SCALE,           ID_HELP_FINDER};

TEST(NavToolBar, TheMainToolBarIsAssembled) {
    Frame f;
    ASSERT_TRUE(f.bar);
    // Seven buttons and one separator.
    EXPECT_EQ(f.bar->actions().size(), 8);
    EXPECT_TRUE(f.bar->actions()[4]->isSeparator());
    const char* texts[] = {"ルート", "ナビゲーション", "記録", "環境設定", "更新", "縮尺", "ヘルプ"};
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        QToolButton* b = f.bar->ButtonOf(kButtons[i]);
        ASSERT_NE(b, nullptr) << kButtons[i];
        EXPECT_EQ(b->text().toStdString(), texts[i]);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_EQ(f.bar->ImageSize(), QSize(22, 22));
    // 26 is less than the image height plus 6.
    EXPECT_EQ(f.bar->ButtonSize(), QSize(57, 28));
    EXPECT_EQ(f.bar->ButtonOf(ID_SCALE)->popupMode(), QToolButton::MenuButtonPopup);
}

TEST(NavToolBar, ListStyleSizesEachButtonToItsPictureAndText) {
    Frame f;
    QWidget* separator = f.bar->widgetForAction(f.bar->actions()[4]);
    ASSERT_NE(separator, nullptr);
    // Noted before the style changes, to show at the end that resizing the buttons leaves the
    // separator alone.
    const QSize separatorSize = separator->size();
    for (unsigned command : kButtons) {
        QToolButton* b = f.bar->ButtonOf(command);
        EXPECT_EQ(b->width(), b->sizeHint().width()) << command;
        // 28 is the lower limit for the height; a button grows beyond it only if its contents need
        // more.
        EXPECT_EQ(b->height(), std::max(28, b->sizeHint().height())) << command;
    }
    EXPECT_GT(f.bar->ButtonOf(ID_MODE_NAVIGATION)->width(), f.bar->ButtonOf(ID_MODE_RECORD)->width());
    // Without list style all buttons return to the common size of 57 by 28, however long their
    // texts are.
    SetToolBarListStyle(f.bar.get(), false);
    QApplication::processEvents();
    for (unsigned command : kButtons) EXPECT_EQ(f.bar->ButtonOf(command)->size(), QSize(57, 28)) << command;
    EXPECT_EQ(f.bar->ButtonOf(ID_HELP_FINDER)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(separator->size(), separatorSize);
}

TEST(NavToolBar, TheScaleButtonSendsItsCommandAndItsArrowShowsTheScaleMenu) {
    Frame f;
    QToolButton* scale = f.bar->ButtonOf(ID_SCALE);
    scale->click();
    EXPECT_EQ(f.sent, (std::vector<unsigned>{ID_SCALE}));

    // The arrow: menu 173 opens below the button, which looks pressed meanwhile.
    QStyleOptionToolButton option;
    // The style works out the arrow's rectangle from this option. The popup feature and the menu
    // subcontrol have to be set, as otherwise no separate arrow area is described.
    option.initFrom(scale);
    option.features = QStyleOptionToolButton::MenuButtonPopup;
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.rect = scale->rect();
    const QRect arrow =
        scale->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, scale);
    ASSERT_FALSE(arrow.isEmpty());
    std::vector<std::string> shown;
    bool pressedMeanwhile = false;
    QRect menuGeometry;
    // The menu is open while the press is still being handled, so whatever has to happen meanwhile
    // is queued beforehand. The timer inspects the menu and then picks an entry, which closes it
    // and lets sendEvent return.
    QTimer::singleShot(0, [&] {
        QMenu* menu = f.bar->OpenMenu();
        ASSERT_NE(menu, nullptr);
        pressedMeanwhile = scale->isDown();
        // Copied now, because the menu is gone when the values are checked.
        menuGeometry = menu->geometry();
        for (QAction* a : menu->actions()) shown.push_back(a->text().toStdString());
        // Makes the fifth entry active, so that Return chooses it; its command is the 32797
        // expected below.
        menu->setActiveAction(menu->actions()[4]);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    const QPoint at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, scale->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(scale, &press);
    // Only the timer sets this, so it also proves that the menu was opened before sendEvent
    // returned.
    EXPECT_TRUE(pressedMeanwhile);
    EXPECT_FALSE(scale->isDown());
    EXPECT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.front(), "全国図");
    EXPECT_EQ(shown.back(), "詳細図");
    // Both values are screen coordinates: the menu must start at the button's lower edge or below
    // it.
    EXPECT_GE(menuGeometry.top(), scale->mapToGlobal(QPoint(0, scale->height())).y());
    // The chosen scale reaches the main window; the button's own command was not sent again.
    EXPECT_EQ(f.sent, (std::vector<unsigned>{ID_SCALE, 32797u}));
}

TEST(NavToolBar, ADropDownWithoutAMenuShowsNothing) {
    Frame f;
    // Three ways to have no menu: 999 and 0 as menu numbers that give none, and a button that was
    // not set up as a drop-down. No timer is queued to close a menu, so each call has to return by
    // itself.
    f.bar->AddDropDownButton(ID_HELP_FINDER, 999, false);
    f.bar->ShowDropDownMenu(ID_HELP_FINDER, QRect(0, 0, 10, 10));
    f.bar->AddDropDownButton(ID_HELP_FINDER, 0, false);
    f.bar->ShowDropDownMenu(ID_HELP_FINDER, QRect(0, 0, 10, 10));
    f.bar->ShowDropDownMenu(ID_CHANGE_DISC, QRect(0, 0, 10, 10));
    EXPECT_TRUE(f.sent.empty());
}

TEST(NavToolBar, ButtonTexts) {
    Frame f;
    EXPECT_FALSE(SetToolBarButtonTextAt(f.bar.get(), -1, "x"));
    EXPECT_FALSE(SetToolBarButtonTextAt(f.bar.get(), 4, "x"));  // the separator
    // Positions run from 0 to 7, so 8 is the first one past the end.
    EXPECT_FALSE(SetToolBarButtonTextAt(f.bar.get(), 8, "x"));
    EXPECT_FALSE(SetToolBarButtonText(f.bar.get(), 4242, "x"));
    // The separator counts as a position, which makes position 5 the ID_CHANGE_DISC button.
    EXPECT_TRUE(SetToolBarButtonTextAt(f.bar.get(), 5, "ディスク"));
    EXPECT_EQ(f.bar->ButtonOf(ID_CHANGE_DISC)->text().toStdString(), "ディスク");
    EXPECT_TRUE(SetToolBarButtonText(f.bar.get(), ID_CHANGE_DISC, ""));
    EXPECT_TRUE(f.bar->ButtonOf(ID_CHANGE_DISC)->text().isEmpty());
    // Loading the texts again replaces the empty one just set. The configuration button now reads
    // 設定, shorter than the 環境設定 it has after assembly.
    f.bar->SetTextsFromResources(true);
    EXPECT_EQ(f.bar->ButtonOf(ID_MODE_CONFIGURATION)->text().toStdString(), "設定");
    EXPECT_EQ(f.bar->ButtonOf(ID_CHANGE_DISC)->text().toStdString(), "更新");
    // Passing false clears every text instead of leaving the last ones.
    f.bar->SetTextsFromResources(false);
    for (unsigned command : kButtons) EXPECT_TRUE(f.bar->ButtonOf(command)->text().isEmpty()) << command;
}

TEST(NavToolBar, PicturesShowWithTheirMaskTransparent) {
    // 154 is seven cells of 22 pixels, one for each button; the separator has no cell.
    EXPECT_EQ(NavPilotBitmap(IDB_TOOLBAR).size(), QSize(154, 22));
    EXPECT_EQ(NavPilotBitmap(IDB_TOOLBAR_HOT).size(), QSize(154, 22));
    EXPECT_TRUE(NavPilotBitmap(1).isNull());
    Frame f;
    const QImage shot = f.bar->grab().toImage();
    int magenta = 0, pink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // Sets the alpha byte so that only the colour decides the comparison with the mask.
            const QRgb p = shot.pixel(x, y) | 0xFF000000u;
            magenta += p == kToolBarMaskColour;
            // A soft edge mixed with the mask colour would show as a pink fringe.
            pink += qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 120;
        }
    EXPECT_EQ(magenta, 0);
    EXPECT_EQ(pink, 0);
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(shot, "navpilot/app/tests/pictures", "toolbar"));
}

// How far a cell of a strip is from grey, summed over its pixels.
int colourfulness(const QImage& strip, int cell) {
    // Each pixel adds the distance between its strongest and weakest channel: grey 90, 90, 90 adds
    // 0, and 200, 50, 50 adds 150.
    int sum = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = cell * 22; x < cell * 22 + 22; ++x) {
            const QRgb p = strip.pixel(x, y);
            // Mask pixels are not part of the picture, so they must not count as colour.
            if ((p | 0xFF000000u) == kToolBarMaskColour) continue;
            sum += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
        }
    return sum;
}

TEST(NavToolBar, EveryButtonHasItsOwnPictureInColourUnderTheMouse) {
    const QImage normal = NavPilotBitmap(IDB_TOOLBAR), hot = NavPilotBitmap(IDB_TOOLBAR_HOT);
    for (int cell = 0; cell < 7; ++cell) {
        int covered = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = cell * 22; x < cell * 22 + 22; ++x)
                covered += (hot.pixel(x, y) | 0xFF000000u) != kToolBarMaskColour;
        // Legible: a good part of the cell is drawn, never the whole square.
        EXPECT_GT(covered, 22 * 22 / 5) << cell;
        EXPECT_LT(covered, 22 * 22) << cell;
        EXPECT_GT(colourfulness(hot, cell), colourfulness(normal, cell)) << cell;
        // Compares with earlier cells only, which covers each pair once and never a cell with
        // itself.
        for (int other = 0; other < cell; ++other)
            EXPECT_NE(hot.copy(cell * 22, 0, 22, 22), hot.copy(other * 22, 0, 22, 22)) << cell << " " << other;
    }
}

}  // namespace
