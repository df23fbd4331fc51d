#pragma once
// One map object record: a self-describing big-endian byte record holding one drawable map
// element with its bounding rectangle, scale mask and optional drawing attributes.
//
// Record layout (big-endian, offsets from the start of the record):
//
//   offset  width  field
//   0       u8     draw flag: bit 0 bounding box, bit 1 fill content, bit 2 outline
//   1       u8     class (table below)
//   2       u16    data code
//   4       u16    attribute (table below)
//   6       u16    header size: offset of the body
//   8       u32    record size: header and body
//   12      u32    scale mask: the levels at which the record is shown
//   16      0/8/12/16  rectangle, absent when attribute bit 13 is set:
//                  absolute             16: west i32, north i32, east i32, south i32
//                  absolute, fixed size 12: west i32, north i32, east i16, south i16
//                  relative              8: west i16, north i16, east i16, south i16
//                  (whether coordinates are absolute is a property of the holding block)
//   then           the optional fields whose bits are set, in this order: fore colour u32
//                  (bit 0), back colour u32 (1), sub fore colour u32 (2), sub back colour u32
//                  (3), pattern number u16 (8), sub pattern number u16 (9), line width u16
//                  (10), angle u16 (11), name (12): u16 length n, n bytes (Shift-JIS, no
//                  terminator), one zero byte when n is odd
//   header size    the body, by class
//
//   attribute bits: 0-3 colours, 8-11 pattern/sub pattern/line width/angle, 12 name,
//                   13 no rectangle, 14 fixed size (absolute: east and south are 16-bit)
//
//   class  element      body
//   4      point set    u16 count; u16 with the round value in bits 8-11; the points
//                       (absolute x i32, y i32; relative x i16, y i16)
//   32     rectangle    empty
//   33     ellipse      empty (the rectangle is the bounding box)
//   34     polyline     u16 count; u16 0; the points as for class 4
//   35     polygon      as class 34
//   64     text         u16 placement; u8 style; u8 point size; 32-byte face name, zero
//                       padded; u16 text length; the text bytes, no terminator
//   96     bitmap       u32 bitmap class; the image bytes
//   97     thumbnail    as class 96
//   129    route        u16 total entries; u16 node count; 16 bytes per entry (route_block.h)
//   224    information  opaque bytes
//
// A CTKObject either owns a growable memory block or borrows bytes of someone else (a map
// file buffer, an object block). Borrowed bytes always come with their length: every reader
// stays inside them and answers 0, an empty result or null for a field that does not fit, and
// IsValid tells whether the record as a whole fits. Only owned records change length.
// Names and texts are the record's own bytes (Shift-JIS); the *Utf8 forms convert.
#include "geostore/geometry/tk_point.h"
#include "geostore/geometry/tk_rectangle.h"
#include "geostore_export.h"
#include "platform/framework/memory_block.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CTKRouteBlock256;

class GEOSTORE_EXPORT CTKObject {
public:
    enum Class : uint8_t {
        kPointSet = 4,
        kRectangle = 32,
        kEllipse = 33,
        kPolyline = 34,
        kPolygon = 35,
        kText = 64,
        kBitmap = 96,
        kThumbnail = 97,
        kRoute = 129,
        kInformation = 224,
    };
    enum Attribute : uint16_t {
        kForeColor = 0x0001,
        kBackColor = 0x0002,
        kSubForeColor = 0x0004,
        kSubBackColor = 0x0008,
        kPatternNumber = 0x0100,
        kSubPatternNumber = 0x0200,
        kLineWidth = 0x0400,
        kAngle = 0x0800,
        kName = 0x1000,
        kNoRect = 0x2000,
        kFixedSize = 0x4000,
    };
    static constexpr uint16_t kAbsoluteFlag = 0x8000;  // bit 15 of the flags a record is made with
    static constexpr size_t kHeadBytes = 16;
    static constexpr size_t kFaceNameBytes = 32;

    // A new owned record: 16 bytes, header size 16, attribute 0x2000. Absolute when bit 15 of
    // flags is set. framework::MemoryException when no memory can be had.
    explicit CTKObject(uint16_t flags = 0);
    // Borrows `length` bytes at data, which hold the record (and possibly more after it).
    CTKObject(uint16_t flags, void* data, size_t length);
    // Copies make an owned record of the source's record size.
    CTKObject(const CTKObject& other);
    CTKObject& operator=(const CTKObject& other);
    ~CTKObject();

    // Releases owned memory and borrows `length` bytes at data.
    void SetObjectPointer(uint16_t flags, void* data, size_t length);

    bool IsOwned() const { return !memory_.isNull(); }
    // The record's sizes, rectangle, optional fields and body all fit the bytes there.
    bool IsValid() const;

    uint8_t* GetBuffer() { return data_; }
    const uint8_t* GetBuffer() const { return data_; }
    // The body (record + header size); null when the header size does not fit.
    uint8_t* GetObject();
    const uint8_t* GetObject() const;

    // ---- header --------------------------------------------------------------------------
    uint8_t GetDrawFlag() const { return byteAt(0); }
    void SetDrawFlag(uint8_t flag);
    uint8_t GetClass() const { return byteAt(1); }
    void SetClass(uint8_t cls);
    uint16_t GetDataCode() const { return u16At(2); }
    void SetDataCode(uint16_t code);
    uint16_t GetAttribute() const { return u16At(4); }
    uint16_t GetHeaderSize() const { return u16At(6); }
    uint32_t GetSize() const { return u32At(8); }
    uint32_t GetScaleMask() const { return u32At(12); }
    void SetScaleMask(uint32_t mask);

    int IsDrawBoundingBox() const { return (GetDrawFlag() & 1) ? 1 : 0; }
    int IsFillContent() const { return (GetDrawFlag() & 2) ? 1 : 0; }
    int IsDrawOutline() const { return (GetDrawFlag() & 4) ? 1 : 0; }
    void SetDrawBoundingBox(int flag) { setDrawBit(1, flag); }
    void SetFillContent(int flag) { setDrawBit(2, flag); }
    void SetDrawOutline(int flag) { setDrawBit(4, flag); }

    int IsAbsolute() const { return absolute_; }
    int IsFixedSize() const { return (GetAttribute() & kFixedSize) ? 1 : 0; }
    // Sets or clears bit 14. On an absolute record with a rectangle the rectangle field changes
    // between 16 and 12 bytes (east and south keep their low 16 bits) and the fields behind it
    // move with it; a borrowed record cannot change length and answers 0 there.
    int SetIsFixedSize(int flag);
    bool HasRect() const { return (GetAttribute() & kNoRect) == 0; }

    // ---- optional fields (0 when absent; setters answer 1, or 0 when the record cannot grow,
    //      and then leave it unchanged) -----------------------------------------------------
    int HasForeColor() const { return hasBit(kForeColor); }
    uint32_t GetForeColor() const { return getField32(kForeColor); }
    int SetForeColor(uint32_t v) { return setField(kForeColor, v); }
    int DeleteForeColor() { return deleteField(kForeColor); }
    int HasBackColor() const { return hasBit(kBackColor); }
    uint32_t GetBackColor() const { return getField32(kBackColor); }
    int SetBackColor(uint32_t v) { return setField(kBackColor, v); }
    int DeleteBackColor() { return deleteField(kBackColor); }
    int HasSubForeColor() const { return hasBit(kSubForeColor); }
    uint32_t GetSubForeColor() const { return getField32(kSubForeColor); }
    int SetSubForeColor(uint32_t v) { return setField(kSubForeColor, v); }
    int DeleteSubForeColor() { return deleteField(kSubForeColor); }
    int HasSubBackColor() const { return hasBit(kSubBackColor); }
    uint32_t GetSubBackColor() const { return getField32(kSubBackColor); }
    int SetSubBackColor(uint32_t v) { return setField(kSubBackColor, v); }
    int DeleteSubBackColor() { return deleteField(kSubBackColor); }
    int HasPatternNumber() const { return hasBit(kPatternNumber); }
    uint16_t GetPatternNumber() const { return static_cast<uint16_t>(getField32(kPatternNumber)); }
    int SetPatternNumber(uint16_t v) { return setField(kPatternNumber, v); }
    int DeletePatternNumber() { return deleteField(kPatternNumber); }
    int HasSubPatternNumber() const { return hasBit(kSubPatternNumber); }
    uint16_t GetSubPatternNumber() const { return static_cast<uint16_t>(getField32(kSubPatternNumber)); }
    int SetSubPatternNumber(uint16_t v) { return setField(kSubPatternNumber, v); }
    int DeleteSubPatternNumber() { return deleteField(kSubPatternNumber); }
    int HasLineWidth() const { return hasBit(kLineWidth); }
    uint16_t GetLineWidth() const { return static_cast<uint16_t>(getField32(kLineWidth)); }
    int SetLineWidth(uint16_t v) { return setField(kLineWidth, v); }
    int DeleteLineWidth() { return deleteField(kLineWidth); }
    int HasAngle() const { return hasBit(kAngle); }
    uint16_t GetAngle() const { return static_cast<uint16_t>(getField32(kAngle)); }
    int SetAngle(uint16_t v) { return setField(kAngle, v); }
    int DeleteAngle() { return deleteField(kAngle); }

    // ---- name ----------------------------------------------------------------------------
    int HasName() const { return hasBit(kName); }
    uint16_t GetNameLength() const;
    // Copies at most size - 1 bytes and a terminating zero; answers the name's full length
    // (0 when there is none), so a result >= size means the copy was cut.
    uint16_t GetName(char* buffer, size_t size) const;
    // The name's bytes in the record (not zero-terminated), or null.
    const char* GetName() const;
    std::string GetNameBytes() const;
    std::string GetNameUtf8() const;
    // Stores a name; answers a pointer to it in the record, or null when the record could not
    // grow (the old name is then kept).
    const char* SetName(const char* bytes, uint16_t length);
    const char* SetNameUtf8(const std::string& utf8);
    int DeleteName();

    // ---- rectangle -----------------------------------------------------------------------
    // Inserts the field when missing and writes the four values as given, in the record's
    // encoding. Answers 0 on a borrowed record without a rectangle; lets MemoryException pass.
    int SetRect(int32_t west, int32_t north, int32_t east, int32_t south);
    int SetRect(CTKRectangle256 rect);
    // The zero rectangle when there is none; a fixed-size rectangle as it stands, otherwise
    // normalised.
    void GetRect(int32_t* west, int32_t* north, int32_t* east, int32_t* south) const;
    void GetRect(CTKRectangle256& rect) const;
    CTKRectangle256 GetRect() const;

    // ---- elements (1 on success; 0 on a borrowed record or for refused input; a failed
    //      growth throws framework::MemoryException) ------------------------------------------
    int SetRectangle(const CTKRectangle256& rect);
    int SetEllipse(const CTKEllipse256& ellipse);
    // Polylines and polygons need at least two points.
    int SetPolyline(const CTKPoint256* points, uint16_t count);
    int SetPolygon(const CTKPoint256* points, uint16_t count);
    // At least one point; a single point gives the rectangle (x, y, x, y).
    int SetPolypoints(const CTKPoint256* points, uint16_t count, uint16_t round);
    // The face name is cut to at most 31 bytes at a character boundary; the text to 65,535.
    int SetText(const char* text, uint16_t style, uint16_t size, const char* faceName, uint16_t placement);
    int SetBitmap(const void* data, uint32_t bitmapClass, uint32_t byteCount);
    int SetThumbnail(const void* data, uint32_t bitmapClass, uint32_t byteCount);
    // At least two entries.
    int SetRouteBlock(const CTKRouteBlock256& route);
    int SetInformation(const void* data, uint32_t byteCount);

    // ---- readers -------------------------------------------------------------------------
    // Point counts of the matching class (0 for another class or a count that does not fit).
    int GetPolylinePoints() const { return pointCountOf(kPolyline); }
    int GetPolygonPoints() const { return pointCountOf(kPolygon); }
    int GetPolypointsPoints() const { return pointCountOf(kPointSet); }
    // Copy the points (relative ones sign-extended); `out` holds the count above. Answer the
    // number copied.
    int GetPolyline(CTKPoint256* out) const { return copyPoints(kPolyline, out); }
    int GetPolygon(CTKPoint256* out) const { return copyPoints(kPolygon, out); }
    int GetPolypoints(CTKPoint256* out) const { return copyPoints(kPointSet, out); }
    int SetPolypointsRound(uint16_t round);
    uint16_t GetPolypointsRound() const;

    uint16_t GetTextLength() const;
    // Copies at most textSize - 1 bytes of the text and a terminating zero; the face name (at
    // most 31 bytes and a zero) into a 32-byte buffer. Any pointer may be null. Answers the
    // text's full length, or 0 when the record holds no text.
    uint16_t GetText(char* text, size_t textSize, uint16_t* style, uint16_t* size, char* faceName,
                     uint16_t* placement) const;
    std::string GetTextBytes() const;
    std::string GetTextUtf8() const;
    std::string GetFaceName() const;

    uint32_t GetBitmapClass() const;
    uint32_t GetBitmapSize() const;
    // Copies at most `capacity` image bytes; answers how many.
    uint32_t GetBitmap(void* out, size_t capacity) const;

    int GetRouteNodeCount() const;
    int GetRouteLinkCount() const;
    int GetRouteBlock(CTKRouteBlock256* route) const;

    // Copies at most `capacity` bytes of the body; answers how many.
    uint32_t GetInformation(void* out, size_t capacity) const;

    // Square metres and metres; 0 for relative or fixed-size records.
    double GetSurface() const;
    double GetDistance() const;
    // Rectangle and ellipse records that are not empty: sets the fixed-size bit and writes the
    // four values, east and south as 16-bit values.
    int TransferCoordinate(int32_t west, int32_t north, int32_t east, int32_t south);

private:
    friend class CTKObjectBlock;

    size_t limit() const;
    // An owned record whose head, sizes and header fields agree, so its length can change
    // (a copy of a damaged record cannot).
    bool canResize() const;
    uint8_t byteAt(size_t offset) const;
    uint16_t u16At(size_t offset) const;
    uint32_t u32At(size_t offset) const;
    void setDrawBit(uint8_t bit, int flag);
    int hasBit(uint16_t bit) const { return (GetAttribute() & bit) ? 1 : 0; }
    size_t rectLength(uint16_t attribute) const;
    size_t fieldOffset(uint16_t attribute, uint16_t bit) const;
    static size_t fieldWidth(uint16_t bit);
    uint32_t getField32(uint16_t bit) const;
    int setField(uint16_t bit, uint32_t value);
    int deleteField(uint16_t bit);
    bool fits(size_t offset, size_t width) const { return offset + width <= limit() && offset + width >= offset; }
    uint32_t bodySize() const;
    int pointCountOf(uint8_t cls) const;
    int copyPoints(uint8_t cls, CTKPoint256* out) const;
    size_t pointBytes() const { return absolute_ ? 8 : 4; }

    // Growth of owned records. insertBytes throws framework::MemoryException; the header and
    // record sizes are the caller's to change.
    void insertBytes(size_t position, size_t count);
    void removeBytes(size_t position, size_t count);
    void setHeaderAndRecordSize(uint32_t headerSize, uint32_t recordSize);
    // Replaces the body with `count` zero bytes.
    void newBodySize(uint32_t count);
    int setPolyBody(uint8_t cls, const CTKPoint256* points, uint16_t count, uint16_t second);
    int setBitmapBody(uint8_t cls, const void* data, uint32_t bitmapClass, uint32_t byteCount);

    framework::MemoryBlock memory_;
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
    int absolute_ = 0;
};

// A byte displacement inside a data block. Given in words it is doubled, kept to 16 bits.
class GEOSTORE_EXPORT DsplcMnt {
public:
    DsplcMnt() = default;
    DsplcMnt(unsigned short value, bool inWords) : displacement(static_cast<uint16_t>(inWords ? value * 2 : value)) {}
    unsigned char* opGetPeaceAddress(unsigned char* base) const { return base + displacement; }
    uint16_t displacement = 0;
};

// The name tables a NameID can point into.
enum EWhichName : int {
    eNameNone = 0,
    eNamePlace = 1,
    eNameRoad = 2,
    eNameNote = 3,
};

class GEOSTORE_EXPORT NameID {
public:
    NameID() = default;
    NameID(int index, EWhichName which) : which_(which), index_(index) {}
    EWhichName opGetWhichName() const { return which_; }
    int32_t opGetNameIndex() const { return index_; }

private:
    EWhichName which_ = eNameNone;
    int32_t index_ = 0;
};
