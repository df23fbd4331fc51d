#pragma once
// The frame controller's core calls as a recording double: every call goes on to the real core
// object (so the objects end up as the program would have them) and is written to one log, naming
// the object by the role the controller gives it ("CGpsDevice::Connect(-1)",
// "CTrackLog::SetCapacity(driven track, 30000)"). A test may override an answer: a receiver that
// does not connect, a route matcher that refuses the guided route.
#include "navpilot/app/frame_controller.h"
#include "navpilot/app/nav_core_calls.h"

#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navpilot {

// Points compare and print by their coordinates in the tests.
inline bool operator==(const CNaviPoint& a, const CNaviPoint& b) { return a.x == b.x && a.y == b.y; }
inline void PrintTo(const CNaviPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

}  // namespace navpilot

namespace navpilot::testing {

class RecordingCore : public CNavCoreCalls {
public:
    // The controller whose objects the log names; set before the controller makes them.
    const CFrameController* controller = nullptr;
    std::vector<std::string> log;

    std::optional<bool> connectAnswer;
    std::optional<bool> setGuideRouteAnswer;

    // The entries that begin with prefix, in order (the prefix kept).
    std::vector<std::string> Entries(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
        return out;
    }
    // The entries after the first one equal to marker.
    std::vector<std::string> After(std::string_view marker) const {
        std::vector<std::string> out;
        bool seen = false;
        for (const std::string& entry : log) {
            if (seen) out.push_back(entry);
            if (entry == marker) seen = true;
        }
        return out;
    }

    void Created(std::string_view object) override { log.push_back("new " + std::string(object)); }
    void Destroyed(std::string_view object) override { log.push_back("delete " + std::string(object)); }

    bool SetCapacity(CTrackLog& l, int32_t capacity) override {
        log.push_back("CTrackLog::SetCapacity(" + Name(&l) + ", " + std::to_string(capacity) + ")");
        return CNavCoreCalls::SetCapacity(l, capacity);
    }
    void CloseTrackLog(CTrackLog& l) override {
        log.push_back("CTrackLog::Close(" + Name(&l) + ")");
        CNavCoreCalls::CloseTrackLog(l);
    }
    bool OpenRoadData(CRoadMatcher& m) override {
        log.push_back("CRoadMatcher::OpenRoadData");
        return CNavCoreCalls::OpenRoadData(m);
    }
    void CloseRoadData(CRoadMatcher& m) override {
        log.push_back("CRoadMatcher::CloseRoadData");
        CNavCoreCalls::CloseRoadData(m);
    }
    bool SetGuideRoute(CRouteMatcher& m, CGuideRoute* route) override {
        log.push_back(std::string("CRouteMatcher::SetGuideRoute(") +
                      (controller && route == controller->GetGuideRoute() ? "guided route" : "other") + ")");
        const bool real = CNavCoreCalls::SetGuideRoute(m, route);
        return setGuideRouteAnswer.value_or(real);
    }
    void Shutdown(CRouteMatcher& m) override {
        log.push_back("CRouteMatcher::Shutdown");
        CNavCoreCalls::Shutdown(m);
    }
    void SetDeviceClassId(CGpsDevice& d, const com::CLSID& clsid) override {
        log.push_back("CGpsDevice::SetDeviceClassId");
        CNavCoreCalls::SetDeviceClassId(d, clsid);
    }
    void SetGpsInfoEventWindow(CGpsDevice& d, QObject* window) override {
        log.push_back(std::string("CGpsDevice::SetGpsInfoEventWindow(") + (window ? "frame" : "none") + ")");
        CNavCoreCalls::SetGpsInfoEventWindow(d, window);
    }
    void SetPositionEventWindow(CGpsDevice& d, QObject* window) override {
        log.push_back(std::string("CGpsDevice::SetPositionEventWindow(") + (window ? "frame" : "none") + ")");
        CNavCoreCalls::SetPositionEventWindow(d, window);
    }
    void SetDatum(CGpsDevice& d, int32_t datum) override {
        log.push_back("CGpsDevice::SetDatum(" + std::to_string(datum) + ")");
        CNavCoreCalls::SetDatum(d, datum);
    }
    bool Connect(CGpsDevice& d, int32_t port) override {
        log.push_back("CGpsDevice::Connect(" + std::to_string(port) + ")");
        if (connectAnswer) return *connectAnswer;
        return CNavCoreCalls::Connect(d, port);
    }
    void Disconnect(CGpsDevice& d) override {
        log.push_back("CGpsDevice::Disconnect");
        CNavCoreCalls::Disconnect(d);
    }
    void SetNotifyWindow(CRouteGuide& g, QObject* window, uint32_t message) override {
        log.push_back("CRouteGuide::SetNotifyWindow(" + std::string(window ? "frame" : "none") + ", " +
                      std::to_string(message) + ")");
        CNavCoreCalls::SetNotifyWindow(g, window, message);
    }
    void SetPositioningState(CRouteGuide& g, int32_t state) override {
        log.push_back("CRouteGuide::SetPositioningState(" + std::to_string(state) + ")");
        CNavCoreCalls::SetPositioningState(g, state);
    }
    void SetWindow(CGuideMessage& m, TimerSource* timers, std::function<void(int)> handler) override {
        log.push_back("CGuideMessage::SetWindow");
        CNavCoreCalls::SetWindow(m, timers, std::move(handler));
    }

    void SetRoute(CRouteGuide& g, CGuideRoute* route) override {
        log.push_back(std::string("CRouteGuide::SetRoute(") + (route ? "guided route" : "none") + ")");
        CNavCoreCalls::SetRoute(g, route);
    }

    std::string Name(const CTrackLog* l) const {
        if (controller == nullptr) return "?";
        const std::map<const CTrackLog*, std::string> names = {
            {controller->GetRawTrack(), "raw-fix track"},
            {controller->GetDrivenTrack(), "driven track"},
            {controller->GetCurrentTrack(), "current-position track"},
            {controller->GetTestDriveTrack(), "test-drive track"},
            {controller->GetFilteredTrack(), "filtered track"}};
        auto it = names.find(l);
        return it == names.end() ? "?" : it->second;
    }
};

}  // namespace navpilot::testing
