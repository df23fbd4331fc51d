#include "torvek/app/dialogs/tk_dialog_base.h"

#include "platform/ui/runners.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>

namespace torvek {

CTKDialogBase::CTKDialogBase(int templateId, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), templateId_(templateId) {
    // Moves reach the dialog with no button held as well: they go on to the control.
    setMouseTracking(true);
}

CTKDialogBase::~CTKDialogBase() = default;

int CTKDialogBase::ShowAt(int left, int top, int right, int bottom, bool belowFirst) {
    anchor_ = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    belowFirst_ = belowFirst;
    endedInInit_ = false;
    initialising_ = true;
    OnInitDialog();
    initialising_ = false;
    if (endedInInit_) return initResult_;
    return ui::runDialog(*this);
}

QPoint CTKDialogBase::ComputePosition(const QRect& anchor, bool belowFirst, const QSize& size,
                                      const QRect& desktop) {
    // Right and bottom exclusive, as the anchor and the desktop are measured.
    const int anchorBottom = anchor.y() + anchor.height();
    const int desktopBottom = desktop.y() + desktop.height();
    const QPoint above(anchor.x(), anchor.y() - size.height());
    const QPoint below(anchor.x(), anchorBottom);
    if (belowFirst) return anchorBottom + size.height() >= desktopBottom ? above : below;
    return anchor.y() - size.height() > desktop.y() ? above : below;
}

bool CTKDialogBase::OnInitDialog() {
    QScreen* screen = QGuiApplication::screenAt(anchor_.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect();
    position_ = ComputePosition(anchor_, belowFirst_, size(), desktop);
    move(position_);
    return true;
}

void CTKDialogBase::setHostedControl(QWidget* control) {
    control_ = control;
    if (!control) return;
    // What the control does not take stays with it: a press it ignores must not come back here
    // and be passed to it again.
    control->setAttribute(Qt::WA_NoMousePropagation);
    // Every move passed on arrives, buttons held or not: the control's hover feedback needs them.
    control->setMouseTracking(true);
}

void CTKDialogBase::EndDialog(int result) {
    if (initialising_) {
        endedInInit_ = true;
        initResult_ = result;
        setResult(result);
        return;
    }
    done(result);
}

void CTKDialogBase::forward(QMouseEvent* event, QEvent::Type asType) {
    if (!control_ || forwarding_) return;
    forwarding_ = true;
    const QPointF at = control_->mapFrom(this, event->position());
    QMouseEvent copy(asType, at, event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers());
    QCoreApplication::sendEvent(control_, &copy);
    forwarding_ = false;
}

void CTKDialogBase::leftButton(QMouseEvent* event, QEvent::Type asType) {
    if (rect().contains(event->position().toPoint())) forward(event, asType);
    else reject();
}

// A double click comes here too (the default double-click handling is a press): the pickers know
// no double click, so its second press is a press like the first.
void CTKDialogBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftButton(event, QEvent::MouseButtonPress);
    else if (event->button() == Qt::RightButton) forward(event, QEvent::MouseButtonPress);
    // Not the pop-up window's own handling, which closes it on any press outside: only the left
    // button cancels.
    event->accept();
}

void CTKDialogBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftButton(event, QEvent::MouseButtonRelease);
    QDialog::mouseReleaseEvent(event);
}

void CTKDialogBase::mouseMoveEvent(QMouseEvent* event) {
    // Outside the control as well: it takes its hover frame away when the pointer has left it.
    forward(event, QEvent::MouseMove);
    QDialog::mouseMoveEvent(event);
}

void CTKDialogBase::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) grabMouse();
}

void CTKDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A pop-up window is active from the moment it shows and is told of no activation.
    if (isActiveWindow()) grabMouse();
}

void CTKDialogBase::hideEvent(QHideEvent* event) {
    if (QWidget::mouseGrabber() == this) releaseMouse();
    QDialog::hideEvent(event);
}

}  // namespace torvek
