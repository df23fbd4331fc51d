#include "navpilot/core/position_filter.h"

#include <cmath>

namespace navpilot {

namespace {

constexpr double kSteadyMeanTurn = 1.396263401591111;     // 80°: at most this, the heading is steady
constexpr double kStraightMeanTurn = 0.48869219055688895;  // 28°: below this, the road is straight
constexpr double kRightAngle = 1.5707963267900003;        // a turn of this or more is dropped
constexpr double kJump = 83090.0;                          // about 10 km in map units
constexpr double kMetresToUnits = 14142.0 / 1702.0;

// Into (-π, π] by one correction.
double reduced(double d) {
    if (d > kPi) return d - kTwoPi;
    if (d <= -kPi) return d + kTwoPi;
    return d;
}

int16_t degrees(double heading) { return static_cast<int16_t>(heading * 360 / kTwoPi); }

}  // namespace

int32_t CTurnAverager::Update(CNaviPoint p) {
    const double h = CalcHeading(previousPoint_, p);
    turns_.push_back(std::fabs(reduced(previousHeading_ - h)));
    if (turns_.size() > window_) turns_.pop_front();
    double sum = 0;
    for (double t : turns_) sum += t;
    mean_ = sum / static_cast<double>(turns_.size());
    previousPoint_ = p;
    previousHeading_ = h;
    return mean_ <= kSteadyMeanTurn ? 2 : 1;
}

bool CDistanceGate::Check(CNaviPoint p, double* distance, double* heading) const {
    const double d = PointDistance(reference_, p);
    if (distance) *distance = d;
    if (heading) *heading = CalcHeading(reference_, p);
    return thresholdMetres_ * kMetresToUnits < d;
}

void CHeadingGate::Start(CNaviPoint p) {
    started_ = true;
    primed_ = false;
    p2_ = p;
}

bool CHeadingGate::Filter(CNaviPoint p, CNaviPoint& q) {
    if (!started_) {
        p0_ = p;
    } else if (!primed_) {
        p0_ = p;
        p1_ = p2_;
        p2_ = p;
        primed_ = true;
    }
    q = p;
    const double d = reduced(CalcHeading(p2_, p) - CalcHeading(p1_, p2_));
    if (std::fabs(d) >= kRightAngle) {
        p1_ = p2_;
        p2_ = p;
        return false;
    }
    p0_ = p;
    p1_ = p2_;
    p2_ = p;
    return true;
}

void CPositionFilter::ResetAt(const CTrackPoint& fix) {
    headingGate_.Start(fix);
    stepGate_.SetReference(fix);
    resumeGate_.SetReference(fix);
    lastOutput_ = fix;
}

bool CPositionFilter::Process(CTrackPoint fix, CTrackPoint& output) {
    if (resetRequested_) {
        ResetAt(fix);
        resetRequested_ = false;
        output = fix;
        return true;
    }

    double step = 0;
    if (!stepGate_.Check(fix, &step)) return false;
    stepGate_.SetReference(fix);

    if (step > kJump) {
        ResetAt(fix);
        output = fix;
        return true;
    }

    straightnessAverager_.Update(fix);
    const bool straight = straightnessAverager_.Mean() < kStraightMeanTurn;
    const int32_t mode = modeAverager_.Update(fix);

    CNaviPoint gated;
    if (!headingGate_.Filter(fix, gated)) return false;

    if (mode != lastMode_) {
        if (mode == 2) {
            state_ = kWaiting;
            lastMode_ = 2;
        } else if (state_ == kTracking) {
            // The heading started to wander: the last good position once more, then nothing.
            state_ = kHolding;
            resumeGate_.SetReference(lastOutput_);
            lastMode_ = 1;
            output = lastOutput_;
            return true;
        } else if (state_ == kWaiting) {
            state_ = kHolding;
            resumeGate_.SetReference(fix);
            output = fix;
            lastMode_ = 1;
            return true;
        }
    }

    // The outputs below carry the fix's date, time and speed; only the point and the direction
    // are the filter's own.
    switch (state_) {
        case kWaiting: {
            double heading = 0;
            if (!resumeGate_.Check(fix, nullptr, &heading)) return false;
            state_ = kTracking;
            headingGate_.Start(fix);
            output = fix;
            output.direction = degrees(heading);
            lastOutput_ = output;
            return true;
        }
        case kHolding: return false;
        case kTracking: {
            CTrackPoint o = fix;
            if (straight) {
                o.direction = degrees(CalcHeading(lastOutput_, fix));
            } else {
                const CNaviPoint p0 = headingGate_.P0(), p1 = headingGate_.P1(), p2 = headingGate_.P2();
                o.x = p0.x;
                o.y = p0.y;
                // Right after the gate starts again its last step may have no length, and no heading
                // (atan2 reads it as east): the way from the last output is the car's then.
                const bool noStep = p1.x == p2.x && p1.y == p2.y;
                o.direction = degrees(noStep ? CalcHeading(lastOutput_, fix) : CalcHeading(p1, p2));
            }
            output = o;
            lastOutput_ = o;
            return true;
        }
    }
    return false;
}

}  // namespace navpilot
