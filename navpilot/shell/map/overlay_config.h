#pragma once
// The nine overlays of NavPilot's map, in the order the frame registers them with the map pane
// (the control draws later spots over earlier ones), with what the frame gives each. The frame
// controller makes the overlays from this table; ConfigureTrackOverlay applies a track row.
#include "navpilot/shell/map/map_overlay.h"

#include <array>
#include <cstdint>

namespace navpilot {

enum class OverlayKind { Track, Route, Spot, Vehicle, Mark };

// Which of the frame's data an overlay shows.
enum class OverlayData {
    RawTrack,       // the raw-fix track log
    DrivenTrack,    // the driven track log (after filtering and matching)
    FilteredTrack,  // the filtered track log
    GuidedRoute,
    SpotCollection,  // set by the pages (search results, route points)
    VehiclePosition,
    PreviewPosition,  // the route preview page's mark
    None,
};

struct OverlayConfig {
    OverlayKind kind;
    OverlayData data;
    bool visible;
    // Track overlays only.
    int32_t maxPoints = 0;
    COLORREF fill = 0;
    COLORREF outline = 0;
    int32_t markSize = CTrackOverlay::kDefaultMarkSize;
};

// All track overlays thin with this spacing and draw dots.
inline constexpr int32_t kTrackOverlaySpacing = 460800;
inline constexpr int32_t kTrackOverlayMode = 0;

inline constexpr std::array<OverlayConfig, 9> kNavPilotOverlays{{
    {OverlayKind::Track, OverlayData::RawTrack, false, 30, 0x80FFFF, 0x000000},
    {OverlayKind::Track, OverlayData::DrivenTrack, true, 3000, 0x0000FF, 0x9DF9FF, 210},
    {OverlayKind::Track, OverlayData::FilteredTrack, false, 30, 0xFF0000, 0x000000},
    {OverlayKind::Route, OverlayData::GuidedRoute, true},
    {OverlayKind::Spot, OverlayData::SpotCollection, true},
    {OverlayKind::Spot, OverlayData::SpotCollection, true},
    {OverlayKind::Vehicle, OverlayData::VehiclePosition, true},
    {OverlayKind::Vehicle, OverlayData::PreviewPosition, true},
    {OverlayKind::Mark, OverlayData::None, false},
}};

// Limits, spacing, mode, colours, mark size and visibility of a track row; the log is the frame's.
void ConfigureTrackOverlay(CTrackOverlay& overlay, const OverlayConfig& config, const CTrackLog* log);

}  // namespace navpilot
