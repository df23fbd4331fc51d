#pragma once
// When a receiver's burst becomes a measurement: the next burst after a request (Measure), and
// every interval-th burst while started with an interval. Every device keeps one, guarded by the
// lock that guards its measured values.
#include <cstdint>

namespace positioning {

class MeasurementSchedule {
public:
    // The next burst is measured.
    void requestOne() { oneShot_ = true; }
    // Every interval-th burst from now on; an interval of -1 measures on request only.
    void start(int32_t interval) {
        periodic_ = interval != -1;
        if (periodic_) bursts_ = 0;
    }
    void stop() { periodic_ = false; }
    // Counts a burst and says whether it is to be measured; a request is then taken.
    bool burstDue(int32_t interval) {
        if (periodic_) ++bursts_;
        if (!(oneShot_ || (periodic_ && bursts_ >= interval))) return false;
        tookRequest_ = oneShot_;
        oneShot_ = false;
        bursts_ = 0;
        return true;
    }
    // The burst just taken could not be measured (it carried no position): the next burst is due
    // in its place, for the request or the interval it was taken for.
    void giveBack() {
        if (tookRequest_) oneShot_ = true;
        else if (periodic_) bursts_ = INT32_MAX - 1;  // counted up to the limit at the next burst
    }
    // Whether a measurement is asked for at all: started with an interval, or requested.
    bool active() const { return periodic_ || oneShot_; }
    // Takes a pending request, which is then answered without a burst; true when there was one.
    bool takeRequest() {
        const bool pending = oneShot_;
        oneShot_ = false;
        return pending;
    }
    // Forgets the requests and the count; true when a requested measurement was still to come
    // (its client waits for an answer).
    bool clear() {
        const bool pending = oneShot_;
        periodic_ = false;
        bursts_ = 0;
        oneShot_ = false;
        return pending;
    }

private:
    bool periodic_ = false;
    int32_t bursts_ = 0;
    bool oneShot_ = false;
    bool tookRequest_ = false;
};

}  // namespace positioning
