#pragma once
// An anchored box: an anchor point, a size and a placement word saying where on the box the
// anchor lies. Bits 0-3: 0 left edge, 1 horizontal centre, 2 right edge; bits 4-7: 0 bottom edge,
// 0x10 vertical middle, 0x20 top edge. Any other nibble collapses the box onto the anchor on that
// axis. Edges come in lometric units or in 1/256 arc-second at a real scale; "half" is halved with
// truncation toward zero:
//
//   edge     nibble 0      1 / 0x10       2 / 0x20       other
//   Left     A.x           A.x - half w   A.x - w        A.x
//   Center   A.x + half w  A.x            A.x - half w   A.x
//   Right    A.x + w       A.x + half w   A.x            A.x
//   Bottom   A.y           A.y - half h   A.y - h        A.y
//   Middle   A.y + half h  A.y            A.y - half h   A.y
//   Top      A.y + h       A.y + half h   A.y            A.y
//
// Archive record (little-endian 32-bit words): "RECT", version 0x10000, placement, then the
// anchor's own record (beginning with its tag) or one word 0, then the size's record or 0.
// Serialize writes the tag; on loading it starts after the tag.
//
// The rectangle owns its anchor and size (one counted reference each). Edge, corner, extent and
// hit-test functions expect both to be there; Equal and IsRectEmpty check.
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"

#include <cstdint>

class GEOSTORE_EXPORT CMomRectangle : public com::Derive<CMomRectangle, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    struct Rect {
        int32_t left, top, right, bottom;
    };

    CMomRectangle() = default;
    // Adopts the caller's references on both objects.
    CMomRectangle(CMomPoint* anchor, CMomSize* size, uint32_t placement);
    // A lometric box: anchor (left, top), size (right - left, bottom - top), placement 0x20.
    explicit CMomRectangle(const Rect& r);
    CMomRectangle(const CMomRectangle& o);
    CMomRectangle& operator=(const CMomRectangle& o);
    ~CMomRectangle() override;

    virtual int32_t GetBytes() const;
    virtual CMomRectangle* Clone() const;
    virtual bool Equal(int32_t realScale, const CMomRectangle& other) const;
    virtual bool IsRectEmpty() const;
    virtual void OffsetRect(int32_t realScale, const CMomSize* delta);
    virtual void ChangeSize(int32_t divisor, int32_t multiplier);
    // The perimeter in metres.
    virtual double GetDistance(int32_t realScale) const;
    // The surface in square metres.
    virtual double GetSurface(int32_t realScale) const;
    virtual uint32_t GetMomName() const;
    void Serialize(framework::Archive& ar) override;

    CMomPoint* GetAnchor() const { return anchor_.get(); }
    CMomSize* GetSize() const { return size_.get(); }
    uint32_t GetPlacement() const { return placement_; }
    void SetPlacement(uint32_t placement) { placement_ = placement; }
    // Adopt the caller's reference, releasing the one held before.
    void SetAnchor(CMomPoint* anchor);
    void SetSize(CMomSize* size);

    int32_t GetLometricLeft(int32_t realScale) const;
    int32_t GetLometricRight(int32_t realScale) const;
    int32_t GetLometricCenter(int32_t realScale) const;
    int32_t GetLometricTop(int32_t realScale) const;
    int32_t GetLometricBottom(int32_t realScale) const;
    int32_t GetLometricMiddle(int32_t realScale) const;
    int32_t Get256Left(int32_t realScale) const;
    int32_t Get256Right(int32_t realScale) const;
    int32_t Get256Center(int32_t realScale) const;
    int32_t Get256Top(int32_t realScale) const;
    int32_t Get256Bottom(int32_t realScale) const;
    int32_t Get256Middle(int32_t realScale) const;

    CMomLometricPoint GetLometricTopLeft(int32_t realScale) const;
    CMomLometricPoint GetLometricTopRight(int32_t realScale) const;
    CMomLometricPoint GetLometricBottomLeft(int32_t realScale) const;
    CMomLometricPoint GetLometricBottomRight(int32_t realScale) const;
    CMomLometricPoint GetLometricMiddleCenter(int32_t realScale) const;
    CMomPoint256 GetTopLeft256(int32_t realScale) const;
    CMomPoint256 GetTopRight256(int32_t realScale) const;
    CMomPoint256 GetBottomLeft256(int32_t realScale) const;
    CMomPoint256 GetBottomRight256(int32_t realScale) const;
    CMomPoint256 GetMiddleCenter256(int32_t realScale) const;

    CMomLometricSize GetLometricSize(int32_t realScale) const;
    int32_t GetLometricWidth(int32_t realScale) const;
    int32_t GetLometricHeight(int32_t realScale) const;
    CMomSize256 GetSize256(int32_t realScale) const;
    int32_t Get256Width(int32_t realScale) const;
    int32_t Get256Height(int32_t realScale) const;

    // Left <= x < Right and Bottom < y <= Top, in lometric units.
    bool PtInRect(int32_t realScale, const CMomPoint* point) const;
    // Whether the two boxes meet (see the rules for empty boxes in the source).
    bool RectAndRect(int32_t realScale, const CMomRectangle* other) const;

    // The lometric box as (Left, Top, Right, Bottom).
    Rect GetLometricRect(int32_t realScale) const;

protected:
    void SerializeForStream(framework::Archive& ar) override;

private:
    com::Ptr<CMomPoint> anchor_;
    com::Ptr<CMomSize> size_;
    uint32_t placement_ = 0;
};
