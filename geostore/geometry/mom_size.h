#pragma once
// Extents and displacements of the map object model, in lometric units (0.1 mm on the model plane)
// or in 1/256 arc-second, convertible into each other at a real scale S (the map scale
// denominator) against the model frame's base unit W, H, K:
//   lometric size:  Get256Width(S) = mulDivOrMinusOne(width * 256, S, W * K)
//   1/256 size:     GetLometricWidth(S) = mulDivOrMinusOne(width, K * W, S * 256)
// (heights likewise with H). Products are formed in 64 bits, so the largest scales the suite
// accepts convert right; mulDivOrMinusOne rounds half away from zero and gives -1 for a zero divisor.
//
// Archive record (framework archive, little-endian 32-bit words):
//   tag ("SZLO" or "SZFF"), version 0x10000, width, height
// Serialize writes the tag; on loading it starts after the tag (LoadObject reads it). A record of
// another version leaves the values as they were.
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"

#include <cstdint>

class CMomLometricSize;
class CMomSize256;

class GEOSTORE_EXPORT CMomSize : public com::Derive<CMomSize, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomSize() = default;
    CMomSize(int32_t width, int32_t height) : width(width), height(height) {}
    CMomSize(const CMomSize& o) : width(o.width), height(o.height) {}
    CMomSize& operator=(const CMomSize& o) {
        width = o.width;
        height = o.height;
        return *this;
    }
    bool operator==(const CMomSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const CMomSize& o) const { return !(*this == o); }

    virtual int32_t GetBytes() const { return static_cast<int32_t>(sizeof(*this)); }
    // A new size of the same class; the caller owns its one reference.
    virtual CMomSize* Clone() const = 0;
    virtual int32_t GetLometricWidth(int32_t realScale) const = 0;
    virtual int32_t GetLometricHeight(int32_t realScale) const = 0;
    virtual int32_t Get256Width(int32_t realScale) const = 0;
    virtual int32_t Get256Height(int32_t realScale) const = 0;
    // width = mulDivOrMinusOne(width, multiplier, divisor), height likewise.
    virtual void ChangeSize(int32_t divisor, int32_t multiplier);
    virtual uint32_t GetMomName() const = 0;

    CMomLometricSize GetLometricSize(int32_t realScale) const;
    CMomSize256 GetSize256(int32_t realScale) const;
    struct DeviceSize {
        int32_t cx;
        int32_t cy;
    };
    DeviceSize GetDeviceSize(int32_t realScale) const;

    // Reads a tag and the size record after it; null (the tag consumed) for any other tag. The
    // caller owns the one reference of the result.
    static CMomSize* LoadObject(framework::Archive& ar);

    int32_t width = 0;
    int32_t height = 0;

protected:
    void SerializeForStream(framework::Archive& ar) override;
    // The record after the tag, shared by both sizes.
    void serializeBody(framework::Archive& ar);
};

class GEOSTORE_EXPORT CMomLometricSize : public com::Derive<CMomLometricSize, CMomSize> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomLometricSize() = default;
    CMomLometricSize(int32_t width, int32_t height) { this->width = width, this->height = height; }
    CMomLometricSize(const CMomLometricSize& o) : Derive(o) {}
    CMomLometricSize& operator=(const CMomLometricSize& o) {
        CMomSize::operator=(o);
        return *this;
    }

    CMomSize* Clone() const override;
    int32_t GetLometricWidth(int32_t) const override { return width; }
    int32_t GetLometricHeight(int32_t) const override { return height; }
    int32_t Get256Width(int32_t realScale) const override;
    int32_t Get256Height(int32_t realScale) const override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // Component-wise, 32-bit wrapping; division and remainder truncate toward zero (a zero
    // divisor is the caller's to avoid).
    CMomLometricSize operator+(const CMomSize& o) const;
    CMomLometricSize operator-(const CMomSize& o) const;
    CMomLometricSize operator+(int32_t v) const;
    CMomLometricSize operator-(int32_t v) const;
    CMomLometricSize operator-() const;
    CMomLometricSize operator*(const CMomSize& o) const;
    CMomLometricSize operator/(const CMomSize& o) const;
    CMomLometricSize operator%(const CMomSize& o) const;
    CMomLometricSize operator*(int32_t v) const;
    CMomLometricSize operator/(int32_t v) const;
    CMomLometricSize operator%(int32_t v) const;
    CMomLometricSize& operator+=(const CMomSize& o);
    CMomLometricSize& operator-=(const CMomSize& o);
    CMomLometricSize& operator*=(const CMomSize& o);
    CMomLometricSize& operator/=(const CMomSize& o);
    CMomLometricSize& operator%=(const CMomSize& o);
    CMomLometricSize& operator+=(int32_t v);
    CMomLometricSize& operator-=(int32_t v);
    CMomLometricSize& operator*=(int32_t v);
    CMomLometricSize& operator/=(int32_t v);
    CMomLometricSize& operator%=(int32_t v);
};

// A size in 1/GetUnit arc-second. Units other than 256 convert through 1/256 first
// (Get256Width = mulDivOrMinusOne(width, 256, unit)), so every unit agrees with itself both ways.
class GEOSTORE_EXPORT CMomAbsoluteSize : public com::Derive<CMomAbsoluteSize, CMomSize> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomAbsoluteSize() = default;
    CMomAbsoluteSize(const CMomAbsoluteSize& o) : Derive(o) {}

    virtual int32_t GetUnit() const = 0;
    int32_t GetLometricWidth(int32_t realScale) const override;
    int32_t GetLometricHeight(int32_t realScale) const override;
    int32_t Get256Width(int32_t realScale) const override;
    int32_t Get256Height(int32_t realScale) const override;
};

class GEOSTORE_EXPORT CMomSize256 : public com::Derive<CMomSize256, CMomAbsoluteSize> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomSize256() = default;
    CMomSize256(int32_t width, int32_t height) { this->width = width, this->height = height; }
    CMomSize256(const CMomSize256& o) : Derive(o) {}
    CMomSize256& operator=(const CMomSize256& o) {
        CMomSize::operator=(o);
        return *this;
    }

    int32_t GetUnit() const override { return 256; }
    CMomSize* Clone() const override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    CMomSize256 operator+(const CMomSize& o) const;
    CMomSize256 operator-(const CMomSize& o) const;
    CMomSize256 operator+(int32_t v) const;
    CMomSize256 operator-(int32_t v) const;
    CMomSize256 operator-() const;
    CMomSize256 operator*(const CMomSize& o) const;
    CMomSize256 operator/(const CMomSize& o) const;
    CMomSize256 operator%(const CMomSize& o) const;
    CMomSize256 operator*(int32_t v) const;
    CMomSize256 operator/(int32_t v) const;
    CMomSize256 operator%(int32_t v) const;
    CMomSize256& operator+=(const CMomSize& o);
    CMomSize256& operator-=(const CMomSize& o);
    CMomSize256& operator*=(const CMomSize& o);
    CMomSize256& operator/=(const CMomSize& o);
    CMomSize256& operator%=(const CMomSize& o);
    CMomSize256& operator*=(int32_t v);
    CMomSize256& operator/=(int32_t v);
    CMomSize256& operator%=(int32_t v);
};
