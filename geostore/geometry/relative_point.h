#pragma once
// A point given as a fraction of a reference rectangle, the anchor of a note's leader and of text
// laid out in a box: x runs from the rectangle's left edge (0) to its right edge (cx), y from its
// bottom (0) to its top (cy); without a rectangle the point stands at its own numbers.
//
// Archive record "PTRE" (little-endian 32-bit words): tag, version 0x10001, x, y, cx, cy (version
// 0x10000: x, y, a skipped word, cx, cy). The reference rectangle is not stored: its owner sets it.
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore_export.h"

#include <cstdint>

// A point given as a fraction of a reference rectangle: x of cx across, y of cy up.
class GEOSTORE_EXPORT CMomRelativePoint : public com::Derive<CMomRelativePoint, CMomLongPoint> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomRelativePoint() = default;
    // A non-null rectangle is held with a counted reference; a null extent gives cx = cy = 0.
    CMomRelativePoint(int32_t x, int32_t y, int32_t realScale, const CMomSize::DeviceSize* extent,
                      CMomRectangle* rectangle);
    CMomRelativePoint(const CMomRelativePoint& o);
    CMomRelativePoint& operator=(const CMomRelativePoint& o);
    ~CMomRelativePoint() override;

    int32_t GetBytes() const override;
    CMomPoint* Clone() const override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    int32_t GetLometricX(int32_t realScale) const override;
    int32_t GetLometricY(int32_t realScale) const override;
    int32_t Get256X(int32_t realScale) const override;
    int32_t Get256Y(int32_t realScale) const override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // Shares the rectangle (a counted reference), releasing the one held before.
    void SetRectangle(CMomRectangle* rectangle);
    CMomRectangle* GetRectangle() const { return rect_.get(); }

    int32_t cx = 0;
    int32_t cy = 0;

private:
    com::Ptr<CMomRectangle> rect_;
};
