#pragma once
// What the replay harness does with each measurement message, as the frame does: a message
// without a fix adds nothing (noFix), a fix read from the client goes through the pipeline. The
// stages the navigation core builds (filter, matchers, guidance) are added behind this interface.
#include "navpilot/core/navi_point.h"
#include "navpilot/core/track_log.h"

namespace navreplay {

class FixPipeline {
public:
    virtual ~FixPipeline() = default;
    virtual void noFix() {}
    // A message that reports a fix, before the client is read (the read may still fail).
    virtual void fixReported() {}
    virtual void fix(const navpilot::CTrackPoint& point) = 0;
};

// The first stage: every fix into the raw-fix track log.
class RawTrackPipeline : public FixPipeline {
public:
    RawTrackPipeline() { raw.SetCapacity(navpilot::kDefaultTrackCapacity); }
    void fix(const navpilot::CTrackPoint& point) override { raw.AddPoint(point); }

    navpilot::CTrackLog raw;
};

}  // namespace navreplay
