/*
 * Shows the last track point as one map spot whose picture is the arrow turned to its heading.
 * LoadMarkerImages fills two parallel lists, normal and faded, with one picture for each step.
 * SetPosition and SetFixLost only change state and ask for a redraw through redrawMode; Update
 * then picks the picture and places a new spot. Update does not call Remove itself, so a rebuild
 * runs Remove first.
 */
#include "navpilot/shell/map/vehicle_overlay.h"

#include "chartview/chartview_ids.h"
#include "navpilot/shell/map/rotated_image_list.h"
#include "platform/com/gui/ole_picture.h"

namespace navpilot {

namespace {
namespace S = chartview::spot;
}  // namespace

void CVehicleOverlay::SetPosition(CTrackPoint point) {
    position = point;
    redrawMode = kRedrawOnce;
}

bool CVehicleOverlay::SetFixLost(bool lost) {
    // An unchanged state asks for no redraw, and the result tells the caller so.
    if (lost == fixLost) return false;
    fixLost = lost;
    redrawMode = kRedrawOnce;
    return true;
}

QImage CVehicleOverlay::FadedImage(const QImage& image) {
    QImage faded = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < faded.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(faded.scanLine(y));
        for (int x = 0; x < faded.width(); ++x) {
            // Lifts and flattens the brightness: black becomes 96 and white 96 + 127 = 223.
            // Halving the alpha keeps clear pixels clear.
            const int grey = 96 + qGray(row[x]) / 2;
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) / 2);
        }
    }
    return faded;
}

bool CVehicleOverlay::LoadMarkerImages(const com::IconHandle& image, const com::IconHandle& mask) {
    CRotatedImageList list;
    if (!list.Build(image, mask, kMarkerSteps)) return false;
    for (int i = 0; i < kMarkerSteps; ++i) {
        // The picture shares the icon's image; the list's handle goes with the list.
        const com::IconHandle icon = list.GetIcon(i);
        if (icon.isNull()) return false;
        com::Ptr<com::IPictureDisp> picture = com::createIconPicture(icon);
        com::Ptr<com::IPictureDisp> lost = com::createIconPicture(com::IconHandle(FadedImage(icon.image())));
        if (!picture || !lost) return false;
        markers.push_back(com::Ptr<com::IDispatch>(picture.get()));
        lostMarkers.push_back(com::Ptr<com::IDispatch>(lost.get()));
    }
    return true;
}

com::IDispatch* CVehicleOverlay::CurrentPicture() const {
    const int index = MarkerIndex(position.direction);
    if (!fixLost) return GetMarkerPicture(index);
    return index >= 0 && index < static_cast<int>(lostMarkers.size()) ? lostMarkers[static_cast<size_t>(index)].get()
                                                                        : nullptr;
}

com::IDispatch* CVehicleOverlay::GetMarkerPicture(int index) const {
    return index >= 0 && index < GetMarkerCount() ? markers[static_cast<size_t>(index)].get() : nullptr;
}

int CVehicleOverlay::MarkerIndex(int16_t direction) {
    // Multiplying first keeps the precision: 95 * 72 / 360 is 19, while 95 / 360 would be 0. The
    // product is an int, so no int16_t heading overflows it. A negative remainder becomes 0.
    const int index = direction * kMarkerSteps / 360 % kMarkerSteps;
    return index < 0 ? 0 : index;
}

void CVehicleOverlay::Update(com::IDispatch* map, COverlayPlacement* placement) {
    // Fewer pictures than steps (a failed load): a heading without its picture shows no mark
    // rather than another heading's.
    com::IDispatch* picture = CurrentPicture();
    if (!picture) return;
    com::Ptr<com::IDispatch> spot = NewSpotObject();
    if (!spot) return;
    // CurrentPicture() lends this pointer without a reference; the marker lists own the picture.
    com::putProperty(spot.get(), S::Picture, picture);
    com::putProperty(spot.get(), S::Longitude, position.x);
    com::putProperty(spot.get(), S::Latitude, position.y);
    PlaceSingleSpot(map, placement, spot.get());
}

void CVehicleOverlay::Remove(com::IDispatch* map, COverlayPlacement* placement) { RemoveSingleSpot(map, placement); }

}  // namespace navpilot
