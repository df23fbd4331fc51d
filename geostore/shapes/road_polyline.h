#pragma once
// The polyline of a road from the map data: its look comes from its road points, not from its
// code. Each stretch of points with the same drawn width, dash flag and road colour is drawn as
// one line (the point where the look changes ends one stretch and begins the next); one-way
// traffic can be shown with chevrons. A road whose first point is a dummy link draws only its last
// stretch.
//
// Road colour codes by road type (toll roads of types 2-6 take 8 more): 2 national 18, 3 major
// local 19, 4 prefectural 20, 5 city 21, 6 general 22, 7 street 23, 8 expressway 24, 9 urban
// expressway 25, 15 ferry 31, every other 17.
//
// Archive level: "OBRP", 0x00010000, then the polyline level (which writes "OBRP" again).
// Exchange records: kind 1, the road identifier of the first point's type, one record per stretch
// cut to the clip.
#include "geostore/shapes/polypoints.h"
#include "geostore_export.h"

#include <cstdint>
#include <string_view>

class CMomRoadPoint256;

class GEOSTORE_EXPORT CMomRoadPolyline : public com::Derive<CMomRoadPolyline, CMomPolyline> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomRoadPolyline() = default;
    CMomRoadPolyline(CMomPointArray* points, uint32_t code) : Derive(points, code) {}
    CMomRoadPolyline(const CMomRoadPolyline& o) : Derive(o) {}
    CMomRoadPolyline& operator=(const CMomRoadPolyline& o) {
        CMomPolypoints::operator=(o);
        return *this;
    }

    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    CMomObject* Clone() const override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // Chevrons on the one-way segments (those whose first point has traffic link 0 or 1, or all of
    // them with the profile's "Pavo" "TrafficLinkAll" set). The last three arguments are not used.
    int DrawTrafficDirection(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed = nullptr,
                             intptr_t window = 0, intptr_t user = 0);

    static int32_t RoadColorCode(int32_t roadType, bool paid);

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    static int VexilRoadID(int32_t roadType, int unused);
    // The polyline part after the road level's tag and version.
    void serializeRoadPolylineLevel(framework::Archive& ar);
    const CMomRoadPoint256* roadPoint(int32_t index) const;
};

namespace geostore {
// The profile setting "TrafficLinkAll" (section "Pavo") is read once per process; tests forget it.
GEOSTORE_EXPORT void ResetTrafficLinkAllSetting();
}  // namespace geostore
