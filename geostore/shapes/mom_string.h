#pragma once
// A callout: text written into a box, joined by a leader line to a spot on the map. The line's
// first point is the spot and the anchor of the reference rectangle (which relative points of the
// line follow); its last point anchors the text box. Handles are numbered over the line's points
// first (1 to n) and then over the box's own handles (n + k).
//
// Text is UTF-8 in memory and Shift-JIS in the archive and the exchange record.
//
// Archive record (little-endian 32-bit words; the loader has read the first tag):
//   "OBSZ", 0x00010000, the text (framework string), colour, format, arrowed (BOOL), the reference
//   rectangle's record ("RECT" ...) or 0, the text box's record ("OBRT" ...) or 0, then the polyline
//   record (beginning with "OBSZ" again). Another version reads the polyline part directly.
//
// Exchange record: u8 7, u8 0, i16 x, i16 y (device position of the first point), u8 5 (16-point
// text), u8 L = (len + 2) / 2 * 2, then L bytes: the text, zero-terminated and zero-padded. Texts are
// cut to 253 bytes of Shift-JIS at a character boundary, so L never exceeds 254.
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "geostore_export.h"

#include <cstdint>
#include <string>

class GEOSTORE_EXPORT CMomString : public com::Derive<CMomString, CMomPolyline> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomString() = default;
    // The line is adopted; the two rectangles are shared (counted references). Anchors are taken as
    // the caller set them.
    CMomString(CMomRectangle* reference, CMomPointArray* line, CMomRectangle* box, const char* text, uint32_t colour,
               uint32_t format);
    CMomString(const CMomString& o);
    CMomString& operator=(const CMomString& o);
    ~CMomString() override;

    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    // A callout has no whole rectangle: the framework's not-supported exception.
    void GetWholeRect(int32_t realScale, int32_t* west, int32_t* north, int32_t* east, int32_t* south) override;
    com::Variant GetObject() override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int HitTestInside(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int32_t HitTestNode(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int SetCursor(int32_t hit) override;
    int Track(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t hit) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // +1 or -1 each: on which side of its anchor the box (and the reference rectangle) extends.
    virtual void FlipRect(int sx, int sy);
    virtual bool IsArrowed() const { return arrowed_; }
    // Switching the leader on again gives the reference rectangle a 20 x 20 size.
    virtual void SetArrowed(bool on);

    CMomRectangle* GetReferenceRectangle() const { return reference_.get(); }
    CMomRectangleObject* GetTextBox() const { return box_.get(); }
    const std::string& GetText() const { return text_; }
    void SetText(const std::string& text) { text_ = text; }
    uint32_t GetColour() const { return colour_; }
    void SetColour(uint32_t colour) { colour_ = colour; }
    uint32_t GetFormat() const { return format_; }

    // Points the relative points at the reference rectangle and the two anchors at the line's ends.
    void Relink();

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;

private:
    com::Ptr<CMomRectangle> reference_;
    com::Ptr<CMomRectangleObject> box_;
    std::string text_;
    uint32_t colour_ = 0;
    uint32_t format_ = 0;
    bool arrowed_ = true;
};

namespace geostore::shapes {
// The Shift-JIS form of the text, cut to at most `limit` bytes at a character boundary.
GEOSTORE_EXPORT std::string cp932Cut(std::string_view utf8, std::size_t limit);
}  // namespace geostore::shapes
