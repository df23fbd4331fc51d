/*
 * Puts toolbar pictures on a frame's menu items while their menu is open and takes them off when
 * it closes. Attach installs an application-wide event filter; a menu of the frame that shows goes
 * to OnMenuPopup, which saves each item's own icon in the item's properties before replacing it,
 * and its hiding goes to OnMenuClosed, which restores what was saved. AddToolbarImage fills the
 * store the popups read: a list of pictures and a map from command to list index. A palette change
 * rebuilds that store through Reload from the toolbars accepted so far.
 */
#include "torvek/app/bars/cool_menu_manager.h"

#include "torvek/app/bars/frame_bars.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <qdrawutil.h>

#include <algorithm>

namespace torvek {
namespace {

// Menu items drawn the manager's way on top of the desktop's style: a checked item with a picture
// shows it in a sunken square on the light colour, a disabled one shows it embossed, with its text
// embossed as well. The menu bar gives the keyboard to its buttons on Alt.
class CoolMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The option is the caller's and const, so every change below is made on a copy that lasts
        // for this one drawing.
        QStyleOptionMenuItem opt(*item);
        const bool enabled = opt.state & State_Enabled;
        const bool selected = opt.state & State_Selected;
        const bool withImage = !opt.icon.isNull();
        const bool checked = opt.checkType != QStyleOptionMenuItem::NotCheckable && opt.checked;
        const int side = std::max(opt.maxIconWidth, pixelMetric(PM_SmallIconSize, option, widget));
        // Two pixels in from the left and centred in height: in a row 22 high with pictures of 16,
        // the square is 20 by 20 and starts (22 - 16 - 4) / 2 = 1 pixel below the row's top.
        const QRect button(opt.rect.left() + 2, opt.rect.top() + (opt.rect.height() - side - 4) / 2, side + 4, side + 4);
        if (!enabled && withImage) {
            const QPixmap image = opt.icon.pixmap(QSize(side, side));
            // Both modes: the desktop's style would grey it once more.
            const QPixmap embossed = CCoolMenuManager::Embossed(image, opt.palette);
            opt.icon = QIcon();
            opt.icon.addPixmap(embossed, QIcon::Normal);
            opt.icon.addPixmap(embossed, QIcon::Disabled);
        }
        if (!enabled && !selected) {
            // The text once in the light colour, one pixel down and right.
            QStyleOptionMenuItem shadow(opt);
            // This copy has to be drawn before the item itself, which then goes over it. It loses
            // its picture and check mark below, so that only the text is doubled.
            shadow.rect.translate(1, 1);
            shadow.palette.setColor(QPalette::Disabled, QPalette::Text, opt.palette.color(QPalette::Light));
            shadow.palette.setColor(QPalette::Disabled, QPalette::WindowText, opt.palette.color(QPalette::Light));
            shadow.palette.setColor(QPalette::Disabled, QPalette::ButtonText, opt.palette.color(QPalette::Light));
            shadow.icon = QIcon();
            shadow.checkType = QStyleOptionMenuItem::NotCheckable;
            shadow.state &= ~State_Selected;
            QProxyStyle::drawControl(element, &shadow, painter, widget);
            // No background over the light text; the base stays, the fill of a check box.
            opt.palette.setBrush(QPalette::Window, Qt::NoBrush);
            opt.palette.setBrush(QPalette::Button, Qt::NoBrush);
        }
        // An unchecked item without a picture shows nothing in the picture's place, enabled or not.
        if (!checked && !withImage)
            opt.checkType = QStyleOptionMenuItem::NotCheckable;
        if (checked && withImage) {
            // The picture stands for the check mark: a sunken square on the light colour.
            opt.checkType = QStyleOptionMenuItem::NotCheckable;
            // The whole item comes first because the square is laid over its picture, which is
            // then painted again on top of the fill. A selected item gets no fill, so its
            // highlight stays visible inside the panel.
            QProxyStyle::drawControl(element, &opt, painter, widget);
            painter->save();
            if (!selected)
                painter->fillRect(button.adjusted(1, 1, -1, -1), opt.palette.color(QPalette::Active, QPalette::Midlight));
            qDrawShadePanel(painter, button, opt.palette, true, 1);
            opt.icon.paint(painter, button.adjusted(2, 2, -2, -2), Qt::AlignCenter,
                           enabled ? QIcon::Normal : QIcon::Disabled);
            painter->restore();
            return;
        }
        QProxyStyle::drawControl(element, &opt, painter, widget);
    }
};

}  // namespace

// Sees the frame's menus open and close.
class CCoolMenuManager::Watcher : public QObject {
public:
    Watcher(CCoolMenuManager& manager, QWidget* frame) : manager_(manager), frame_(frame) {
        // Filtering the application instead of single menus also catches menus made after the
        // attach. Qt drops the filter when the watcher is deleted.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The events of all the program's widgets pass here, so the cheap type test comes before
        // the cast.
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        // A menu is the frame's when its parent widget lies in the frame's window. Once the frame
        // is destroyed, frame_ is null and no menu matches.
        if (!menu || !frame_ || !menu->parentWidget() || menu->parentWidget()->window() != frame_)
            return false;
        if (event->type() == QEvent::Show)
            manager_.OnMenuPopup(menu);
        else
            manager_.OnMenuClosed(menu);
        return false;
    }

private:
    CCoolMenuManager& manager_;
    QPointer<QWidget> frame_;
};

CCoolMenuManager::CCoolMenuManager() : source_(MenuToolbar) {}

unsigned CCoolMenuManager::CommandIdOf(const QAction* item) {
    // A missing property reads as 0 and falls through to the item's data.
    if (const unsigned id = item->property("commandId").toUInt()) return id;
    // The views' own pop-ups (the map's shortcut menu, the panes' lists) keep the command in the
    // item's data; other data (a path, a text) names no command.
    const QVariant data = item->data();
    switch (data.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::Long:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
        // Numbers outside 1 to 0xFFFF count as no command: 65535 is kept, while 0, -1 and 70000
        // give 0.
        const qlonglong id = data.toLongLong();
        return id > 0 && id <= 0xFFFF ? static_cast<unsigned>(id) : 0;
    }
    default: return 0;
    }
}

CCoolMenuManager::~CCoolMenuManager() { Attach(nullptr); }

void CCoolMenuManager::Attach(QWidget* frame) {
    // The old watcher goes before a new one is made, so at most one reports to this manager. The
    // destructor comes through here too, since the watcher holds a reference to the manager and
    // must not outlive it.
    delete watcher_;
    watcher_ = nullptr;
    HookWindow(nullptr);
    if (!frame)
        return;
    HookWindow(frame);
    watcher_ = new Watcher(*this, frame);
}

bool CCoolMenuManager::AddToolbarImages(const std::vector<unsigned>& ids) {
    // A refused toolbar does not stop the ones after it, and the answer is true all the same.
    for (unsigned id : ids)
        AddToolbarImage(id);
    return true;
}

bool CCoolMenuManager::AddToolbarImage(unsigned id) {
    const ToolbarImages toolbar = source_ ? source_(id) : ToolbarImages{};
    if (toolbar.strip.isNull() || !toolbar.imageSize.isValid())
        return false;
    // The first toolbar accepted fixes the picture size until Reset clears it.
    if (!imageSize_.isValid())
        imageSize_ = toolbar.imageSize;
    else if (toolbar.imageSize != imageSize_)
        return false;
    int k = 0;
    for (unsigned command : toolbar.ids) {
        if (command == 0)
            continue;
        // The strip has no picture for an id of 0, so k moves on only for real commands: ids 10,
        // 0, 11 take pictures 0 and 1. It also moves on for a command that already has a picture,
        // which keeps the later ones in step.
        const QPixmap image = StripImage(toolbar.strip, k++, imageSize_);
        // A command keeps the first picture it got.
        if (image.isNull() || imageOf_.count(command))
            continue;
        imageOf_[command] = static_cast<int>(images_.size());
        images_.push_back(image);
    }
    // Only accepted toolbars are remembered, in order, so that Reload gives each command the same
    // toolbar's picture again.
    toolbars_.push_back(id);
    return true;
}

void CCoolMenuManager::Reset() {
    images_.clear();
    imageOf_.clear();
    imageSize_ = QSize();
    toolbars_.clear();
}

void CCoolMenuManager::Reload() {
    // A copy is needed: Reset empties toolbars_, and AddToolbarImage fills it again during the
    // loop.
    const std::vector<unsigned> toolbars = toolbars_;
    Reset();
    for (unsigned id : toolbars)
        AddToolbarImage(id);
}

QPixmap CCoolMenuManager::ImageOf(unsigned commandId) const {
    const auto it = imageOf_.find(commandId);
    return it == imageOf_.end() ? QPixmap() : images_[static_cast<size_t>(it->second)];
}

void CCoolMenuManager::OnMenuPopup(QMenu* menu) {
    if (!menu)
        return;
    if (menu->style() != MenuStyle())
        menu->setStyle(MenuStyle());
    // Without a filter, pictures are shown in every menu.
    const bool images = !showsImages_ || showsImages_(menu);
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() || item->property("coolConverted").toBool())
            continue;
        // The mark keeps a second popup without a close between from saving the replaced icon as
        // the item's own.
        item->setProperty("coolConverted", true);
        item->setProperty("coolIcon", QVariant::fromValue(item->icon()));
        item->setProperty("coolIconVisible", item->isIconVisibleInMenu());
        const unsigned id = CommandIdOf(item);
        QIcon icon = hook_ && id ? hook_(id) : QIcon();
        // The hook is asked for any command, but the toolbars only for ids below 0xF000. An item
        // that finds no picture keeps its own icon.
        if (icon.isNull() && id && id < 0xF000) {
            if (const QPixmap image = ImageOf(id); !image.isNull())
                icon = QIcon(image);
        }
        if (!icon.isNull())
            item->setIcon(icon);
        // Set for every converted item, so a menu the filter turns down hides the items' own icons
        // as well.
        item->setIconVisibleInMenu(images);
    }
    if (std::find(converted_.begin(), converted_.end(), menu) == converted_.end())
        converted_.push_back(menu);
    // The pictures may need a wider menu than the one placed.
    if (menu->isVisible() && menu->size() != menu->sizeHint())
        menu->resize(menu->sizeHint());
}

void CCoolMenuManager::OnMenuClosed(QMenu* menu) {
    const auto it = std::find(converted_.begin(), converted_.end(), menu);
    if (it == converted_.end())
        return;
    converted_.erase(it);
    for (QAction* item : menu->actions()) {
        // An item added while the menu was open has no mark and nothing saved, so it is left
        // alone.
        if (!item->property("coolConverted").toBool())
            continue;
        item->setIcon(item->property("coolIcon").value<QIcon>());
        item->setIconVisibleInMenu(item->property("coolIconVisible").toBool());
        // An invalid value removes the property, so the next popup converts the item afresh.
        item->setProperty("coolConverted", QVariant());
    }
}

QStyle* CCoolMenuManager::MenuStyle() {
    // All menus share one style, since a widget does not own the style set on it. The application
    // owns it, and the guarded pointer turns null when it goes, so a later call makes a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new CoolMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

QPixmap CCoolMenuManager::Embossed(const QPixmap& image, const QPalette& palette) {
    if (image.isNull())
        return {};
    // One pixel larger each way to hold the shifted light copy: a picture of 16 by 16 gives 17 by
    // 17.
    QPixmap result(image.size() + QSize(1, 1));
    result.fill(Qt::transparent);
    // A picture without transparency has no mask of its own, so its shape is guessed from its
    // background.
    const QBitmap shape = image.hasAlpha() ? image.mask() : QBitmap(image.createHeuristicMask());
    QPainter painter(&result);
    const auto stamp = [&](const QPoint& at, const QColor& colour) {
        QPixmap layer(image.size());
        layer.fill(colour);
        layer.setMask(shape);
        painter.drawPixmap(at, layer);
    };
    // Light first: the dark copy then covers it except along the lower right edges.
    stamp(QPoint(1, 1), palette.color(QPalette::Light));
    stamp(QPoint(0, 0), palette.color(QPalette::Dark));
    return result;
}

bool CCoolMenuManager::WindowProc(QEvent* event) {
    // New desktop colours: the pictures are made again in them.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        Reload();
    // The base class still gets the event, and its answer is the one returned.
    return CSubclassWnd::WindowProc(event);
}

}  // namespace torvek
