#include "torvek/app/bars/menu_bar.h"

#include "torvek/app/bars/frame_bars.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "torvek/app/bars/cool_menu_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace torvek {

// QMenuBar puts its own application-wide filter on for a lone Alt and takes it off again after,
// which would take the bar's watching with it were the bar itself the filter.
class CMenuBar::ApplicationWatcher : public QObject {
public:
    explicit ApplicationWatcher(CMenuBar* bar) : QObject(bar), bar_(bar) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return bar_->watchApplication(watched, event); }

private:
    CMenuBar* bar_;
};

CMenuBar::CMenuBar(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("MenuBar"));
    // The bar lives in the window's top row on every desktop, never in a global menu.
    setNativeMenuBar(false);
    // The keyboard rules: Alt gives the keyboard to the buttons, whatever the desktop's style says.
    setStyle(CCoolMenuManager::MenuStyle());
    RefreshMenuFont();
    // The mouse is watched wherever it goes: over the buttons while a popup is open, and clicks
    // elsewhere while the buttons are hot; so is F10, wherever the window's focus is.
    watcher_ = new ApplicationWatcher(this);
}

// No event may reach the bar's watching once the bar has begun to go.
CMenuBar::~CMenuBar() { delete watcher_; }

bool CMenuBar::IsHot() const {
    QAction* active = activeAction();
    return hasFocus() && active && !(active->menu() && active->menu()->isVisible());
}

int CMenuBar::OpenPosition() const {
    QAction* active = activeAction();
    if (!active || !active->menu() || !active->menu()->isVisible())
        return -1;
    return active->property("menuPosition").toInt();
}

void CMenuBar::RefreshMenuFont() { setFont(QApplication::font("QMenuBar")); }

void CMenuBar::ToggleHotMode() {
    if (OpenPosition() >= 0 || !isVisible())
        return;
    // QMenuBar's keyboard mode has no public way in but a lone Alt pressed and released where the
    // window's focus is; it is handed one, so that F10 and Alt leave the bar in the one mode.
    QWidget* focus = QApplication::focusWidget();
    QPointer<QWidget> target = focus && focus->window() == window() ? focus : window();
    const std::pair<QEvent::Type, Qt::KeyboardModifiers> steps[] = {
        {QEvent::ShortcutOverride, Qt::AltModifier}, {QEvent::KeyPress, Qt::AltModifier}, {QEvent::KeyRelease, Qt::NoModifier}};
    for (const auto& [type, modifiers] : steps) {
        QKeyEvent alt(type, Qt::Key_Alt, modifiers);
        if (target)
            QApplication::sendEvent(target, &alt);
    }
}

void CMenuBar::keyPressEvent(QKeyEvent* event) {
    // A letter or digit that is no button's mnemonic, with the buttons hot: a beep, and they stay hot.
    const QString text = event->text();
    if (IsHot() && text.size() == 1 && text[0].isLetterOrNumber() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        bool mnemonic = false;
        for (QAction* button : actions()) {
            const QString title = button->text();
            const qsizetype amp = title.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < title.size() && title[amp + 1].toUpper() == text[0].toUpper())
                mnemonic = true;
        }
        if (!mnemonic) {
            ui::beep();
            event->accept();
            return;
        }
    }
    QMenuBar::keyPressEvent(event);
}

bool CMenuBar::watchApplication(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window() && isVisible()) {
        // F10 without Shift, Ctrl or Alt: taken whole from the window, acted on when released.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F10 && held == Qt::NoModifier) {
            if (type == QEvent::KeyRelease && !key->isAutoRepeat())
                ToggleHotMode();
            event->accept();
            return true;
        }
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched != this &&
        watched->isWidgetType() && IsHot()) {
        // A click outside the bar ends hot mode, as Escape does.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(this, &escape);
        return false;
    }
    if (type == QEvent::MouseMove && watched->isWidgetType() && OpenPosition() >= 0) {
        const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        if (at != lastMouse_ && rect().contains(at)) {
            lastMouse_ = at;
            QAction* button = actionAt(at);
            if (button && button->menu() && button != activeAction()) {
                // Switched once the open popup's own handling of the move is over.
                QTimer::singleShot(0, this, [this, button = QPointer<QAction>(button)] {
                    if (button && actions().contains(button.data()))
                        setActiveAction(button);
                });
            }
        }
    }
    return false;
}

bool CMenuBar::event(QEvent* event) {
    if (event->type() == QEvent::ApplicationFontChange)
        RefreshMenuFont();
    return QMenuBar::event(event);
}

bool CMenuBar::LoadMenuResource(unsigned menuId) {
    QMenu* resource = torvek::LoadMenuResource(menuId, this);
    if (!resource)
        return false;
    // The previous menu's popups go with their buttons once the handler of the command that changed
    // the menu has returned into its popup, and no dialog is open: a dialog run from one of them
    // (印刷 chosen by its letter) returns into that popup's own key or mouse handler, and a
    // deleteLater() asked inside the dialog's loop would free it on that loop's next turn.
    for (QAction* button : actions()) {
        removeAction(button);
        if (QMenu* popup = button->menu(); popup && popup->parent() == this) {
            popup->hide();
            ui::runOutsideDialogs(nullptr, [popup = QPointer<QMenu>(popup)] {
                if (popup) popup->deleteLater();
            });
        }
    }
    int position = 0;
    for (QAction* item : resource->actions()) {
        QMenu* popup = item->menu();
        const int at = position++;
        if (!popup || item->text().isEmpty())
            continue;
        popup->setParent(this, popup->windowFlags());
        popup->menuAction()->setProperty("menuPosition", at);
        addAction(popup->menuAction());
        connect(popup, &QMenu::aboutToShow, this, [this] { lastMouse_ = QPoint(-1, -1); });
        if (prepare_) {
            const auto prepareTree = [this](auto& self, QMenu* menu) -> void {
                prepare_(menu);
                for (QAction* sub : menu->actions()) {
                    if (sub->menu())
                        self(self, sub->menu());
                }
            };
            prepareTree(prepareTree, popup);
        }
    }
    delete resource;
    menuId_ = menuId;
    return true;
}

QAction* CMenuBar::ButtonAt(int position) const {
    for (QAction* button : actions()) {
        if (button->property("menuPosition").toInt() == position)
            return button;
    }
    return nullptr;
}

}  // namespace torvek
