#pragma once
// The position filter between the receiver and map matching: it drops fixes that moved too little,
// passes a fix through unchanged after a reset or a jump of about 10 km, notices a heading that
// wanders (a standing or crawling car) and then holds the last good position until the car has
// steadied and moved on, drops a step that turns by a right angle or more, and recomputes the
// direction of travel from successive positions.
//
// The thresholds and the rounded π below are the ones the filter was tuned with; they are used
// exactly as written. Called on the GUI thread only.
#include "navpilot/core/navi_point.h"

#include <cstddef>
#include <deque>

namespace navpilot {

// The mean absolute turn of the last few steps, and from it the mode: 2 while the heading is
// steady (a mean of at most 80°), 1 while it wanders.
class CTurnAverager {
public:
    explicit CTurnAverager(std::size_t window) : window_(window) {}

    // Takes the step from the previous point to p; answers the mode.
    int32_t Update(CNaviPoint p);
    double Mean() const { return mean_; }

private:
    CNaviPoint previousPoint_;
    double previousHeading_ = 0;
    std::deque<double> turns_;  // oldest first
    std::size_t window_;
    double mean_ = 0;
};

// Passes a point farther than the threshold (metres) from its reference; checking does not move
// the reference.
class CDistanceGate {
public:
    explicit CDistanceGate(double thresholdMetres) : thresholdMetres_(thresholdMetres) {}

    // distance and heading (from the reference to p) are given back whether or not p passes.
    bool Check(CNaviPoint p, double* distance = nullptr, double* heading = nullptr) const;
    void SetReference(CNaviPoint p) { reference_ = p; }
    CNaviPoint Reference() const { return reference_; }

private:
    double thresholdMetres_;
    CNaviPoint reference_;
};

// Drops a step that turns by a right angle or more against the step before it. Right after a
// start the previous step has length zero, so the first one or two steps are compared with the
// heading a zero-length step gets (east).
class CHeadingGate {
public:
    void Start(CNaviPoint p);
    // q receives p. False when the step to p turns too far; the points move on to p either way.
    bool Filter(CNaviPoint p, CNaviPoint& q);

    CNaviPoint P0() const { return p0_; }
    CNaviPoint P1() const { return p1_; }
    CNaviPoint P2() const { return p2_; }

private:
    CNaviPoint p0_, p1_, p2_;
    bool started_ = false;
    bool primed_ = false;
};

class CPositionFilter {
public:
    // True when output holds the position to use for this fix; false when the fix is dropped and
    // output is left as it was.
    bool Process(CTrackPoint fix, CTrackPoint& output);
    // The next Process restarts the filter at its fix (a new device or datum).
    void RequestReset() { resetRequested_ = true; }
    bool IsResetRequested() const { return resetRequested_; }

private:
    enum State { kWaiting = 0, kHolding = 1, kTracking = 2 };

    void ResetAt(const CTrackPoint& fix);

    CTurnAverager modeAverager_{10};
    CTurnAverager straightnessAverager_{25};
    CDistanceGate stepGate_{25.0};
    CDistanceGate resumeGate_{50.0};
    CHeadingGate headingGate_;
    bool resetRequested_ = true;
    int32_t lastMode_ = 0;
    State state_ = kWaiting;
    CTrackPoint lastOutput_;
};

// A car the receiver reports (all but) standing, below this speed in km/h. The filter drops such a
// car's fixes, as they move too little: guidance would keep the place where the car last passed
// the filter's 25 m step, short of where it stopped by more than the reach of arrival, and a car
// parked at its goal would never arrive. The frame places such a dropped fix on the route all the
// same (the car's mark and tracks still keep the filter's answer).
inline constexpr uint16_t kStandingSpeedKmh = 5;
inline bool IsStanding(const CTrackPoint& fix) { return fix.velocity < kStandingSpeedKmh; }

}  // namespace navpilot
