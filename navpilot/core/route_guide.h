#pragma once
// Route guidance: follows the vehicle along the route under guidance and turns its progress into
// guidance events (codes below), each posted to the frame's receiver as a GuidanceEvent. The frame
// answers an event by moving the engine's two targets on (the next route point and the next
// section start), setting the route matcher's window, and showing the event's text (CGuideMessage).
//
// Per fix the frame calls UpdatePosition with the position matched on the route (true) or the
// empty record (false); one step posts at most one event:
//   entering the route   state 1 -> 2 (event 2), state 3 -> 2 (event 4)
//   leaving the route    state 2 -> 3 (event 3)
//   staying on it        within kArrivalMetres along the route of the next route point, or of
//                        the road's end before it when the point lies off the road: a stopover
//                        gives event 5 and state 1, the goal event 6 and state 4 (again on every
//                        fix there); otherwise the next section start g metres ahead: passed
//                        (g < 0) event 14; a turn within 50 m event 11 or 13, within 300 m event
//                        10 or 12, each once per section start
// Positioning: a fix lost (state 2 falling to 1 or 0) posts event 7; the fix coming back after
// such a loss posts event 8; the first fix after connecting posts nothing.
//
// GUI thread only. Events are posted, never sent: the frame handles one after the step that
// posted it has returned. Events posted while no receiver is set, or after it was destroyed, are
// dropped. The guided route's operations throw com::OleException on a failed call of the route's
// interfaces; it passes to the frame's fix handler.
#include "navpilot/core/navi_point.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace navpilot {

class CGuideRoute;

// The frame's message number of guidance events (WM_USER + 202).
inline constexpr uint32_t kGuidanceMessage = 0x04CA;

// Guidance event codes; the texts are CGuideMessage's.
enum GuidanceEventCode : int32_t {
    kEventRouteSet = 1,
    kEventDrivingStarted = 2,
    kEventLeftRoute = 3,
    kEventBackOnRoute = 4,
    kEventStopoverReached = 5,
    kEventGoalReached = 6,
    kEventPositioningLost = 7,
    kEventPositioningBack = 8,
    kEventRouteCleared = 9,
    kEventLeftTurnAhead = 10,
    kEventLeftTurnNow = 11,
    kEventRightTurnAhead = 12,
    kEventRightTurnNow = 13,
    kEventPointPassed = 14,
};

// Guide states.
enum GuideState : int32_t {
    kGuideNoRoute = 0,
    kGuideNotStarted = 1,
    kGuideOnRoute = 2,
    kGuideOffRoute = 3,
    kGuideEnded = 4,
    // Not one of the engine's states: the guidance line's state for a route that cannot be driven
    // for want of a fix (see GetShownState).
    kGuideNotPossible = 5,
};

// Positioning states the frame reports.
enum PositioningState : int32_t {
    kPositioningNoDevice = 0,
    kPositioningNoFix = 1,
    kPositioningFix = 2,
};

// A route point this close ahead (metres along the route) counts as reached. Measured in metres,
// not map units: a unit of longitude is a fifth shorter than one of latitude here, so a limit in
// units would reach 18 m northward but under 15 m eastward.
inline constexpr double kArrivalMetres = 18.0;
// A route point off the road is joined to the road by the route's last leg into it, from the road's
// nearest point. No car drives that leg, however long (a car park, a station square, a store set
// back behind others): the car stops where the road ends, and that is where it arrives. A leg that
// starts at the route point before (a leg the route engine could not lay on roads) is driven.
// A turn is announced this many metres ahead, and again as the turn itself within the second.
inline constexpr double kTurnAheadMetres = 300.0;
inline constexpr double kTurnNowMetres = 50.0;

// Where a section start g metres ahead lies for the announcements (negative g: passed).
enum class SectionStartBand { Passed, TurnNow, TurnAhead, Far };
SectionStartBand BandOfSectionStart(double g);

// How far along the route a vehicle `remaining` metres before a route point has still to go before
// it arrives, given the length of the leg into that point from the road's end (0 for the start, a
// point on the road, or a leg that is driven): what lies beyond kArrivalMetres of the point, or of
// the road's end before a point off the road. Arrived at 0 or less.
double MetresToArrival(double remaining, double offRoadLeg);
// The leg into a route point (a node of its own) from the road's end before it, in metres: the
// route's segment from the node before. 0 for the start, for a record within a section, and for a
// leg from the route point before, which is driven.
double OffRoadLegMetres(const CGuideRoute& route, const CNaviPointEx& point);

// A guidance event as posted to the frame's receiver: type = the message number, code = wParam
// (lParam is always 0).
class GuidanceEvent : public QEvent {
public:
    GuidanceEvent(uint32_t message, int32_t code) : QEvent(static_cast<QEvent::Type>(message)), code_(code) {}
    int32_t code() const { return code_; }

private:
    int32_t code_;
};

class CRouteGuide {
public:
    CRouteGuide() = default;
    CRouteGuide(const CRouteGuide&) = delete;
    CRouteGuide& operator=(const CRouteGuide&) = delete;

    // The frame's receiver of guidance events and their message number; set once its windows exist.
    void SetNotifyWindow(QObject* window, uint32_t message = kGuidanceMessage);

    // Attaches the frame's guided route (borrowed; its route object set first) or none, and
    // restarts guidance: event 1 and state 1 with a route object, else event 9 and state 0. The
    // targets and the last position become empty and the announcements start afresh.
    void SetRoute(CGuideRoute* route);
    // Answers the event it posted (7 or 8), 0 for none.
    int32_t SetPositioningState(int32_t state);
    void SetRawPosition(CNaviPoint point);
    // The guidance step for one fix; matched true requires a route object.
    void UpdatePosition(const CNaviPointEx& position, bool matched);

    // The targets; only the frame sets them, in answer to events.
    void SetNextWaypoint(const CNaviPointEx& record) { nextWaypoint = record; }
    void SetNextItemPoint(const CNaviPointEx& record) { nextItemPoint = record; }

    // The last position on the route (kept while off the route; empty after SetRoute).
    CNaviPointEx GetLastPosition() const { return lastRoutePosition; }
    CNaviPoint GetRawPosition() const { return rawPosition; }
    bool IsOnRoute() const { return onRoute; }
    bool HasRawPosition() const { return hasRawPosition; }
    int32_t GetPositioningState() const { return positioningState; }
    // The guide state while there is a fix, else 0.
    int32_t GetGuideState() const { return positioningState == kPositioningFix ? guideState : kGuideNoRoute; }
    // The state the guidance line shows: the guide state, except that a route without a fix (the
    // fix lost, or not yet come after a start with the last route) is kGuideNotPossible, not the
    // "no route" that GetGuideState answers then.
    int32_t GetShownState() const {
        return positioningState != kPositioningFix && guideState != kGuideNoRoute ? kGuideNotPossible : GetGuideState();
    }

private:
    void PostEvent(int32_t code);
    int32_t StepOnRoute(const CNaviPointEx& position);

    CGuideRoute* route = nullptr;
    CNaviPointEx lastRoutePosition;
    CNaviPoint rawPosition;
    bool onRoute = false;
    bool hasRawPosition = false;
    CNaviPointEx nextWaypoint;
    CNaviPointEx nextItemPoint;
    int32_t positioningState = kPositioningNoDevice;
    int32_t guideState = kGuideNoRoute;
    int32_t turnStage = 0;  // for nextItemPoint: 0 nothing said, 1 the 300 m text, 2 the turn itself
    bool fixLost = false;   // the fix fell away and has not come back yet
    QPointer<QObject> notifyWindow;
    uint32_t notifyMessage = kGuidanceMessage;
};

}  // namespace navpilot
