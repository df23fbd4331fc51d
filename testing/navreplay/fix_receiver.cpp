/*
 * Turns the positioning client's messages into pipeline calls and counts. A nonzero wParam is
 * announced with fixReported before ReadFix is tried, so a failed read counts as unread and passes
 * no point on.
 */
#include "testing/navreplay/fix_receiver.h"

#include <QThread>

namespace navreplay {

bool FixReceiver::event(QEvent* e) {
    const int type = static_cast<int>(e->type());
    // Types outside the client's range go to QObject, so the cast below only meets types inside
    // it.
    if (type < messageBase_ + navpilot::kMeasureCompleteOffset || type > messageBase_ + navpilot::kGpsInfoOffset)
        return QObject::event(e);
    threads_.push_back(QThread::currentThreadId());
    const auto* message = static_cast<navpilot::DeviceMessageEvent*>(e);
    switch (type - messageBase_) {
    case navpilot::kMeasureCompleteOffset: {
        measurements_.push_back(message->wParam());
        if (message->wParam() == 0) {
            pipeline_.noFix();
            break;
        }
        pipeline_.fixReported();
        navpilot::CTrackPoint point;
        if (device_.ReadFix(point)) {
            ++fixes_;
            pipeline_.fix(point);
        } else {
            ++unread_;
        }
        break;
    }
    case navpilot::kDeviceTraceOffset: ++traces_; break;
    case navpilot::kGpsInfoOffset: ++gpsInfos_; break;
    }
    return true;
}

}  // namespace navreplay
