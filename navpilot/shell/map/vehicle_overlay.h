#pragma once
// CVehicleOverlay: the vehicle mark, an arrow at the current position turned to the heading. The
// frame moves it at every fix; the route preview page has a second one for its own mark. The 72
// turned arrows are made once (LoadMarkerImages), so a move costs one spot object and no image
// work: every SetPosition makes the next refresh delete the mark's spot and place a new one.
#include "navpilot/core/navi_point.h"
#include "navpilot/shell/map/map_overlay.h"

#include <QImage>

#include <vector>

namespace com {
class IconHandle;
}

namespace navpilot {

class CVehicleOverlay : public CMapOverlay {
public:
    static constexpr int kMarkerSteps = 72;  // 5 degrees apart

    // Nothing is placed before the first SetPosition.
    CVehicleOverlay() = default;

    // Keeps the whole record and rebuilds the mark at the next refresh.
    void SetPosition(CTrackPoint position);
    const CTrackPoint& GetPosition() const { return position; }

    // Without a fix the mark stays where the car was last seen, drawn faded and grey, so that the
    // driver sees the position is no longer measured. True when the look changed (the mark is
    // rebuilt at the next refresh).
    bool SetFixLost(bool lost);
    bool IsFixLost() const { return fixLost; }
    // The picture the mark shows now for its heading; null before the pictures are loaded.
    com::IDispatch* CurrentPicture() const;

    // Turns the colours of image through the mask of mask in kMarkerSteps steps and keeps a
    // picture object of each turned icon (entry k: the arrow turned by 5 × k degrees clockwise).
    // False when the turn cannot be made or a picture cannot be made; the pictures made before
    // the failure stay. Callers may ignore the answer: a heading without its picture shows no mark.
    bool LoadMarkerImages(const com::IconHandle& image, const com::IconHandle& mask);
    int GetMarkerCount() const { return static_cast<int>(markers.size()); }
    com::IDispatch* GetMarkerPicture(int index) const;

    // The arrow of a lost fix: grey at the brightness of each pixel, half transparent.
    static QImage FadedImage(const QImage& image);

    // The picture of a heading in whole degrees clockwise from north: (direction × 72 / 360) mod
    // 72 with C's truncating division and remainder, a negative result becoming 0.
    static int MarkerIndex(int16_t direction);

    void Update(com::IDispatch* map, COverlayPlacement* placement) override;
    void Remove(com::IDispatch* map, COverlayPlacement* placement) override;
    std::unique_ptr<COverlayPlacement> CreatePlacement() override { return std::make_unique<CSingleHandlePlacement>(); }

private:
    CTrackPoint position;
    std::vector<com::Ptr<com::IDispatch>> markers;
    std::vector<com::Ptr<com::IDispatch>> lostMarkers;  // the same arrows, faded grey
    bool fixLost = false;
};

}  // namespace navpilot
