#include "navpilot/app/nav_core_calls.h"

#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/track_log.h"

#include <utility>

namespace navpilot {

bool CNavCoreCalls::SetCapacity(CTrackLog& log, int32_t capacity) { return log.SetCapacity(capacity); }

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
    message.SetWindow(timers, std::move(handler));
}

bool CNavCoreCalls::Process(CPositionFilter& filter, const CTrackPoint& fix, CTrackPoint& output) {
    return filter.Process(fix, output);
}

void CNavCoreCalls::MatchPosition(CRoadMatcher& matcher, const CTrackPoint& fix) { matcher.MatchPosition(fix); }
int32_t CNavCoreCalls::GetCandidateCount(const CRoadMatcher& matcher) { return matcher.GetCandidateCount(); }
CNaviPoint CNavCoreCalls::GetRoadPosition(const CRoadMatcher& matcher, int32_t index) {
    return matcher.GetCandidate(index).matchedPoint;
}
void CNavCoreCalls::Update(CRoadMatcher& matcher) { matcher.Update(); }

void CNavCoreCalls::MatchOnRoute(CRouteMatcher& matcher, const CTrackPoint& fix) { matcher.MatchOnRoute(fix); }
int32_t CNavCoreCalls::GetCandidateCount(const CRouteMatcher& matcher) { return matcher.GetCandidateCount(); }
CNaviPointEx CNavCoreCalls::GetCandidatePosition(const CRouteMatcher& matcher, int32_t index) {
    return matcher.GetCandidatePosition(matcher.GetCandidate(index));
}
void CNavCoreCalls::UpdateCandidates(CRouteMatcher& matcher) { matcher.UpdateCandidates(); }
void CNavCoreCalls::SetMatchedRecord(CRouteMatcher& matcher, const CNaviPointEx& record) {
    matcher.SetMatchedRecord(record);
}
void CNavCoreCalls::SetLimitRecord(CRouteMatcher& matcher, const CNaviPointEx& record) { matcher.SetLimitRecord(record); }

void CNavCoreCalls::SetRawPosition(CRouteGuide& guide, const CNaviPoint& point) { guide.SetRawPosition(point); }
void CNavCoreCalls::UpdatePosition(CRouteGuide& guide, const CNaviPointEx& position, bool onRoute) {
    guide.UpdatePosition(position, onRoute);
}
void CNavCoreCalls::SetNextWaypoint(CRouteGuide& guide, const CNaviPointEx& record) { guide.SetNextWaypoint(record); }
void CNavCoreCalls::SetNextItemPoint(CRouteGuide& guide, const CNaviPointEx& record) { guide.SetNextItemPoint(record); }
int32_t CNavCoreCalls::GetGuideState(const CRouteGuide& guide) { return guide.GetGuideState(); }
int32_t CNavCoreCalls::GetShownState(const CRouteGuide& guide) { return guide.GetShownState(); }
void CNavCoreCalls::SetRoute(CRouteGuide& guide, CGuideRoute* route) { guide.SetRoute(route); }
void CNavCoreCalls::SetState(CGuideMessage& message, int32_t state) { message.SetState(state); }
void CNavCoreCalls::ShowEvent(CGuideMessage& message, int32_t code) { message.ShowEvent(code); }

}  // namespace navpilot
