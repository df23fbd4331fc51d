/*
 * Feeds a drag loop with the input of one Qt window and draws the drag's feedback on top of it.
 * The first nextEvent installs a filter on the application; the filter swallows the input and
 * queues what the loop needs in pending_, and nextEvent runs the Qt event loop until the queue has
 * something. grab must come before nextEvent for a lost grab to be noticed. endDrag takes the
 * filter off and hands unused input back to its receivers.
 */
#include "geostore/widgets/widget_tracking_surface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace geostore {

namespace {

// Paints focus rectangles and segments over the window; the mouse goes through it.
class FeedbackOverlay : public QWidget {
public:
    explicit FeedbackOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background painted, the window's content stays visible between the lines.
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
    }
    void show(const TrackFeedback& feedback) {
        feedback_ = feedback;
        // The window may have been resized since the last feedback.
        setGeometry(parentWidget()->rect());
        if (feedback_.empty()) {
            hide();
        } else {
            QWidget::show();
            raise();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen dark(Qt::black, 1, Qt::DotLine), light(Qt::white, 1, Qt::SolidLine);
        // The solid white line goes first and the dotted black one over it, so the pattern shows
        // on light and dark content alike.
        for (QPen pen : {light, dark}) {
            painter.setPen(pen);
            // A one-pixel pen draws the right and bottom edges one pixel outside the given size; a
            // rectangle 50 wide is drawn as 49 to cover exactly 50 pixels.
            for (const QRect& r : feedback_.rects) painter.drawRect(r.adjusted(0, 0, -1, -1));
            for (const QLine& l : feedback_.segments) painter.drawLine(l);
        }
    }

private:
    TrackFeedback feedback_;
};

bool isInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

}  // namespace

WidgetTrackingSurface::WidgetTrackingSurface(QWidget* window) : window_(window) {
    // As a child of the window, the overlay is deleted along with it.
    if (window_) overlay_ = new FeedbackOverlay(window_);
    if (overlay_) overlay_->hide();
}

WidgetTrackingSurface::~WidgetTrackingSurface() {
    release();
    if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    delete overlay_.data();
}

QWidget* WidgetTrackingSurface::overlay() const { return overlay_; }

void WidgetTrackingSurface::grab() {
    if (!window_) return;
    window_->grabMouse();
    grabbed_ = true;
}

void WidgetTrackingSurface::release() {
    // Released only while the window still holds the grab, so that one taken by another widget is
    // left alone.
    if (grabbed_ && window_ && QWidget::mouseGrabber() == window_) window_->releaseMouse();
    grabbed_ = false;
}

bool WidgetTrackingSurface::hasGrab() const {
    // grabbed_ stays set when another widget takes the mouse; a set flag with a false result here
    // is how nextEvent detects the loss.
    return grabbed_ && window_ && QWidget::mouseGrabber() == window_;
}

bool WidgetTrackingSurface::belongsToWindow(QObject* object) const {
    // Walks up the parents, so child widgets count as the window too.
    for (QObject* o = object; o; o = o->parent())
        if (o == window_) return true;
    return false;
}

bool WidgetTrackingSurface::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets an event continue. Native window objects must still get their input,
    // since Qt makes the widget events from it.
    if (!isInput(event->type()) || !watched->isWidgetType()) return false;
    if (!belongsToWindow(watched)) return true;  // input for other windows is dropped
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // Positions are converted to the tracked window's coordinates, as the event may have
        // reached a child. The event is cloned because Qt keeps the one passed in and ends it
        // after delivery.
        pending_.push_back({{TrackEvent::MouseMove, widget->mapTo(window_, m->position().toPoint())}, watched,
                            std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton) return false;
        // Press and release give the same track event, so either can end a drag.
        pending_.push_back({{TrackEvent::LeftButton, widget->mapTo(window_, m->position().toPoint())}, watched,
                            std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        pending_.push_back({{k->key() == Qt::Key_Escape ? TrackEvent::Escape : TrackEvent::OtherKey, {}}, watched,
                            std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    default:
        // Other input inside the window, such as the wheel, is delivered as usual.
        return false;
    }
}

TrackEvent WidgetTrackingSurface::nextEvent() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window_) return {TrackEvent::CaptureLost, {}};
    if (!filtering_) {
        app->installEventFilter(this);
        filtering_ = true;
    }
    while (pending_.empty()) {
        // Checked before waiting, because after a lost grab there may be no further event to wake
        // the loop. Input already queued is returned before the loss is reported.
        if (grabbed_ && !hasGrab()) return {TrackEvent::CaptureLost, {}};
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Handlers that ran while waiting may have destroyed the window.
        if (!window_) return {TrackEvent::CaptureLost, {}};
    }
    TrackEvent e = pending_.front().event;
    pending_.pop_front();
    return e;
}

void WidgetTrackingSurface::setFeedback(const TrackFeedback& feedback) {
    shown_.push_back(feedback);
    if (overlay_) static_cast<FeedbackOverlay*>(overlay_.data())->show(feedback);
}

void WidgetTrackingSurface::endDrag() {
    // The filter has to go first, or the events posted below could be caught again.
    if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    filtering_ = false;
    while (!pending_.empty()) {
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        // The queue takes ownership of the released clone; if the receiver is gone, p deletes it.
        // Working from the front keeps the input in order.
        if (p.receiver) QCoreApplication::postEvent(p.receiver, p.original.release());
    }
}

}  // namespace geostore
