#pragma once
// Map notes: the text of the map (place, facility and exit names, road numbers), held as labels
// whose characters carry their own positions.
//   CMomCharSet            the plain label ("OCSB")
//   CMomCharSetArrowed     + an edge position, the end of a leader drawn from the text ("OCSA")
//   CMomCharSetRoadNumber  a road-number note, drawn as a road plate at its edge position ("OCSR")
//
// Archive levels (framework archive, little-endian 32-bit words; the loader has read the first tag):
//   OCSR  tag, 0x00010000, road type, road number, then the OCSA level (its tag again)
//   OCSA  tag, 0x00010000, arrowed flag, reserved word, the edge position's record or 0, then the
//         OCSB level (its tag again)
//   OCSB  tag, 0x00010000, font size, character count, each character's record ("OCHA" ...), then
//         the map object part
// A level of another version reads nothing of its own and goes on with its base part. Characters
// loaded from an archive belong to the note.
//
// External-map exchange record of a note (little-endian):
//   u8 7, u8 0, i16 x, i16 y (device pixels), u8 text size class, u8 L, then L bytes of Shift-JIS
//   text padded with NULs, L = (text bytes + 2) / 2 * 2. L must fit its byte: a text longer than
//   253 bytes is cut at a character boundary.
#include "geostore/notes/mom_char.h"
#include "geostore_export.h"

#include <cstdint>
#include <string>

class GEOSTORE_EXPORT CMomCharSet : public com::Derive<CMomCharSet, CMomObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomCharSet() = default;
    CMomCharSet(const CMomCharSet& o) : Derive(o) { *this = o; }
    CMomCharSet& operator=(const CMomCharSet& o);
    ~CMomCharSet() override = default;

    static CMomObject* CreateObject() { return new CMomCharSet(); }
    // Reads a tag and, for the three note classes, the record after it (one reference for the
    // caller). Null for any other tag, with nothing further read.
    static CMomCharSet* LoadObject(framework::Archive& ar);

    int32_t GetBytes() const override;
    CMomObject* Clone() const override { return new CMomCharSet(*this); }
    int32_t GetPointCount() const override { return chars_.GetPointCount(); }
    CMomPointArray* GetPoints(int32_t realScale) override { return chars_.GetPoints(realScale); }
    void Offset(int32_t realScale, const CMomSize* delta) override { chars_.Offset(realScale, delta); }
    void GetWholeRect(int32_t realScale, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    com::Variant GetObject() override { return chars_.GetObject(); }
    int DrawMask(int32_t, CMomGraphic*) override { return 1; }
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int Animate(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                intptr_t user) override;
    int DrawTracker(int32_t realScale, CMomGraphic* graphic) override;
    int HitTestInside(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) override;
    // 1-based number of the first character hit, 0 for none.
    int32_t HitTestNode(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) override;
    // Minus the number of the first character hit, 0 for none.
    int32_t HitTestSide(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) override;
    int SetCursor(int32_t) override { return 0; }
    CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) override {
        return chars_.GetNearestPoint(realScale, to);
    }
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // Character i, without a reference and without a range check.
    virtual CMomChar* operator[](int32_t i) { return chars_[i]; }
    virtual void AutoDelete(bool on) { chars_.AutoDelete(on); }
    // The characters' Shift-JIS bytes in order.
    virtual std::string GetString() const;
    virtual int GetFontSize() const { return fontSize_; }
    virtual int SetFontSize(int size) { return fontSize_ = size; }
    // Appends, taking over the caller's reference; gives the index.
    virtual int Add(CMomChar* c) { return chars_.Add(c); }

    const CMomCharArray& GetChars() const { return chars_; }
    CMomCharArray& GetChars() { return chars_; }

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    // Index of the first character hit, -1 for none (the note's font selected).
    int32_t firstHit(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic);
    void serializeCharSetLevel(framework::Archive& ar);

    CMomCharArray chars_;
    int32_t fontSize_ = 0;
};

class GEOSTORE_EXPORT CMomCharSetArrowed : public com::Derive<CMomCharSetArrowed, CMomCharSet> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomCharSetArrowed() = default;
    CMomCharSetArrowed(const CMomCharSetArrowed& o) : Derive(o) { *this = o; }
    CMomCharSetArrowed& operator=(const CMomCharSetArrowed& o);
    ~CMomCharSetArrowed() override;

    static CMomObject* CreateObject() { return new CMomCharSetArrowed(); }

    int32_t GetBytes() const override;
    CMomObject* Clone() const override { return new CMomCharSetArrowed(*this); }
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // No reference added.
    CMomPoint* GetEdgePosition() const { return edge_.get(); }
    // Adopts the caller's reference, releasing the point held before.
    void SetEdgePosition(CMomPoint* point, bool arrowed);
    bool IsArrowed() const { return arrowed_; }
    void SetArrowed(bool on) { arrowed_ = on; }
    int32_t GetReserved() const { return reserved_; }

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    void serializeArrowedLevel(framework::Archive& ar);

private:
    com::Ptr<CMomPoint> edge_;
    bool arrowed_ = false;
    int32_t reserved_ = 0;
};

class GEOSTORE_EXPORT CMomCharSetRoadNumber : public com::Derive<CMomCharSetRoadNumber, CMomCharSetArrowed> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomCharSetRoadNumber() = default;
    CMomCharSetRoadNumber(const CMomCharSetRoadNumber& o) : Derive(o) { *this = o; }
    CMomCharSetRoadNumber& operator=(const CMomCharSetRoadNumber& o);

    static CMomObject* CreateObject() { return new CMomCharSetRoadNumber(); }

    int32_t GetBytes() const override;
    CMomObject* Clone() const override { return new CMomCharSetRoadNumber(*this); }
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    // The road number as text at the edge position; the callback is not asked.
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;
    // The plate text in Shift-JIS: national roads (types 2, 3) and prefectural roads (4, 5) with
    // the number, empty for other types.
    std::string GetString() const override;

    int GetNumber() const { return number_; }
    int SetNumber(int n) { return std::exchange(number_, n); }
    int GetRoadType() const { return roadType_; }
    int SetRoadType(int t) { return std::exchange(roadType_, t); }

private:
    int32_t number_ = 0;
    int32_t roadType_ = 2;
};
