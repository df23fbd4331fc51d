#pragma once
// A route: a road polyline whose points are route nodes, with the conditions it was searched with
// and its total toll. Editing marks the nodes the route search must recompute: a moved node is fixed
// and modified; inserting or removing a node marks its neighbours modified and the one before it to
// be recalculated.
//
// Archive level: "OBRO", 0x00010000, the search conditions (their own 13-byte record), the total
// bill as 12 bytes (u32 status, 0 valid; then the 64-bit count of ten-thousandths as its high and its
// low 32-bit half), then the road polyline level. Another version reads neither conditions nor bill.
#include "geostore/path_cond.h"
#include "geostore/shapes/road_polyline.h"
#include "geostore_export.h"
#include "platform/com/variant_types.h"

#include <cstdint>

class CMomRouteNode;

class GEOSTORE_EXPORT CMomRoute : public com::Derive<CMomRoute, CMomRoadPolyline> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    // The conditions start with their first eight bytes cleared.
    CMomRoute();
    // Takes the array over as the route's points; the second argument is the route's code.
    CMomRoute(CMomPointArray* points, uint32_t code);
    CMomRoute(const CMomRoute& o);
    CMomRoute& operator=(const CMomRoute& o);

    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    // A route is not moved as a whole.
    void Offset(int32_t, const CMomSize*) override {}
    // Inserts a fixed, modified node in the middle of side index -> index + 1.
    void AddPoint(int32_t realScale, int32_t index) override;
    // Removing a node takes the intermediate points of both legs that meet at it.
    void RemovePoint(int32_t index, int32_t count) override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int32_t HitTestNode(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int Track(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t node) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    virtual int32_t PrevNodeIndex(int32_t index) const;
    virtual CMomRouteNode* PrevNode(int32_t index) const;
    virtual int32_t NextNodeIndex(int32_t index) const;
    virtual CMomRouteNode* NextNode(int32_t index) const;
    // Keeps the first, the last and the fixed points; gives the count left.
    virtual int32_t RemoveExceptFixed();
    // True when any node is modified; setting marks every fixed node. These stand in for the
    // persistence flag of the base chain.
    bool IsModified() const override;
    void SetModified(bool on = true) override;
    virtual com::CY GetTotalBill() const { return bill_; }
    virtual void SetTotalBill(com::CY bill) { bill_ = bill; }

    TKPathCond& GetPathCond() { return cond_; }
    const TKPathCond& GetPathCond() const { return cond_; }

private:
    CMomRouteNode* nodeAt(int32_t index) const;

    TKPathCond cond_;
    com::CY bill_{};
    uint32_t billStatus_ = 0;
};
