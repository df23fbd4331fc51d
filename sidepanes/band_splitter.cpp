#include "sidepanes/band_splitter.h"

#include <QMouseEvent>
#include <QRubberBand>

namespace sidepanes {

BandSplitter::BandSplitter(QWidget* parent, bool stacked) : QWidget(parent), stacked_(stacked) {
    setMouseTracking(true);
}

void BandSplitter::SetSplitPosition(int position) {
    if (!first_) return;
    if (stacked_) first_->resize(first_->width(), position);
    else first_->resize(position, first_->height());
    layoutPanes();
}

void BandSplitter::layoutPanes() {
    if (!first_ || !second_ || isMinimized()) return;
    if (stacked_) {
        const int h = first_->height();
        first_->setGeometry(0, 0, width(), h);
        second_->setGeometry(0, h + kBarSize, width(), std::max(0, height() - h - kBarSize));
    } else {
        const int w = first_->width();
        first_->setGeometry(0, 0, w, height());
        second_->setGeometry(w + kBarSize, 0, std::max(0, width() - w - kBarSize), height());
    }
}

QRect BandSplitter::barRect() const {
    if (!first_) return {};
    const QRect g = first_->geometry();
    return stacked_ ? QRect(0, g.bottom() + 1, width(), kBarSize) : QRect(g.right() + 1, 0, kBarSize, height());
}

void BandSplitter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanes();
}

void BandSplitter::showTracker() {
    if (!rubber_) rubber_ = new QRubberBand(QRubberBand::Line, this);
    rubber_->setGeometry(tracker_);
    rubber_->raise();
    rubber_->show();
}

void BandSplitter::stopTracking() {
    tracking_ = false;
    if (mouseGrabber() == this) releaseMouse();
    if (rubber_) rubber_->hide();
}

void BandSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !barRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    grabMouse();
    setFocus(Qt::MouseFocusReason);
    tracking_ = true;
    tracker_ = barRect();
    showTracker();
}

void BandSplitter::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!tracking_) {
        if (barRect().contains(p)) setCursor(stacked_ ? Qt::SplitVCursor : Qt::SplitHCursor);
        else unsetCursor();
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (mouseGrabber() != this) {  // the capture went elsewhere: nothing changes
        stopTracking();
        return;
    }
    if (!rect().contains(p)) return;  // the tracker stays where it last was inside
    if (stacked_) tracker_.moveTop(p.y());
    else tracker_.moveLeft(p.x());
    showTracker();
}

void BandSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    stopTracking();
    if (first_) {
        if (stacked_) first_->resize(first_->width(), std::max(0, tracker_.top()));
        else first_->resize(std::max(0, tracker_.left()), first_->height());
    }
    layoutPanes();
    moved();
}

}  // namespace sidepanes
