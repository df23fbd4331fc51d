#pragma once
// The harness's stand-in for the frame window: it receives the positioning client's messages on
// the GUI thread and, for each measurement message with a fix, builds the record with ReadFix and
// hands it to the pipeline, as the frame's measurement handler does.
#include "navpilot/core/gps_device.h"
#include "testing/navreplay/fix_pipeline.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace navreplay {

class FixReceiver : public QObject {
public:
    FixReceiver(navpilot::CGpsDevice& device, FixPipeline& pipeline, int messageBase = navpilot::kGpsMessageBase)
        : device_(device), pipeline_(pipeline), messageBase_(messageBase) {}

    // The measurement messages in the order they arrived, by their wParam (the event's lResult).
    const std::vector<intptr_t>& measurements() const { return measurements_; }
    size_t traces() const { return traces_; }
    size_t gpsInfos() const { return gpsInfos_; }
    // Fixes handed to the pipeline, and measurement messages whose ReadFix answered false.
    size_t fixes() const { return fixes_; }
    size_t unread() const { return unread_; }
    // The thread each message was handled on (the GUI thread).
    const std::vector<Qt::HANDLE>& threads() const { return threads_; }

protected:
    bool event(QEvent* e) override;

private:
    navpilot::CGpsDevice& device_;
    FixPipeline& pipeline_;
    int messageBase_;
    std::vector<intptr_t> measurements_;
    std::vector<Qt::HANDLE> threads_;
    size_t traces_ = 0;
    size_t gpsInfos_ = 0;
    size_t fixes_ = 0;
    size_t unread_ = 0;
};

}  // namespace navreplay
