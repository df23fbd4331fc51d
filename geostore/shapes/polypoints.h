#pragma once
// Map objects shaped by a list of points: marked points (polypoints), open lines with decorated
// ends (polylines) and filled areas (polygons). Node handles are 1-based point numbers; a side hit
// is minus the 1-based side number (side i joins point i - 1 and point i; a polygon's last side
// closes the ring).
//
// Archive levels (little-endian 32-bit words; the loader has read the first tag). Every level
// writes the most derived class's tag:
//   polygon     tag, 0x00010000, then the polyline level
//   polyline    tag, 0x00010000, then the polypoints level
//   polypoints  tag, 0x00010000, edge begin width, edge begin height, edge end width, edge end
//               height, point count n (0 without points), the point array's record ("PTAR" ...)
//               when n > 0, then the map object part
// A level of another version reads none of its own fields (and skips no tag) and hands on to the
// next level.
//
// Exchange records (little-endian): u8 kind, u8 0, u16 identifier, u16 n, n x (i16 x, i16 y) device
// points. Polypoints write one point record per point inside the clip (kind 6, identifier 111);
// polylines of railway codes (0, 50-57, 66-73) their clipped runs (kind 2 and the railway class, or
// kind 4 and 2 for code 0); polygons of area codes their clipped ring (kind 5 and the area class).
#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_object.h"
#include "geostore_export.h"

#include <cstdint>

constexpr com::CLSID CLSID_MomPolypoints = com::guid("{D1D1F8A4-8EA2-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomPolypointsObject = com::guid("{D1D1F8A2-8EA2-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomPolylineObject = com::guid("{75A84668-8EA7-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomPolylineObject = com::guid("{75A84666-8EA7-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomPolygonObject = com::guid("{75A84664-8EA7-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomPolygonObject = com::guid("{75A84662-8EA7-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomPolypoints : public com::Derive<CMomPolypoints, CMomObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomPolypoints,
                                              .name = "MomPolypointsObject",
                                              .interfaceName = "IMomPolypointsObject",
                                              .progId = "lumvix.Mom.Polypoints",
                                              .versionIndependentProgId = "lumvix.Mom.Polypoints",
                                              .description = "MomPolypointsObject"};

    CMomPolypoints() = default;
    // Takes over the caller's reference to the array.
    CMomPolypoints(CMomPointArray* points, int32_t edgeBeginWidth, int32_t edgeBeginHeight, uint32_t code);
    // Code, name, edge sizes and a clone of the points.
    CMomPolypoints(const CMomPolypoints& o);
    CMomPolypoints& operator=(const CMomPolypoints& o);
    ~CMomPolypoints() override;

    const com::IID& GetDispatchIID() const override { return DIID_IMomPolypointsObject; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    // Map object operations.
    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    int32_t GetPointCount() const override;
    CMomPointArray* GetPoints(int32_t realScale) override;
    void SetPoints(CMomPointArray* points) override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    void GetWholeRect(int32_t realScale, int32_t* west, int32_t* north, int32_t* east, int32_t* south) override;
    // Inserts the middle of side index -> index + 1 (the closing side for the last index).
    void AddPoint(int32_t realScale, int32_t index) override;
    void RemovePoint(int32_t index, int32_t count) override;
    // VT_ARRAY | VT_I4 of x0, y0, x1, y1, ... in 1/256 arc-second at 1:12,500; empty without points.
    com::Variant GetObject() override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override { return 1; }
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int DrawTracker(int32_t realScale, CMomGraphic* graphic) override;
    int HitTestInside(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int32_t HitTestNode(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int32_t HitTestSide(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int SetCursor(int32_t hit) override;
    CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) override;
    double GetDistance(int32_t realScale) const override;
    int Track(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t node) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // Operations of the point shapes.
    virtual CMomPoint* operator[](int32_t index) const;
    // Appends, taking over the caller's reference; nothing without an array.
    virtual void AddPoint(CMomPoint* point);
    // Inserts the point count times before the index, taking over the caller's one reference.
    virtual void InsertPointBefore(int32_t index, CMomPoint* point, int32_t count);
    virtual CMomPointArray::EdgeStyle GetBeginEdge() const;
    virtual void SetBeginEdge(CMomPointArray::EdgeStyle style);
    virtual CMomPointArray::EdgeStyle GetEndEdge() const;
    virtual void SetEndEdge(CMomPointArray::EdgeStyle style);
    // Points that are route nodes.
    virtual int32_t GetNodeCount() const;
    virtual int32_t GetEdgeBeginWidth() const { return edgeBeginWidth_; }
    virtual int32_t GetEdgeBeginHeight() const { return edgeBeginHeight_; }
    virtual void SetEdgeBeginWidth(int32_t v) { edgeBeginWidth_ = v; }
    virtual void SetEdgeBeginHeight(int32_t v) { edgeBeginHeight_ = v; }
    virtual int32_t GetEdgeEndWidth() const { return edgeEndWidth_; }
    virtual int32_t GetEdgeEndHeight() const { return edgeEndHeight_; }
    virtual void SetEdgeEndWidth(int32_t v) { edgeEndWidth_ = v; }
    virtual void SetEdgeEndHeight(int32_t v) { edgeEndHeight_ = v; }

    // The drag of a callout's line: the first point moves its neighbour the other way; the others
    // are dragged as a text arrow from their predecessor.
    int Track2(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t node);

    CMomPointArray* GetPointArrayObject() const { return points_.get(); }

    // The points at 1:12,500 as an automation object; a put takes null or a point array of this
    // library, anything else is a type mismatch.
    com::Ptr<com::IDispatch> pointArrayProperty();
    void setPointArrayProperty(com::Ptr<com::IDispatch> points);
    static constexpr auto members = com::members(com::property(
        1, "PointArray", &CMomPolypoints::pointArrayProperty, &CMomPolypoints::setPointArrayProperty));

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    // The polypoints level alone.
    void serializePolypointsLevel(framework::Archive& ar);
    // Device position of point i.
    MomPt devicePoint(int32_t realScale, CMomGraphic* graphic, int32_t index) const;
    int32_t count() const { return points_ ? points_->GetSize() : 0; }
    // Drags node n between the given neighbours; true with the new device position.
    bool dragNode(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t node,
                  bool ring, MomPt* dropped);

    com::Ptr<CMomPointArray> points_;
    int32_t edgeBeginWidth_ = 0;
    int32_t edgeBeginHeight_ = 0;
    int32_t edgeEndWidth_ = 0;
    int32_t edgeEndHeight_ = 0;
};

class GEOSTORE_EXPORT CMomPolyline : public com::Derive<CMomPolyline, CMomPolypoints> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomPolylineObject,
                                              .name = "MomPolylineObject",
                                              .interfaceName = "IMomPolylineObject",
                                              .progId = "lumvix.Mom.PolylineObject",
                                              .versionIndependentProgId = "lumvix.Mom.PolylineObject",
                                              .description = "MomPolylineObject"};

    CMomPolyline() = default;
    CMomPolyline(CMomPointArray* points, uint32_t code) : Derive(points, 0, 0, code) {}
    CMomPolyline(const CMomPolyline& o) : Derive(o) {}
    CMomPolyline& operator=(const CMomPolyline& o) {
        CMomPolypoints::operator=(o);
        return *this;
    }

    const com::IID& GetDispatchIID() const override { return DIID_IMomPolylineObject; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    CMomObject* Clone() const override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int32_t HitTestSide(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int SetCursor(int32_t hit) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    void WriteVexilRailway(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                           const CMomRectangle* clip);
    // The line itself (the code pen when the code is nonzero) and its two decorated ends.
    void drawLineAndEnds(int32_t realScale, CMomGraphic* graphic);
    void serializePolylineLevel(framework::Archive& ar);
    // Sides tested: count - 1 for a line, count for a ring; the band at least minBand pixels.
    int32_t hitSide(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic, bool ring, int32_t minBand);
};

class GEOSTORE_EXPORT CMomPolygon : public com::Derive<CMomPolygon, CMomPolyline> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomPolygonObject,
                                              .name = "MomPolygonObject",
                                              .interfaceName = "IMomPolygonObject",
                                              .progId = "lumvix.Mom.PolygonObject",
                                              .versionIndependentProgId = "lumvix.Mom.PolygonObject",
                                              .description = "MomPolygonObject"};

    CMomPolygon() = default;
    CMomPolygon(CMomPointArray* points, uint32_t code) : Derive(points, code) {}
    CMomPolygon(const CMomPolygon& o) : Derive(o) {}
    CMomPolygon& operator=(const CMomPolygon& o) {
        CMomPolypoints::operator=(o);
        return *this;
    }

    const com::IID& GetDispatchIID() const override { return DIID_IMomPolygonObject; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    CMomObject* Clone() const override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int HitTestInside(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int32_t HitTestSide(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    double GetDistance(int32_t realScale) const override;
    double GetSurface(int32_t realScale) const override;
    int Track(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t node) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // The area in the shadow brush, moved by the offset.
    virtual int DrawShadow(int32_t realScale, CMomGraphic* graphic, const CMomSize* offset);

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    void WriteVexilPolygon(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                           const CMomRectangle* clip);
};
