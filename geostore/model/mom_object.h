#pragma once
// The map object base and the ordered array of map objects.
//
// Archive framing (framework archive, little-endian):
//   - Each tagged class level writes, when storing, the object's tag (GetMomName, four letters as a
//     little-endian 32-bit word), its 32-bit version (0x00010000 for 1.0), its own fields, and then
//     its base level; every tagged level of one object writes the same tag. When loading, the first
//     tag has been read by the factory; each level reads its version and fields and, when its base
//     level is tagged too, reads past the base's tag before the base reads its part. A level of a
//     version it does not know reads none of its fields and goes on with its base part.
//   - An absent optional nested object is a 32-bit 0 where its tag would be.
//   - The CMomObject part has no tag:
//       4 bytes  version, 1
//       4 bytes  code
//       string   name in Shift-JIS (framework string: 1-byte length below 255, ...), empty without one
//     Another version leaves code and name as they were and reads nothing more.
//
// Names are UTF-8 in memory and Shift-JIS in archives: a character with no Shift-JIS code is
// written as "?", bytes that do not decode are read as U+FFFD.
#include "geostore/drawing/mom_graphic.h"
#include "geostore/drawing/tracking.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"
#include "platform/com/bstr.h"
#include "platform/framework/byte_stream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CMomPointArray;

// The custom interface of every map object. E_FAIL for null out-pointers.
struct IMomObject : com::IUnknown {
    static constexpr com::IID iid = com::guid("{245A33C0-8EAE-11D1-8540-444553540000}");
    virtual com::HRESULT GetCode(int32_t* code) = 0;
    virtual com::HRESULT SetCode(int32_t code) = 0;
    // An empty BSTR when the object has no name.
    virtual com::HRESULT GetName(com::BSTR* name) = 0;
    // A null BSTR gives an empty name.
    virtual com::HRESULT SetName(com::BSTR name) = 0;
};

class CMomObject;

// Answered only by the map objects of this library: the object behind an interface pointer.
struct IMomObjectBehind : com::IUnknown {
    static constexpr com::IID iid = com::guid("{5D7A1C20-3B4E-4F61-8A92-7C0D1E2F3A41}");
    virtual CMomObject* momObject() = 0;
};

class GEOSTORE_EXPORT XMomObject : public IMomObject {
public:
    using interface_type = IMomObject;
    com::HRESULT GetCode(int32_t* code) override;
    com::HRESULT SetCode(int32_t code) override;
    com::HRESULT GetName(com::BSTR* name) override;
    com::HRESULT SetName(com::BSTR name) override;

protected:
    virtual CMomObject& mapObject() = 0;
};

class GEOSTORE_EXPORT XMomObjectBehind : public IMomObjectBehind {
public:
    using interface_type = IMomObjectBehind;
};

// Shows the application's wait cursor while a long search runs. The host sets it; without one
// nothing is shown.
using MomWaitCursorHook = std::function<void(bool on)>;
GEOSTORE_EXPORT void SetMomWaitCursorHook(MomWaitCursorHook hook);
GEOSTORE_EXPORT MomWaitCursorHook GetMomWaitCursorHook();

// The host's wait cursor for the life of a scope (nothing without a hook).
class MomWaitCursor {
public:
    MomWaitCursor() : hook_(GetMomWaitCursorHook()) {
        if (hook_) hook_(true);
    }
    ~MomWaitCursor() {
        if (hook_) hook_(false);
    }
    MomWaitCursor(const MomWaitCursor&) = delete;
    MomWaitCursor& operator=(const MomWaitCursor&) = delete;

private:
    MomWaitCursorHook hook_;
};

class GEOSTORE_EXPORT CMomObject
    : public com::Derive<CMomObject, CPersistStreamCmdTarget, XMomObject, XMomObjectBehind> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr uint32_t eVersion = 1;

    CMomObject() = default;
    explicit CMomObject(uint32_t code) : code_(code) {}
    CMomObject(const CMomObject& o) : code_(o.code_), name_(o.name_) {}
    CMomObject& operator=(const CMomObject& o) {
        code_ = o.code_;
        name_ = o.name_;
        return *this;
    }

    // Format 1 (the external-map exchange) writes the object's exchange records; others nothing.
    virtual void Write(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file, int format,
                       const CMomRectangle* clip);
    // Instance size plus the name's length.
    virtual int32_t GetBytes() const;
    // A new equal object; the caller owns its one reference.
    virtual CMomObject* Clone() const = 0;
    virtual int32_t GetPointCount() const { return 0; }
    // A point array with one reference for the caller, or null.
    virtual CMomPointArray* GetPoints(int32_t realScale) { return nullptr; }
    // Throws the framework's not-supported exception for classes without points.
    virtual void SetPoints(CMomPointArray* points);
    virtual void Offset(int32_t realScale, const CMomSize* delta) = 0;
    virtual void GetWholeRect(int32_t realScale, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    // The point array (at 1:12,500) as an automation object; the caller owns the reference.
    virtual com::IDispatch* GetPointArray();
    // Null clears the points; a point array of this process is taken; anything else throws the
    // OLE exception DISP_E_TYPEMISMATCH.
    virtual void SetPointArray(com::IDispatch* points);
    virtual void AddPoint(int32_t realScale, int32_t index) {}
    virtual void RemovePoint(int32_t index, int32_t count) {}
    virtual com::Variant GetObject() { return com::Variant(); }
    virtual int DrawMask(int32_t realScale, CMomGraphic* graphic) = 0;
    virtual int DrawImage(int32_t realScale, CMomGraphic* graphic) = 0;
    // Asks the continue callback first (0 abandons the pass: drawing interrupt 2); then DrawMask
    // and, when that succeeds, DrawImage. True when both drew.
    virtual int Draw(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user);
    virtual int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                             intptr_t user) = 0;
    virtual int Animate(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                        intptr_t user) {
        return 0;
    }
    virtual int DrawTracker(int32_t realScale, CMomGraphic* graphic) = 0;
    virtual int HitTestInside(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) = 0;
    virtual int32_t HitTestNode(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) = 0;
    virtual int32_t HitTestSide(int32_t realScale, const CMomRectangle* rect, CMomGraphic* graphic) = 0;
    virtual int SetCursor(int32_t hit) = 0;
    virtual CMomLometricSize GetHandleSize() const { return CMomLometricSize(20, 20); }
    // The object's point nearest to the given one, with a reference for the caller, or null.
    virtual CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) = 0;
    virtual uint32_t GetCode() const { return code_; }
    virtual uint32_t SetCode(uint32_t code);
    // UTF-8; null when the object has no name.
    virtual const char* GetName() const { return name_ ? name_->c_str() : nullptr; }
    virtual void SetName(const char* name);
    virtual double GetDistance(int32_t realScale) const { return 0.0; }
    virtual double GetSurface(int32_t realScale) const { return 0.0; }
    // Interactive editing of a handle in the window behind the surface; 0 when the class has none.
    virtual int Track(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t hit) {
        return 0;
    }
    virtual uint32_t GetMomName() const { return 0; }
    void Serialize(framework::Archive& ar) override;

    // Reads a tag and, for the suite's own classes that are recreated from archives, makes the
    // object and lets it read the rest (one reference for the caller). Null for any other tag,
    // with nothing further read.
    static CMomObject* LoadMomObject(framework::Archive& ar);
    // Fills the factory of one of the tags LoadMomObject knows (OBRT, OBEP, OBPD, OBHD, OBPL, OBPG,
    // OBPP, OBRO, OBSZ); gives the previous one. Any other tag is refused (null back, nothing set).
    using Factory = CMomObject* (*)();
    static Factory SetMomObjectFactory(uint32_t tag, Factory factory);

    CMomObject* momObject() override { return this; }

protected:
    virtual void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                            const CMomRectangle* clip) {}
    CMomObject& mapObject() override { return *this; }
    void SerializeForStream(framework::Archive& ar) override;

    // One tagged class level: the tag and version (storing), the level's own fields when the
    // version is known, then the base part (after its tag, when the base is tagged too).
    template <class Fields, class Base>
    void serializeLevel(framework::Archive& ar, uint32_t version, bool baseTagged, Fields&& fields, Base&& base) {
        if (ar.isStoring()) {
            ar << GetMomName() << version;
            fields(ar, version);
            base();
            return;
        }
        uint32_t stored = 0;
        ar >> stored;
        if (stored == version) fields(ar, stored);
        if (baseTagged) {
            uint32_t baseTag = 0;
            ar >> baseTag;
        }
        base();
    }

    // A class level that adds no fields: its tag and version (storing); reading, the base's tag
    // follows only when the stored version is this level's.
    template <class Base>
    void serializeBareLevel(framework::Archive& ar, uint32_t version, Base&& base) {
        if (ar.isStoring()) {
            ar << GetMomName() << version;
        } else {
            uint32_t stored = 0;
            ar >> stored;
            if (stored == version) {
                uint32_t baseTag = 0;
                ar >> baseTag;
            }
        }
        base();
    }

    // The modal drag loops of the window behind the surface (device pixels of the window).
    int TrackRect(MomRect* rect, geostore::TrackingSurface* window, int32_t handle);
    int TrackSegment(QPoint* point, const QPoint* previous, const QPoint* next, geostore::TrackingSurface* window);
    int TrackArrowTextSegment(QPoint* point, const QPoint* anchor, int32_t offset, int32_t unused,
                              geostore::TrackingSurface* window);
    int TrackPoint(QPoint* point, geostore::TrackingSurface* window);

private:
    uint32_t code_ = 0;
    std::optional<std::string> name_;
};

// The ordered array of map objects that object sets are built on. It holds one counted reference
// on each element and gives it back when the element leaves or the array goes, so an object shared
// with another holder lives as long as its last one. A raw pointer handed to Add or InsertAt brings
// its reference with it (as new and Clone give one); pass a com::Ptr to share an object someone
// else keeps. Copies hold clones. The order table (16 words, one bit per code 0-255) selects which
// objects are drawn and written.
class GEOSTORE_EXPORT CMomObjectArray : public com::Derive<CMomObjectArray, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomObjectArray();
    CMomObjectArray(const CMomObjectArray& o);
    CMomObjectArray& operator=(const CMomObjectArray& o);
    ~CMomObjectArray() override;

    virtual int32_t GetCount() const { return GetSize(); }
    int32_t GetSize() const { return static_cast<int32_t>(objects_.size()); }
    // Appends; gives the index.
    int32_t Add(com::Ptr<CMomObject> object);
    // Appends, taking over the caller's reference.
    int32_t Add(CMomObject* object) { return Add(com::Ptr<CMomObject>::adopt(object)); }
    CMomObject* GetAt(int32_t index) const { return objects_[static_cast<std::size_t>(index)].get(); }
    CMomObject* operator[](int32_t index) const { return GetAt(index); }
    // Puts the object in place of the one at the index, whose reference the array gives back.
    void SetAt(int32_t index, com::Ptr<CMomObject> object);
    // A raw pointer would not say whether its reference comes along.
    void SetAt(int32_t index, CMomObject* object) = delete;
    // Inserts the object count times, each entry with a reference of its own.
    void InsertAt(int32_t index, com::Ptr<CMomObject> object, int32_t count = 1);
    // The same, taking over the caller's reference for the first entry.
    void InsertAt(int32_t index, CMomObject* object, int32_t count = 1) {
        InsertAt(index, com::Ptr<CMomObject>::adopt(object), count);
    }
    void RemoveAt(int32_t index, int32_t count = 1);
    void RemoveAll();
    // Whether the array was told to own its elements, or was assigned or copied. Every element is
    // a counted reference either way: the answer decides nothing and is kept for the callers that
    // still set or ask it.
    void AutoDelete(bool on) { autoDelete_ = on; }
    bool IsAutoDelete() const { return autoDelete_; }

    virtual int32_t GetBytes() const;
    virtual void Write(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file, int format,
                       const CMomRectangle* clip);
    // Asks the continue callback (0: drawing interrupt 18), then draws the selected elements in
    // order, stopping at the first that answers 0. True unless interrupted.
    virtual int Draw(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user);
    // Every element, unfiltered; false as soon as one answers 0.
    virtual int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                             intptr_t user);
    virtual int Animate(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                        intptr_t user);
    // The nearest point of any element (the earlier element on equal distances), one reference for
    // the caller.
    virtual CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) const;
    virtual CMomObject* GetNearestObject(int32_t realScale, const CMomPoint* to) const;
    virtual const uint16_t* GetOrderTable() const { return orderTable_; }
    // Keeps the pointer (the table is not copied); under the global lock.
    virtual void SetOrderTable(const uint16_t* table);
    // True for codes of 256 and above; below, the code's bit of the order table.
    virtual bool IsDrawObject(uint32_t code) const;
    static void SetDefaultOrderTable(const uint16_t* table);
    static const uint16_t* GetDefaultOrderTable();

private:
    std::vector<com::Ptr<CMomObject>> objects_;
    bool autoDelete_ = false;
    const uint16_t* orderTable_;
};

// Exchange-record classifications shared by the object classes' writers.
// Railway class of a line code: 50-51 give 1, 52-57 give 2, 66-73 give 3, others 0.
GEOSTORE_EXPORT int VexilRailwayClass(int code);
// Area class of a shape code (4, 3, 8, 6, 16, 9, or 2 for every other code).
GEOSTORE_EXPORT int VexilAreaClass(int code);
// Exchange symbol of a stock icon number; 343 for numbers without one.
GEOSTORE_EXPORT int VexilIconSymbol(int icon);
// Text size class of a font size: up to 9 gives 1, 10 gives 2, 11 gives 3, 12 gives 4, 13-20 give
// 5, above 20 gives 6.
GEOSTORE_EXPORT int VexilTextSizeClass(int size);
