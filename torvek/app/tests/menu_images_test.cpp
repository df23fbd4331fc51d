// Hook chains on one widget, and the menus' pictures: taken from toolbars by command, drawn checked
// and disabled by the menu style, several items with one mnemonic chosen in turn.
#include "torvek/app/bars/cool_menu_manager.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/bars/subclass_wnd.h"
#include "torvek/app/mapview/map_spot_commands.h"

#include "app_testing.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using torvek::CCoolMenuManager;
using torvek::CSubclassWnd;

// ---- hook chains

constexpr QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 7);

std::vector<std::string>& seen() {
    static std::vector<std::string> lines;
    return lines;
}

class Watched : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == kProbe) {
            seen().push_back("widget");
            return true;
        }
        return QWidget::event(e);
    }
};

class NamedHook : public CSubclassWnd {
public:
    explicit NamedHook(std::string name, bool takes = false) : name_(std::move(name)), takes_(takes) {}
    bool WindowProc(QEvent* e) override {
        if (e->type() == kProbe) {
            seen().push_back(name_);
            if (takes_) return true;
        }
        return CSubclassWnd::WindowProc(e);
    }

private:
    std::string name_;
    bool takes_;
};

std::vector<std::string> probe(QWidget* w) {
    seen().clear();
    QEvent e(kProbe);
    QApplication::sendEvent(w, &e);
    return seen();
}

using Lines = std::vector<std::string>;

TEST(HookChain, HooksRemovedInTheOrderAddedLeaveTheWidgetToItself) {
    torvek_testing::app();
    Watched w;
    NamedHook a("a"), b("b");
    a.HookWindow(&w);
    b.HookWindow(&w);
    EXPECT_EQ(probe(&w), (Lines{"b", "a", "widget"}));
    a.HookWindow(nullptr);
    EXPECT_FALSE(a.IsHooked());
    EXPECT_EQ(probe(&w), (Lines{"b", "widget"}));
    b.HookWindow(nullptr);
    EXPECT_EQ(probe(&w), (Lines{"widget"}));
    // Hooked again, it is the only hook.
    a.HookWindow(&w);
    EXPECT_EQ(probe(&w), (Lines{"a", "widget"}));
}

TEST(HookChain, TheNewestRemovedWhileAnOlderStaysAndAHookThatTakesAnEvent) {
    torvek_testing::app();
    Watched w;
    NamedHook a("a"), b("b", true), c("c");
    a.HookWindow(&w);
    b.HookWindow(&w);
    c.HookWindow(&w);
    // b takes the probe: neither a nor the widget sees it.
    EXPECT_EQ(probe(&w), (Lines{"c", "b"}));
    b.HookWindow(nullptr);
    EXPECT_EQ(probe(&w), (Lines{"c", "a", "widget"}));
    c.HookWindow(nullptr);
    EXPECT_EQ(probe(&w), (Lines{"a", "widget"}));
    {
        // A hook's end takes it off.
        NamedHook d("d");
        d.HookWindow(&w);
        EXPECT_EQ(probe(&w), (Lines{"d", "a", "widget"}));
    }
    EXPECT_EQ(probe(&w), (Lines{"a", "widget"}));
}

TEST(HookChain, AWidgetDestroyedTakesItsHooksOff) {
    torvek_testing::app();
    auto w = std::make_unique<Watched>();
    NamedHook a("a"), b("b");
    a.HookWindow(w.get());
    b.HookWindow(w.get());
    w.reset();
    EXPECT_FALSE(a.IsHooked());
    EXPECT_FALSE(b.IsHooked());
    // The hooks can go on to another widget, and each hooks one widget at a time.
    Watched other, third;
    b.HookWindow(&other);
    EXPECT_EQ(probe(&other), (Lines{"b", "widget"}));
    b.HookWindow(&third);
    EXPECT_EQ(probe(&other), (Lines{"widget"}));
    EXPECT_EQ(probe(&third), (Lines{"b", "widget"}));
}

// ---- pictures from toolbars

QPixmap stripOf(const std::vector<QColor>& colours, const QSize& size) {
    QPixmap strip(size.width() * static_cast<int>(colours.size()), size.height());
    strip.fill(QColor(torvek::kMaskColour));
    QPainter p(&strip);
    for (size_t i = 0; i < colours.size(); ++i)
        p.fillRect(QRect(static_cast<int>(i) * size.width() + 2, 2, size.width() - 4, size.height() - 4), colours[i]);
    return strip;
}

// Toolbars 1 and 2 of 16 x 15 pictures share command 20; toolbar 3 has 22 x 20 ones.
torvek::ToolbarImages fakeToolbar(unsigned id) {
    switch (id) {
    case 1: return {QSize(16, 15), stripOf({Qt::red, Qt::green}, QSize(16, 15)), {10, 0, 20}};
    case 2: return {QSize(16, 15), stripOf({Qt::blue, Qt::yellow}, QSize(16, 15)), {20, 30}};
    case 3: return {QSize(22, 20), stripOf({Qt::cyan}, QSize(22, 20)), {40}};
    default: return {};
    }
}

QColor middle(const QPixmap& p) { return p.toImage().pixelColor(p.width() / 2, p.height() / 2); }

TEST(MenuImages, ACommandKeepsItsFirstPictureAndAnotherSizeIsRefused) {
    torvek_testing::app();
    CCoolMenuManager manager;
    int asked = 0;
    manager.SetToolbarSource([&asked](unsigned id) {
        ++asked;
        return fakeToolbar(id);
    });
    EXPECT_TRUE(manager.AddToolbarImage(1));
    EXPECT_TRUE(manager.AddToolbarImage(2));
    EXPECT_FALSE(manager.AddToolbarImage(3));
    EXPECT_FALSE(manager.AddToolbarImage(4));
    EXPECT_EQ(manager.Toolbars(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(manager.ImageSize(), QSize(16, 15));
    EXPECT_EQ(middle(manager.ImageOf(10)), QColor(Qt::red));
    EXPECT_EQ(middle(manager.ImageOf(20)), QColor(Qt::green));
    EXPECT_EQ(middle(manager.ImageOf(30)), QColor(Qt::yellow));
    EXPECT_TRUE(manager.ImageOf(40).isNull());
    EXPECT_TRUE(manager.ImageOf(0).isNull());
    // The mask colour is clear.
    EXPECT_EQ(manager.ImageOf(10).toImage().pixelColor(0, 0).alpha(), 0);

    // New desktop colours: the same toolbars again, in order.
    QWidget frame;
    manager.Attach(&frame);
    asked = 0;
    QEvent change(QEvent::PaletteChange);
    QApplication::sendEvent(&frame, &change);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(manager.Toolbars(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(middle(manager.ImageOf(20)), QColor(Qt::green));
}

TEST(MenuImages, TheProgramsToolbarsGiveSmallPictures) {
    torvek_testing::app();
    CCoolMenuManager manager;
    EXPECT_TRUE(manager.AddToolbarImages({128, 173, 150, 162, 138, 161, 153, 189}));
    // The toolbars the program has, in the order given.
    EXPECT_EQ(manager.Toolbars(), (std::vector<unsigned>{128, 173, 150, 162, 138, 153}));
    EXPECT_EQ(manager.ImageSize(), QSize(16, 15));
    for (unsigned id : {32825u, 32814u, 32942u, 32883u, 32933u, 32903u, 57634u, 32770u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(manager.ImageOf(id).size(), QSize(16, 15));
    }
    EXPECT_TRUE(manager.ImageOf(32834).isNull());
}

TEST(MenuImages, TheEmbossedPictureIsItsShapeInTheLightAndShadowColours) {
    torvek_testing::app();
    QPalette palette;
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Dark, QColor(100, 100, 100));
    const QPixmap source = stripOf({Qt::red}, QSize(16, 15)).copy(0, 0, 16, 15);
    QPixmap masked = source;
    masked.setMask(masked.createMaskFromColor(QColor(torvek::kMaskColour), Qt::MaskInColor));
    const QImage embossed = CCoolMenuManager::Embossed(masked, palette).toImage();
    ASSERT_EQ(embossed.size(), QSize(17, 16));
    EXPECT_EQ(embossed.pixelColor(5, 5), QColor(100, 100, 100));
    // The light copy shows one pixel past the shape's bottom right.
    EXPECT_EQ(embossed.pixelColor(14, 13), QColor(Qt::white));
    EXPECT_EQ(embossed.pixelColor(0, 0).alpha(), 0);
    for (int y = 0; y < embossed.height(); ++y)
        for (int x = 0; x < embossed.width(); ++x) { ASSERT_NE(embossed.pixelColor(x, y), QColor(Qt::red)); }
}

// ---- menus drawn with the pictures

struct ShownMenu {
    QMenu menu;
    QAction* add(const char* text, unsigned id) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("commandId", id);
        return a;
    }
};

int countColour(const QImage& image, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour.rgba();
    return n;
}

TEST(MenuImages, CheckedAndDisabledItemsAreDrawnTheManagersWay) {
    torvek_testing::app();
    CCoolMenuManager manager;
    manager.SetToolbarSource(fakeToolbar);
    ASSERT_TRUE(manager.AddToolbarImage(1));
    ShownMenu m;
    QAction* plain = m.add("赤", 10);
    QAction* checked = m.add("緑", 20);
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction* disabled = m.add("無効", 10);
    disabled->setEnabled(false);
    QAction* checkedNoImage = m.add("印", 99);
    checkedNoImage->setCheckable(true);
    checkedNoImage->setChecked(true);
    m.menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.menu));
    manager.OnMenuPopup(&m.menu);
    QApplication::processEvents();
    ASSERT_EQ(m.menu.style(), CCoolMenuManager::MenuStyle());
    EXPECT_FALSE(plain->icon().isNull());
    const QImage shot = m.menu.grab().toImage();
    const QRect plainRect = m.menu.actionGeometry(plain);
    const QRect checkedRect = m.menu.actionGeometry(checked);
    const QRect disabledRect = m.menu.actionGeometry(disabled);
    const QRect noImageRect = m.menu.actionGeometry(checkedNoImage);

    EXPECT_GT(countColour(shot, plainRect, Qt::red), 20);
    // Checked with a picture: the picture on the light colour in a sunken square.
    EXPECT_GT(countColour(shot, checkedRect, Qt::green), 20);
    const QColor midlight = m.menu.palette().color(QPalette::Active, QPalette::Midlight);
    EXPECT_GT(countColour(shot, checkedRect, midlight), 10);
    // Disabled: no colour of the picture, its shape in the shadow colour.
    EXPECT_EQ(countColour(shot, disabledRect, Qt::red), 0);
    EXPECT_GT(countColour(shot, disabledRect, m.menu.palette().color(QPalette::Disabled, QPalette::Dark)), 20);
    // Checked without a picture: the style's check mark (something dark in the first column).
    const QImage noImage = shot.copy(noImageRect.adjusted(0, 0, -noImageRect.width() + noImageRect.height() + 8, 0));
    int dark = 0;
    for (int y = 0; y < noImage.height(); ++y)
        for (int x = 0; x < noImage.width(); ++x) dark += noImage.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 3);
    m.menu.close();
    manager.OnMenuClosed(&m.menu);
    // Closed, the items are as they were.
    EXPECT_TRUE(plain->icon().isNull());
}

// Items that can be checked but have no picture, as スポットのロック and スポットのロック解除 of the
// map's spot commands: checked, the check mark on the box's own fill, disabled or not; unchecked,
// nothing in the picture's place. A disabled one was drawn as a black square.
TEST(MenuImages, CheckableItemsWithoutAPictureEnabledOrNot) {
    torvek_testing::app();
    CCoolMenuManager manager;
    manager.SetToolbarSource(fakeToolbar);
    ASSERT_TRUE(manager.AddToolbarImage(1));
    struct Row {
        const char* text;
        bool enabled, checked;
    };
    const Row rows[] = {{"スポットのロック(&L)", false, false},
                        {"スポットのロック解除(&E)", false, true},
                        {"有効で印なし", true, false},
                        {"有効で印あり", true, true}};
    ShownMenu m;
    QAction* red = m.add("赤", 10);
    std::vector<QAction*> actions;
    for (const Row& r : rows) {
        QAction* a = m.add(r.text, 32948 + static_cast<unsigned>(actions.size()));
        a->setCheckable(true);
        a->setChecked(r.checked);
        a->setEnabled(r.enabled);
        actions.push_back(a);
    }
    m.menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.menu));
    manager.OnMenuPopup(&m.menu);
    QApplication::processEvents();
    const QImage shot = m.menu.grab().toImage();
    const QRect redItem = m.menu.actionGeometry(red);
    const QColor background = shot.pixelColor(redItem.right() - 2, redItem.center().y());
    // The picture's place: from the item's left to the right of the red item's picture.
    int pictureRight = -1;
    for (int x = redItem.left(); x <= redItem.right(); ++x)
        if (shot.pixelColor(x, redItem.center().y()) == QColor(Qt::red)) pictureRight = x;
    ASSERT_GT(pictureRight, redItem.left());
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        const QRect item = m.menu.actionGeometry(actions[i]);
        // Past the menu's frame line, which the item's rectangle starts on.
        const QRect place(QPoint(item.left() + 1, item.top()), QPoint(pictureRight + 2, item.bottom()));
        int dark = 0, other = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                dark += c.lightness() < 60;
                other += c != background;
            }
        }
        EXPECT_LT(dark, place.width() * place.height() / 4) << "a dark square in the picture's place";
        if (rows[i].checked) {
            EXPECT_GT(other, 10) << "no check mark";
        } else {
            EXPECT_EQ(other, 0) << "something drawn for an unchecked item";
        }
    }
}

// The map's shortcut menu carries its commands in the items' data, as the views' and panes' pop-ups
// do: opened over the frame, each item whose command has a toolbar button shows that picture.
TEST(MenuImages, AViewsShortcutMenuOverTheFrameShowsTheToolbarsPictures) {
    torvek_testing::app();
    QWidget frame;
    frame.resize(400, 300);
    frame.show();
    CCoolMenuManager manager;
    manager.Attach(&frame);
    ASSERT_TRUE(manager.AddToolbarImages({128, 173, 150, 162, 138, 161, 153, 189}));
    QMenu menu(&frame);
    std::vector<std::pair<QAction*, unsigned>> items;
    for (const torvek::ShortcutMenuEntry& entry : torvek::ShortcutMenuPopups()[torvek::kShortcutPopupMap].entries) {
        if (entry.id == 0) continue;
        QAction* a = menu.addAction(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
        a->setData(entry.id);
        items.emplace_back(a, entry.id);
    }
    // Data that names no command: a path, and a number out of the commands' range.
    QAction* path = menu.addAction(QStringLiteral("東京.lls"));
    path->setData(QStringLiteral("/home/a/東京.lls"));
    QAction* big = menu.addAction(QStringLiteral("大きな数"));
    big->setData(qlonglong(57643) << 20);
    menu.popup(frame.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QApplication::processEvents();

    struct Row {
        unsigned id;
        bool picture;
    };
    // Back, Forward, Undo, Copy, Paste and Print have buttons; the scale and the spot's entry none.
    const Row rows[] = {{32825, true}, {32826, true}, {57643, true}, {57634, true},
                        {57637, true}, {57607, true}, {32956, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.second == row.id; });
        ASSERT_NE(it, items.end()) << "the map's shortcut menu has no such command";
        QAction* a = it->first;
        EXPECT_EQ(!a->icon().isNull() && a->isIconVisibleInMenu(), row.picture);
        if (row.picture) {
            const QImage shown = a->icon().pixmap(QSize(16, 15)).toImage();
            const QImage expected = manager.ImageOf(row.id).toImage().convertToFormat(shown.format());
            EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
                << "not its toolbar button's picture";
        }
    }
    EXPECT_TRUE(path->icon().isNull());
    EXPECT_TRUE(big->icon().isNull());
    menu.hide();
    QApplication::processEvents();
    EXPECT_TRUE(items.front().first->icon().isNull()) << "the picture stays after the menu closed";
}

TEST(MenuImages, ItemsSharingAMnemonicAreSelectedInTurnAndASingleOneRuns) {
    torvek_testing::app();
    CCoolMenuManager manager;
    ShownMenu m;
    QAction* cat = m.add("&Cat", 1);
    QAction* cow = m.add("&Cow", 2);
    QAction* dog = m.add("&Dog", 3);
    bool dogRan = false;
    QObject::connect(dog, &QAction::triggered, [&dogRan] { dogRan = true; });
    m.menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.menu));
    manager.OnMenuPopup(&m.menu);
    QTest::keyClick(&m.menu, Qt::Key_C);
    EXPECT_EQ(m.menu.activeAction(), cat);
    QTest::keyClick(&m.menu, Qt::Key_C);
    EXPECT_EQ(m.menu.activeAction(), cow);
    QTest::keyClick(&m.menu, Qt::Key_C);
    EXPECT_EQ(m.menu.activeAction(), cat);
    EXPECT_TRUE(m.menu.isVisible());
    QTest::keyClick(&m.menu, Qt::Key_D);
    EXPECT_TRUE(dogRan);
    EXPECT_FALSE(m.menu.isVisible());
}

}  // namespace
