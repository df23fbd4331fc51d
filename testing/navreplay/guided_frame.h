#pragma once
// The frame's side of a drive under guidance, behind one interface: the harness's own RoutePipeline
// (route_pipeline.h) and the program's frame controller both take the same scenario rows and must
// report the same guidance events.
//
// A frame hears the measurement messages (FixPipeline: noFix sets the positioning state 1, fix the
// state 2 and then sends the fix down its road), has its route set and erased, handles each guidance
// event posted to it, and writes one report line per fix, per message without a fix, per route
// change and per event handled (events indented by two spaces).
#include "navpilot/core/navi_point.h"
#include "platform/com/unknown.h"
#include "testing/navreplay/fix_pipeline.h"

#include <filesystem>
#include <string>
#include <vector>

namespace navreplay {

class GuidedFrame : public FixPipeline {
public:
    // As the frame does at start with a stored route: the guided route takes it, the route matcher
    // is handed the guided route and guidance starts on it.
    virtual void setRoute(com::IUnknown* route) = 0;
    // As the route erase page does: the guided route lets its route go and guidance is given the
    // route-less guided route.
    virtual void eraseRoute() = 0;
    // Lets the guidance events waiting in the queue reach the frame's handler, in the order they
    // were posted (a replay through the device needs none: its event loop delivers them).
    virtual void deliverEvents() = 0;
    virtual const std::vector<std::string>& lines() const = 0;
};

// One step of a scenario.
struct ReplayRow {
    enum class Kind { Fix, NoFix, SetRoute, EraseRoute };
    Kind kind = Kind::Fix;
    navpilot::CTrackPoint fix;      // Fix
    com::Ptr<com::IUnknown> route;  // SetRoute
};

// Hands the rows to the frame in order, as messages arrive at the frame: the events a measurement
// posted are handled before the next measurement, so route changes between two measurements act
// while those events still wait. The events left at the end are handled too.
void replay(GuidedFrame& frame, const std::vector<ReplayRow>& rows);

// The first line where the two differ, as "line N: expected ... got ..."; "" when they are the same.
std::string firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
// The file's lines (without their line ends); none when it cannot be read.
std::vector<std::string> readLines(const std::filesystem::path& file);
// Writes the lines, each ended by "\n"; false when the file cannot be written.
bool writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace navreplay
