// The input barrier. It is an invisible child laid over the owner rather than a transparent pop-up
// window: Qt routes a click to the topmost widget under it, so covering the owner's client area is
// what keeps the click from its controls. A window of the owner named as insert-after is cut out of
// the barrier; a separate top-level window is never covered by it.
#include "programkit/ui_barrier_wnd.h"

#include "platform/ui/message_box.h"
#include "platform/ui/widget_ids.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>

namespace torvek {

CUIBarrierWnd::CUIBarrierWnd() {
    // Nothing is drawn: the frame shows through unchanged.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

CUIBarrierWnd::~CUIBarrierWnd() {
    if (owner_) owner_->removeEventFilter(this);
}

bool CUIBarrierWnd::Create(QWidget* owner, int, void*) {
    hide();
    if (owner) {
        setParent(owner);
        setGeometry(owner->rect());
    } else {
        setParent(nullptr);
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    }
    watchOwner(owner);
    return true;
}

void CUIBarrierWnd::Show(bool show, QWidget* owner, QWidget* insertAfter) {
    if (!show) {
        hide();
        return;
    }
    insertAfter_ = insertAfter;
    if (owner) {
        if (parentWidget() != owner) {
            setParent(owner);
            watchOwner(owner);
        }
        coverOwner();
    }
    QWidget::show();
    raise();
    if (insertAfter_ && insertAfter_->window() != window()) insertAfter_->raise();
}

uint32_t CUIBarrierWnd::hWnd() { return ui::widgetId(this); }

void CUIBarrierWnd::watchOwner(QWidget* owner) {
    if (owner_ == owner) return;
    if (owner_) owner_->removeEventFilter(this);
    owner_ = owner;
    if (owner_) owner_->installEventFilter(this);
}

void CUIBarrierWnd::coverOwner() {
    if (!owner_) return;
    setGeometry(owner_->rect());
    // An insert-after window inside the owner stays reachable through a hole of its shape.
    if (insertAfter_ && insertAfter_->window() == owner_->window() && owner_->isAncestorOf(insertAfter_)) {
        const QRect hole(insertAfter_->mapTo(owner_, QPoint(0, 0)), insertAfter_->size());
        setMask(QRegion(rect()).subtracted(QRegion(hole)));
    } else {
        clearMask();
    }
}

bool CUIBarrierWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && isVisible()) {
        switch (event->type()) {
        case QEvent::Close:
            // The user interface is locked: the frame stays.
            event->ignore();
            return true;
        case QEvent::Resize: coverOwner(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUIBarrierWnd::mousePressEvent(QMouseEvent* event) {
    event->accept();
    ui::beep(ui::Icon::Error);
}

void CUIBarrierWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    ui::beep(ui::Icon::Error);
}

void CUIBarrierWnd::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CUIBarrierWnd::wheelEvent(QWheelEvent* event) { event->accept(); }

void CUIBarrierWnd::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace torvek
