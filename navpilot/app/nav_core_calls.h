#pragma once
// The frame controller's calls into the navigation core, in one place. The controller owns the
// real core objects (the pages reach them through the page site) and makes every call that wires,
// drives or releases them through a CNavCoreCalls, whose members forward to the objects. Tests put
// a recording subclass here to see the order of the calls and to give the answers a receiver, a
// matcher or the filter would give; the program uses the plain forwarding one.
//
// Created and Destroyed are told the name of every working object the controller makes or deletes,
// in the order it does so. GUI thread only.
#include "navpilot/core/navi_point.h"
#include "platform/com/guid.h"

#include <cstdint>
#include <functional>
#include <string_view>

class QObject;

namespace navpilot {

class CGpsDevice;
class CGuideMessage;
class CGuideRoute;
class CMatchCandidate;
class CPositionFilter;
class CRoadMatcher;
class CRouteGuide;
class CRouteMatcher;
class CTrackLog;
class TimerSource;

class CNavCoreCalls {
public:
    virtual ~CNavCoreCalls() = default;

    virtual void Created(std::string_view object) {}
    virtual void Destroyed(std::string_view object) {}

    // Track logs.
    virtual bool SetCapacity(CTrackLog& log, int32_t capacity);
    // Closes the raw log file when one is open and frees the points.
    virtual void CloseTrackLog(CTrackLog& log);

    // Road and route matchers.
    virtual bool OpenRoadData(CRoadMatcher& matcher);
    virtual void CloseRoadData(CRoadMatcher& matcher);
    virtual bool SetGuideRoute(CRouteMatcher& matcher, CGuideRoute* route);
    virtual void Shutdown(CRouteMatcher& matcher);

    // The positioning client.
    virtual void SetDeviceClassId(CGpsDevice& device, const com::CLSID& clsid);
    virtual void SetGpsInfoEventWindow(CGpsDevice& device, QObject* window);
    virtual void SetPositionEventWindow(CGpsDevice& device, QObject* window);
    virtual void SetDatum(CGpsDevice& device, int32_t datum);
    virtual bool Connect(CGpsDevice& device, int32_t port);
    virtual void Disconnect(CGpsDevice& device);

    // Guidance.
    virtual void SetNotifyWindow(CRouteGuide& guide, QObject* window, uint32_t message);
    virtual void SetPositioningState(CRouteGuide& guide, int32_t state);
    virtual void SetWindow(CGuideMessage& message, TimerSource* timers, std::function<void(int timerId)> handler);

    // ---- the road of a fix
    // True, with the filtered fix in output, when the filter accepts the fix.
    virtual bool Process(CPositionFilter& filter, const CTrackPoint& fix, CTrackPoint& output);
    // One matching step of the road matcher; then its candidates, the best first, and the end of
    // the step.
    virtual void MatchPosition(CRoadMatcher& matcher, const CTrackPoint& fix);
    virtual int32_t GetCandidateCount(const CRoadMatcher& matcher);
    virtual CNaviPoint GetRoadPosition(const CRoadMatcher& matcher, int32_t index);
    virtual void Update(CRoadMatcher& matcher);
    // The same for the route matcher: the step, the candidates as places on the route, the end.
    virtual void MatchOnRoute(CRouteMatcher& matcher, const CTrackPoint& fix);
    virtual int32_t GetCandidateCount(const CRouteMatcher& matcher);
    virtual CNaviPointEx GetCandidatePosition(const CRouteMatcher& matcher, int32_t index);
    virtual void UpdateCandidates(CRouteMatcher& matcher);
    virtual void SetMatchedRecord(CRouteMatcher& matcher, const CNaviPointEx& record);
    virtual void SetLimitRecord(CRouteMatcher& matcher, const CNaviPointEx& record);

    virtual void SetRawPosition(CRouteGuide& guide, const CNaviPoint& point);
    virtual void UpdatePosition(CRouteGuide& guide, const CNaviPointEx& position, bool onRoute);
    virtual void SetNextWaypoint(CRouteGuide& guide, const CNaviPointEx& record);
    virtual void SetNextItemPoint(CRouteGuide& guide, const CNaviPointEx& record);
    virtual int32_t GetGuideState(const CRouteGuide& guide);
    virtual int32_t GetShownState(const CRouteGuide& guide);
    virtual void SetRoute(CRouteGuide& guide, CGuideRoute* route);
    virtual void SetState(CGuideMessage& message, int32_t state);
    virtual void ShowEvent(CGuideMessage& message, int32_t code);
};

}  // namespace navpilot
