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
        oneShot_ = false;
        bursts_ = 0;
        return true;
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
};

}  // namespace positioning
