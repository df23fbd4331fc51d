/*
 * Applies one row to a track overlay without looking at its kind or data, so the caller must pick
 * a track row and the log that belongs to it.
 */
#include "navpilot/shell/map/overlay_config.h"

namespace navpilot {

void ConfigureTrackOverlay(CTrackOverlay& overlay, const OverlayConfig& config, const CTrackLog* log) {
    overlay.SetTrack(log);
    overlay.SetMaxPoints(config.maxPoints);
    overlay.SetSpacing(kTrackOverlaySpacing);
    overlay.SetMode(kTrackOverlayMode);
    overlay.SetMarkColor(CTrackOverlay::kFill, config.fill);
    overlay.SetMarkColor(CTrackOverlay::kOutline, config.outline);
    overlay.markSize = config.markSize;
    overlay.visible = config.visible;
}

}  // namespace navpilot
