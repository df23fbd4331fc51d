// The frame's developer commands: driving the navigation core without a car. A track file is
// loaded as the test-drive track and replayed as if its points came from the receiver (a step at a
// time, all at once, or on the test-drive timer); the vehicle is simulated at the map centre to
// try arrival and guidance; the three track overlays are shown, hidden or drawn with every point;
// the page pane is captured into a bitmap file.
//
// Left open by the behaviour these follow, decided here:
// - the load dialog takes one file (only one path was ever used);
// - the position the arrival check gives the vehicle mark carries only its point (date, time,
//   direction and velocity 0);
// - captures go to "capture" in the user's data folder, which is not made: a missing folder is a
//   traced failure, as every other capture failure.
#include "navpilot/app/main_frame.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_transition_data.h"
#include "navpilot/shell/page_view.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "platform/ui/wait_cursor.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <array>
#include <cstdio>

namespace navpilot {

namespace {

// Show all points: whether it is on, and what each track overlay had before (raw, driven,
// filtered). Kept for the life of the process, like the frame's other display state that outlives
// a frame; GUI thread only.
struct AllPointsState {
    bool on = false;
    std::array<int32_t, 3> spacing{};
    std::array<int32_t, 3> limit{};
};
AllPointsState& allPoints() {
    static AllPointsState state;
    return state;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void trace(const std::string& what) { std::fprintf(stderr, "NavPilot: %s\n", what.c_str()); }

}  // namespace

std::string CaptureFileName(const std::string& pageId) {
    std::string name = pageId;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    replaceAll(name, "ROUTE", "R");
    replaceAll(name, "NAVIGATION", "N");
    replaceAll(name, "RECORD", "K");
    replaceAll(name, "CONFIGURATION", "C");
    return name + ".BMP";
}

void CMainFrame::setUpDeveloperCommands() {
    const auto enabled = [](docview::CommandUi& ui) { ui.Enable(true); };
    const auto whenRouted = [this](docview::CommandUi& ui) { ui.Enable(hasGuidedRoute()); };
    onCommand(ID_LOAD_TRACK, [this] { onLoadTrack(); });
    onCommand(ID_LOAD_TRACK_2, [this] { onLoadTrack(); });
    onCommand(ID_SAVE_TRACK, [this] { onSaveTrack(); });
    onCommand(ID_CLEAR_TRACKS, [this] { onClearTracks(); });
    onCommand(ID_REPLAY_STEP, [this] { ReplayStep(1); });
    onCommand(ID_MATCH_ALL, [this] { onMatchAll(); });
    onCommand(ID_ADJUST, [this] { onAdjust(); });
    onCommand(ID_CAPTURE, [this] { onCapture(); });
    for (unsigned id : {ID_LOAD_TRACK, ID_LOAD_TRACK_2, ID_SAVE_TRACK, ID_CLEAR_TRACKS, ID_REPLAY_STEP, ID_MATCH_ALL,
                        ID_ADJUST, ID_CAPTURE})
        onUpdate(id, enabled);

    onCommand(ID_ARRIVAL_CHECK, [this] { onArrivalCheck(); });
    onCommand(ID_ARRIVAL_RESET, [this] { onArrivalReset(); });
    onUpdate(ID_ARRIVAL_CHECK, whenRouted);
    onUpdate(ID_ARRIVAL_RESET, whenRouted);

    onCommand(ID_TEST_DRIVE, [this] { onTestDrive(); });
    onUpdate(ID_TEST_DRIVE, [this](docview::CommandUi& ui) {
        ui.Enable(navigationModeCurrent());
        ui.SetCheck(testDrive_ ? 1 : 0);
    });
    onCommand(ID_MATCHING, [this] {
        if (dataObjects_) dataObjects_->naviSettings.matching = !dataObjects_->naviSettings.matching;
    });
    onUpdate(ID_MATCHING, [this](docview::CommandUi& ui) {
        ui.SetCheck(dataObjects_ && dataObjects_->naviSettings.matching ? 1 : 0);
    });

    const auto overlayOf = [this](unsigned id) -> CTrackOverlay* {
        return id == ID_RAW_TRACK ? rawTrackOverlay_.get()
               : id == ID_DRIVEN_TRACK ? drivenTrackOverlay_.get()
                                       : filteredTrackOverlay_.get();
    };
    for (unsigned id : {ID_RAW_TRACK, ID_DRIVEN_TRACK, ID_FILTERED_TRACK}) {
        onCommand(id, [this, id, overlayOf] { toggleTrackOverlay(overlayOf(id)); });
        onUpdate(id, [this, id, overlayOf](docview::CommandUi& ui) {
            CTrackOverlay* overlay = overlayOf(id);
            ui.SetCheck(overlay && mapPane_.IsOverlayVisible(overlay) ? 1 : 0);
        });
    }
    onCommand(ID_SHOW_ALL_POINTS, [this] { onShowAllPoints(); });
    onUpdate(ID_SHOW_ALL_POINTS, [](docview::CommandUi& ui) { ui.SetCheck(allPoints().on ? 1 : 0); });
}

bool CMainFrame::hasGuidedRoute() const { return guideRoute_ && guideRoute_->GetRoute() != nullptr; }

void CMainFrame::onLoadTrack() {
    if (!testDriveTrack_) return;
    const std::string path = ui::chooseFile({.filter = kLoadTrackFilter, .defaultSuffix = "trk", .owner = this});
    if (path.empty()) return;
    // The track replayed is the file alone; a failed read leaves what the reader got that far.
    testDriveTrack_->Clear();
    if (!testDriveTrack_->ReadTrk(path)) {
        ui::messageBox(kLoadTrackFailed, ui::Buttons::Ok);
        return;
    }
    guarded("load track", [this] { mapPane_.Refresh(); });
    replayPosition_ = 0;
}

void CMainFrame::onSaveTrack() {
    if (!rawTrack_) return;
    // No owner, as the command always had: the dialog stands on its own.
    const std::string path = ui::chooseFile({.choice = ui::FileChoice::Save,
                                             .filter = kSaveTrackFilter,
                                             .defaultSuffix = "trk",
                                             .fileName = kSaveTrackFileName});
    if (path.empty()) return;
    if (!rawTrack_->WriteTrk(path))
        ui::messageBox(kSaveTrackFailed, ui::Buttons::Ok);
}

void CMainFrame::onClearTracks() {
    for (CTrackLog* log : {rawTrack_.get(), drivenTrack_.get(), filteredTrack_.get()})
        if (log) log->Clear();
    trackCleared_ = true;
    guarded("clear tracks", [this] { mapPane_.Refresh(); });
}

void CMainFrame::ReplayStep(int32_t n) {
    if (!testDriveTrack_) return;
    const int32_t count = testDriveTrack_->GetCount();
    // Counted from the newest point: the oldest is -(count - 1), so position 0 replays the oldest.
    const int32_t index = replayPosition_ - (count - 1);
    if (index > 0) {
        // Past the newest point: the next step starts again with the oldest.
        replayPosition_ = 0;
        return;
    }
    CTrackPoint point;
    testDriveTrack_->GetPoint(point, index);
    guarded("replay", [&] { DispatchFix(point); });
    replayPosition_ += n;
    ui::reportTestEvent(std::string(kEventReplayed) + " " + std::to_string(point.x) + " " + std::to_string(point.y));
}

void CMainFrame::onMatchAll() {
    if (!testDriveTrack_) return;
    const ui::WaitCursor wait;
    const int32_t count = testDriveTrack_->GetCount();
    guarded("match all", [&] {
        for (int32_t index = replayPosition_ - (count - 1); index <= 0; ++index) {
            CTrackPoint point;
            testDriveTrack_->GetPoint(point, index);
            OnGpsFix(point);
        }
        UpdateVehicle();
    });
    replayPosition_ = 0;
}

void CMainFrame::onArrivalCheck() {
    if (!hasGuidedRoute() || !routeGuide_ || !routeMatcher_ || !dataObjects_) return;
    guarded("arrival check", [&] {
        CNaviPoint centre;
        mapPane_.GetCenter(centre);
        const CNaviPointEx projected = guideRoute_->ProjectPosition(centre, simulationRecord_, simulationTarget_);
        if (projected.x != 0 || projected.y != 0) {
            mapPane_.FollowVehicle(projected, dataObjects_->naviSettings.centering);
            simulationRecord_ = projected;
            CTrackPoint mark;
            mark.x = projected.x;
            mark.y = projected.y;
            if (vehicleOverlay_) vehicleOverlay_->SetPosition(mark);
            mapPane_.Refresh();
            routeGuide_->UpdatePosition(projected, true);
            routeMatcher_->SetMatchedRecord(projected);
        } else {
            routeGuide_->UpdatePosition(projected, false);
        }
        routeGuide_->SetRawPosition(centre);
        routeGuide_->SetPositioningState(kPositioningFix);
    });
}

void CMainFrame::onArrivalReset() {
    if (!hasGuidedRoute()) return;
    simulationRecord_ = CNaviPointEx();
    simulationTarget_ = guideRoute_->GetWaypoint(1);
}

void CMainFrame::onTestDrive() {
    if (testDrive_) {
        timers().stop(kTestDriveTimerId);
        testDrive_ = false;
        return;
    }
    timers().start(kTestDriveTimerId, std::chrono::milliseconds(kTestDriveTimerPeriod),
                   [this] { OnTimer(kTestDriveTimerId); });
    testDrive_ = true;
}

void CMainFrame::onAdjust() {
    if (!pageManager_) return;
    CPageTransitionData none;
    guarded("adjust", [&] { pageManager_->GoTo(kAdjustPageId, &none); });
    RecalcPageLayout();
}

void CMainFrame::toggleTrackOverlay(CTrackOverlay* overlay) {
    if (!overlay) return;
    mapPane_.SetOverlayVisible(overlay, !mapPane_.IsOverlayVisible(overlay));
    guarded("track display", [this] { mapPane_.Refresh(); });
}

void CMainFrame::onShowAllPoints() {
    const std::array<CTrackOverlay*, 3> overlays = {rawTrackOverlay_.get(), drivenTrackOverlay_.get(),
                                                    filteredTrackOverlay_.get()};
    AllPointsState& state = allPoints();
    for (size_t i = 0; i < overlays.size(); ++i) {
        CTrackOverlay* overlay = overlays[i];
        if (!overlay) continue;
        if (!state.on) {
            state.spacing[i] = overlay->GetSpacing();
            state.limit[i] = overlay->GetMaxPoints();
            overlay->SetSpacing(1);
            overlay->SetMaxPoints(kAllPointsLimit);
        } else {
            overlay->SetSpacing(state.spacing[i]);
            overlay->SetMaxPoints(state.limit[i]);
        }
    }
    state.on = !state.on;
    guarded("all points", [this] { mapPane_.Refresh(); });
}

void CMainFrame::onCapture() {
    const CPageView* page = pageManager_ ? pageManager_->GetCurrentPage() : nullptr;
    if (!page) {
        trace("capture: no page is shown");
        return;
    }
    const std::filesystem::path file =
        paths::dataDir() / kCaptureFolderName / CaptureFileName(page->GetPageId());
    if (CapturePagePane(file.string())) ui::reportTestEvent(std::string(kEventCaptured) + " " + file.string());
}

bool CMainFrame::CapturePagePane(const std::string& path) {
    if (!pagePane_) return false;
    // 32-bit pixels are written as a 24-bit bitmap.
    const QImage picture = pagePane_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP")) {
        trace("capture: the page pane could not be read");
        return false;
    }
    try {
        framework::FileStream file(path, framework::FileStream::Mode::Replace);
        file.write(bytes.constData(), static_cast<size_t>(bytes.size()));
        file.commit();
    } catch (const framework::FileException& e) {
        trace(std::string("capture: ") + path + ": " + e.what());
        return false;
    }
    return true;
}

}  // namespace navpilot
