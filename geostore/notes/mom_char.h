#pragma once
// Map text is placed character by character: each character of a label has its own position, so
// a name can follow a road or spread over an area. CMomChar is one Shift-JIS character with a text
// alignment (also the placement word of its box) and a position; CMomCharArray is the ordered list
// of a label's characters.
//
// The character value holds the Shift-JIS bytes in memory order: the first byte in the low 8 bits,
// the second in the high 8 bits. Below 256 it is one byte long, otherwise two.
//
// Archive record (framework archive, little-endian; Serialize writes the tag, loading starts after it):
//   4 bytes  tag "OCHA"
//   4 bytes  version 0x00010000
//   2 bytes  character
//   4 bytes  alignment
//   ...      the position's own record (beginning with its tag), or one 32-bit 0 without a position
//   ...      the map object part
// Another version reads none of the character's fields and goes on with the map object part.
#include "geostore/model/mom_object.h"
#include "geostore_export.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class GEOSTORE_EXPORT CMomChar : public com::Derive<CMomChar, CMomObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomChar() = default;
    // Adopts the caller's reference on the position.
    CMomChar(CMomPoint* position, uint16_t character, int32_t alignment, uint32_t code);
    CMomChar(const CMomChar& o);
    CMomChar& operator=(const CMomChar& o);
    ~CMomChar() override;

    static uint32_t GetStaticName();
    static CMomObject* CreateObject() { return new CMomChar(); }

    uint16_t GetCharacter() const { return character_; }
    int32_t GetAlignment() const { return alignment_; }
    CMomPoint* GetPosition() const { return position_.get(); }

    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    int32_t GetPointCount() const override { return 1; }
    CMomPointArray* GetPoints(int32_t realScale) override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    // Not supported: throws the framework's not-supported exception.
    void GetWholeRect(int32_t realScale, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    // VT_I2 with the character value when there is a position, else empty.
    com::Variant GetObject() override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override { return 1; }
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int DrawTracker(int32_t realScale, CMomGraphic* graphic) override;
    int HitTestInside(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) override;
    int32_t HitTestNode(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int32_t HitTestSide(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int SetCursor(int32_t) override { return 0; }
    CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // The character's box at the scale, measured in the context's font: one reference for the caller.
    virtual CMomRectangle* GetRect(int32_t realScale, CMomGraphic* graphic);
    // The character's one or two Shift-JIS bytes.
    virtual std::string GetString() const;
    // The character as UTF-8 (U+FFFD when the bytes name no character).
    std::string GetText() const;

private:
    MomExtent measure(CMomGraphic* graphic) const;
    // The halo's moves (see DrawImage) as last worked out: a map's note is drawn by every tile
    // that shows it and again at every pass, each time at the same scale and pixel size, and
    // moving a copy of its position about is most of what a halo costs. Kept for the scale, the
    // pixel's logical size and the position they were worked out at; tiles drawing at once share
    // them under a lock of their own.
    struct HaloMoves {
        int32_t realScale = 0, pixelX = 0, pixelY = 0, x = 0, y = 0;
        int16_t moves[18] = {};
        bool kept = false;
    };
    bool keptHaloMoves(int32_t realScale, MomExtent pixel, int32_t x, int32_t y, MomPt (&moved)[9]) const;
    void keepHaloMoves(int32_t realScale, MomExtent pixel, int32_t x, int32_t y, const MomPt (&moved)[9]) const;

    uint16_t character_ = 0;
    int32_t alignment_ = 0;
    com::Ptr<CMomPoint> position_;
    mutable std::atomic_flag haloBusy_;
    mutable HaloMoves halo_;
};

// The characters of one label. The array holds one counted reference on every character and gives
// it back when the character leaves or the array goes; a copy holds clones.
class GEOSTORE_EXPORT CMomCharArray {
public:
    CMomCharArray() = default;
    CMomCharArray(const CMomCharArray& o) { *this = o; }
    CMomCharArray& operator=(const CMomCharArray& o);
    virtual ~CMomCharArray();

    int32_t GetSize() const { return static_cast<int32_t>(chars_.size()); }
    CMomChar* GetAt(int32_t i) const { return chars_[static_cast<std::size_t>(i)].get(); }
    CMomChar* operator[](int32_t i) const { return GetAt(i); }
    // Appends; gives the index.
    int32_t Add(com::Ptr<CMomChar> c);
    // Appends, taking over the caller's reference.
    int32_t Add(CMomChar* c) { return Add(com::Ptr<CMomChar>::adopt(c)); }
    // Gives the characters back; the owning flag ends off.
    void RemoveAll();
    // Whether the array was told to own its characters, or was assigned some. Every character is a
    // counted reference either way: the answer decides nothing and is kept for the callers that
    // still set or ask it.
    bool IsAutoDelete() const { return autoDelete_; }

    virtual int32_t GetBytes() const;
    virtual int32_t GetPointCount() const { return GetSize(); }
    virtual CMomPointArray* GetPoints(int32_t realScale);
    virtual void Offset(int32_t realScale, const CMomSize* delta);
    // The union of the characters' boxes grown by 1, as (left, larger y, right, smaller y);
    // all zero for an empty array.
    virtual MomRect opGetUnionRect(int32_t realScale, CMomGraphic* graphic);
    // The text of the characters that have a position (UTF-8 BSTR), empty without characters.
    virtual com::Variant GetObject();
    virtual int DrawImage(int32_t realScale, CMomGraphic* graphic);
    virtual int DrawMask(int32_t realScale, CMomGraphic* graphic) { return 1; }
    virtual int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                             intptr_t user);
    virtual int Animate(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                        intptr_t user);
    virtual int DrawTracker(int32_t realScale, CMomGraphic* graphic);
    virtual void AutoDelete(bool on) { autoDelete_ = on; }
    virtual CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to);

private:
    std::vector<com::Ptr<CMomChar>> chars_;
    bool autoDelete_ = false;
};
