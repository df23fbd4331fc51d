/*
 * Hands each call to the core object given as its first argument and returns that object's answer,
 * if it has one, unchanged. Nothing is kept between calls, no argument is checked and no error is
 * handled here, so the order of calls is the caller's business. A step added to one of these
 * bodies is skipped by a subclass that overrides the member without calling the base.
 */
#include "navpilot/app/nav_core_calls.h"

#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/track_log.h"

#include <utility>

namespace navpilot {

bool CNavCoreCalls::SetCapacity(CTrackLog& log, int32_t capacity) { return log.SetCapacity(capacity); }

// The one member that makes two calls; an override that replaces it stands for both of them.
void CNavCoreCalls::CloseTrackLog(CTrackLog& log) {
    log.CloseRawFile();
    log.Clear();
}

bool CNavCoreCalls::OpenRoadData(CRoadMatcher& matcher) { return matcher.OpenRoadData(); }
void CNavCoreCalls::CloseRoadData(CRoadMatcher& matcher) { matcher.CloseRoadData(); }
bool CNavCoreCalls::SetGuideRoute(CRouteMatcher& matcher, CGuideRoute* route) { return matcher.SetGuideRoute(route); }
void CNavCoreCalls::Shutdown(CRouteMatcher& matcher) { matcher.Shutdown(); }

void CNavCoreCalls::SetDeviceClassId(CGpsDevice& device, const com::CLSID& clsid) { device.SetDeviceClassId(clsid); }
void CNavCoreCalls::SetGpsInfoEventWindow(CGpsDevice& device, QObject* window) { device.SetGpsInfoEventWindow(window); }
void CNavCoreCalls::SetPositionEventWindow(CGpsDevice& device, QObject* window) {
    device.SetPositionEventWindow(window);
}
void CNavCoreCalls::SetDatum(CGpsDevice& device, int32_t datum) { device.SetDatum(datum); }
bool CNavCoreCalls::Connect(CGpsDevice& device, int32_t port) { return device.Connect(port); }
void CNavCoreCalls::Disconnect(CGpsDevice& device) { device.Disconnect(); }

void CNavCoreCalls::SetNotifyWindow(CRouteGuide& guide, QObject* window, uint32_t message) {
    guide.SetNotifyWindow(window, message);
}
void CNavCoreCalls::SetPositioningState(CRouteGuide& guide, int32_t state) { guide.SetPositioningState(state); }
void CNavCoreCalls::SetWindow(CGuideMessage& message, TimerSource* timers, std::function<void(int)> handler) {
    // handler came in by value, so it can be moved on without another copy; it is spent after this
    // call.
    message.SetWindow(timers, std::move(handler));
}

void CNavCoreCalls::SetRoute(CRouteGuide& guide, CGuideRoute* route) { guide.SetRoute(route); }

}  // namespace navpilot
