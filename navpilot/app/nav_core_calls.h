#pragma once
// The frame controller's calls that wire, connect and release the navigation core's objects, in one
// place. The controller owns the real core objects (the pages reach them through the page site) and
// makes these calls through a CNavCoreCalls, whose members forward to the objects. Tests put a
// recording subclass here to see the start's and the close's order and to give the answers a
// receiver or the route matcher would give; the program uses the plain forwarding one. The road of
// a fix is the core's CFixPipeline and is not called through here.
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

    // Which route guidance follows (none: the route cleared).
    virtual void SetRoute(CRouteGuide& guide, CGuideRoute* route);
};

}  // namespace navpilot
