#pragma once
// A drag surface on a QWidget: the widget grabs the mouse, an application-wide event filter takes
// the drag's input (mouse and keys for the widget, translated to its coordinates) and drops input
// meant for other windows, while paint, timer and every other event runs as usual. The feedback is
// painted on a transparent overlay child of the widget.
#include "geostore/drawing/tracking.h"
#include "geostorewidgets_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <deque>
#include <memory>

namespace geostore {

class GEOSTOREWIDGETS_EXPORT WidgetTrackingSurface : public QObject, public TrackingSurface {
public:
    explicit WidgetTrackingSurface(QWidget* window);
    ~WidgetTrackingSurface() override;

    void grab() override;
    void release() override;
    bool hasGrab() const override;
    TrackEvent nextEvent() override;
    void setFeedback(const TrackFeedback& feedback) override;
    // Posts the input taken after the loop's last event back to where it was going.
    void endDrag() override;

    // Every feedback shown, in order (the last is the empty one of the end), for tests and logs.
    const std::vector<TrackFeedback>& feedbackShown() const { return shown_; }
    QWidget* overlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToWindow(QObject* object) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> overlay_;
    bool grabbed_ = false;
    bool filtering_ = false;
    struct Pending {
        TrackEvent event;
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> original;
    };
    std::deque<Pending> pending_;
    std::vector<TrackFeedback> shown_;
};

}  // namespace geostore
