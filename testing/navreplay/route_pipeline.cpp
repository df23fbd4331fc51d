#include "testing/navreplay/route_pipeline.h"

#include "platform/com/exceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <utility>

namespace navreplay {

using navpilot::CNaviPointEx;
using navpilot::CTrackPoint;

// The frame window as guidance's receiver: each event is handled when the event loop delivers it.
class RoutePipeline::Window : public QObject {
public:
    explicit Window(RoutePipeline& owner) : owner_(owner) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() != static_cast<QEvent::Type>(navpilot::kGuidanceMessage)) return QObject::event(e);
        owner_.onGuidanceEvent(static_cast<navpilot::GuidanceEvent*>(e)->code());
        return true;
    }

private:
    RoutePipeline& owner_;
};

namespace {

std::string hresultText(com::SCODE sc) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(sc));
    return text;
}

std::string positionText(const CNaviPointEx& p) {
    return std::to_string(p.nodeIndex) + "+" + std::to_string(p.nodeDistance) + "@" + std::to_string(p.x) + "," +
           std::to_string(p.y);
}

}  // namespace

RoutePipeline::RoutePipeline(RoadIndex roads, bool matching)
    : stage_(std::make_unique<MatchingPipeline>(roads, matching)),
      guided(stage_->guided),
      routeMatcher(stage_->routeMatcher),
      guide(stage_->guide),
      message(stage_->message),
      window_(std::make_unique<Window>(*this)) {
    // What the frame's start does before the first fix: guidance posts to the frame window (the
    // route matcher follows the guided route from the second stage on), and the device is
    // connected.
    guide.SetNotifyWindow(window_.get());
    message.SetWindow(nullptr);
    guide.SetPositioningState(navpilot::kPositioningNoFix);
}

RoutePipeline::~RoutePipeline() {
    // Events still waiting would reach a window that is gone.
    QCoreApplication::removePostedEvents(window_.get());
}

bool RoutePipeline::openRoadData() { return stage_->openRoadData(); }

void RoutePipeline::setTimers(navpilot::ManualTimerSource* timers) {
    timers_ = timers;
    message.SetWindow(timers, [this](int id) { message.OnTimer(id); });
}

MatchingPipeline& RoutePipeline::matching() { return *stage_; }

void RoutePipeline::moveTime(std::optional<int32_t> fixTime) {
    if (!fixTime) {
        // A measurement message without a fix comes a second after the one before it.
        if (timers_) timers_->advance(std::chrono::milliseconds(1000));
        if (clock_) *clock_ += 1000;
        return;
    }
    // A fix of the next day (or an earlier one) moves no time on.
    if (timers_ && clock_ && *fixTime > *clock_) timers_->advance(std::chrono::milliseconds(*fixTime - *clock_));
    clock_ = *fixTime;
}

void RoutePipeline::noFix() {
    moveTime(std::nullopt);
    stage_->pipeline().NoFix();
    guide.SetPositioningState(navpilot::kPositioningNoFix);
    report("no fix state=" + std::to_string(guide.GetGuideState()));
}

void RoutePipeline::fixReported() { guide.SetPositioningState(navpilot::kPositioningFix); }

void RoutePipeline::fix(const CTrackPoint& point) {
    moveTime(point.time);
    // Handed-in fixes come without a message of their own; a second call changes nothing.
    guide.SetPositioningState(navpilot::kPositioningFix);
    const size_t before = stage_->steps().size();
    try {
        stage_->fix(point);
    } catch (const com::OleException& e) {
        report("fix dropped: " + hresultText(e.scode()));
        return;
    }
    if (!reporting_ || stage_->steps().size() == before) return;
    std::string line = MatchingPipeline::line(stage_->steps().back()) + " | route=";
    const navpilot::FixOutcome& outcome = stage_->lastOutcome();
    switch (outcome.route) {
    case navpilot::FixOutcome::Route::NotRun: line += "-"; break;
    case navpilot::FixOutcome::Route::Off: line += "none"; break;
    case navpilot::FixOutcome::Route::On: line += positionText(outcome.onRoute); break;
    }
    report(line + " state=" + std::to_string(guide.GetGuideState()));
}

void RoutePipeline::setRoute(com::IUnknown* route) {
    guided.SetRoute(route);
    routeMatcher.SetGuideRoute(&guided);
    guide.SetRoute(&guided);
    if (!guided.GetRoute()) {
        report("route set: none");
        return;
    }
    report("route set: " + std::to_string(guided.GetSectionCount()) + " sections, " +
           std::to_string(guided.GetWaypointCount()) + " route points, " + std::to_string(guided.GetTotalDistance()) +
           " units");
}

void RoutePipeline::eraseRoute() {
    guided.ReleaseRoute();
    guide.SetRoute(&guided);
    report("route erased");
}

void RoutePipeline::deliverEvents() {
    QCoreApplication::sendPostedEvents(window_.get(), static_cast<int>(navpilot::kGuidanceMessage));
}

void RoutePipeline::onGuidanceEvent(int32_t code) {
    events_.push_back(code);
    try {
        stage_->pipeline().OnGuidanceEvent(code);
    } catch (const com::OleException& e) {
        report("  event " + std::to_string(code) + " failed: " + hresultText(e.scode()));
        return;
    }
    report("  event " + std::to_string(code) + ": " + message.GetText());
}

void RoutePipeline::report(std::string line) {
    if (reporting_) lines_.push_back(std::move(line));
}

}  // namespace navreplay
