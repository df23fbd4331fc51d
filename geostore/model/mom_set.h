#pragma once
// Object sets (the map objects of one map unit, at one range of real scales and of one raster
// kind), lists of sets and the byte-bounded set cache.
//
// Reference rules:
//  - a set holds one reference on its rectangle (shared by copies, not copied);
//  - a set list holds one reference on each set it contains;
//  - RemoveHead and RemoveTail give back the list's reference and return the pointer, which stays
//    valid only while the caller holds a reference of its own (kept from the original design;
//    callers that need the set afterwards take a reference before removing it);
//  - the cache tests its bound before inserting, so after an insertion the total may exceed the
//    bound by the newest set (also kept: the newest set is never refused for its size).
#include "geostore/model/enum_array.h"
#include "geostore/model/mom_object.h"
#include "geostore_export.h"

#include <cstdint>
#include <list>
#include <unordered_map>

constexpr com::CLSID CLSID_MomSet = com::guid("{29E487E4-8E91-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomSet = com::guid("{29E487E2-8E91-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomSet : public com::Derive<CMomSet, CMomObjectArray> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomSet,
                                              .name = "MomSet",
                                              .interfaceName = "IMomSet",
                                              .progId = "lumvix.Mom.ObjectSet",
                                              .versionIndependentProgId = "lumvix.Mom.ObjectSet",
                                              .description = "MomSet"};

    CMomSet() = default;
    CMomSet(const CMomSet& o) : Derive() { *this = o; }
    // Shares the other set's rectangle, copies the scales and raster type, and clones its objects.
    CMomSet& operator=(const CMomSet& o);
    ~CMomSet() override;

    const com::IID& GetDispatchIID() const override { return DIID_IMomSet; }

    virtual CMomRectangle* GetRect() const { return m_pRect.get(); }
    // Shares the rectangle (a counted reference), releasing the one held before.
    void SetRect(CMomRectangle* rect);
    // True when the set serves the scale (lower < scale <= upper) and raster type and its rectangle
    // holds the point.
    virtual bool PtInUnit(int32_t realScale, const CMomPoint* point, int32_t rasterType) const;

    int32_t GetBytes() const override;
    // False without a rectangle; true, drawing nothing, when the rectangle lies outside the draw
    // rectangle; else the object array's drawing.
    int Draw(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int Animate(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                intptr_t user) override;

    // Automation members. AddHead and AddTail keep one reference on the object, given back when it
    // leaves the set.
    int32_t Count() const { return GetCount(); }
    bool AddHead(com::Ptr<com::IDispatch> item);
    bool AddTail(com::Ptr<com::IDispatch> item);
    com::Ptr<com::IDispatch> Item(int32_t index) const;
    com::Ptr<com::IUnknown> NewEnum();

    static constexpr auto members = com::members(
        com::property(0, "_Item", &CMomSet::Item), com::property(1, "Count", &CMomSet::Count),
        com::method(2, "AddHead", &CMomSet::AddHead), com::method(3, "AddTail", &CMomSet::AddTail),
        com::property(4, "Item", &CMomSet::Item), com::property(com::DISPID_NEWENUM, "_NewEnum", &CMomSet::NewEnum));

    com::Ptr<CMomRectangle> m_pRect;  // use SetRect to change it
    int32_t m_nUpperScale = 0;
    int32_t m_nLowerScale = 0;
    int32_t m_eRasterType = 0;

private:
    bool insideDrawRect(int32_t realScale, CMomGraphic* graphic) const;
    CMomObject* objectOf(com::IDispatch* item) const;
};

// The sets the map-data sources build.
class GEOSTORE_EXPORT CMomMapSet : public com::Derive<CMomMapSet, CMomSet> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomMapSet() = default;
};

// IEnumVARIANT over an object array: each element's IDispatch.
class GEOSTORE_EXPORT CEnumObjectArray : public CEnumCollection<CEnumObjectArray, CMomObjectArray> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static int32_t countOf(CMomObjectArray& a) { return a.GetCount(); }
    static com::IDispatch* elementOf(CMomObjectArray& a, int32_t index) {
        CMomObject* o = a.GetAt(index);
        return o ? static_cast<com::IDispatch*>(o) : nullptr;
    }
};

class GEOSTORE_EXPORT CMomSetList {
public:
    CMomSetList() = default;
    // Appends a copy (made with the set's copy constructor) of every set of the other list.
    CMomSetList(const CMomSetList& o);
    CMomSetList& operator=(const CMomSetList& o);
    virtual ~CMomSetList();

    using Position = std::list<CMomSet*>::iterator;

    virtual int32_t GetBytes() const;
    // Take one reference on the set. The iterator is the set's place in the list.
    virtual std::optional<Position> AddHead(CMomSet* set);
    virtual std::optional<Position> AddTail(CMomSet* set);
    // Null on an empty list; else the list's reference is given back (see the header comment).
    virtual CMomSet* RemoveHead();
    virtual CMomSet* RemoveTail();
    virtual void RemoveAll();
    void AutoDelete(bool on) { autoDelete_ = on; }
    int32_t GetCount() const { return static_cast<int32_t>(sets_.size()); }
    const std::list<CMomSet*>& GetSets() const { return sets_; }

    // The first set that serves the point, moved to the head (no reference added); null when none.
    virtual CMomSet* FindPoint(int32_t realScale, const CMomPoint* point, int32_t rasterType);
    // One reference for the caller; the host's wait cursor shows meanwhile.
    virtual CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to);
    virtual CMomObject* GetNearestObject(int32_t realScale, const CMomPoint* to);
    virtual void Write(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file, int format,
                       const CMomRectangle* clip);
    // Asks the continue callback (0: drawing interrupt 19), then each set from the head; false at
    // the first set that answers false.
    virtual int Draw(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user);
    virtual int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                             intptr_t user);
    virtual int Animate(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                        intptr_t user);
    // Under the global lock, the table of every set.
    virtual void SetOrderTable(const uint16_t* table);

protected:
    std::list<CMomSet*> sets_;

private:
    bool autoDelete_ = false;
};

// The sets of loaded units, bounded by the bytes they hold (least recently used go first).
//
// A set's bytes are counted once, when it enters the list, and the list keeps their running sum:
// counting walks every object and point of a set, and a screenful of units walked at every load
// cost more than the loads. (A set changed while cached keeps the count it came in with.)
class GEOSTORE_EXPORT CMomSetCacheList : public CMomSetList {
public:
    CMomSetCacheList() = default;
    CMomSetCacheList(const CMomSetCacheList& o) : CMomSetList(o) { recount(); }
    CMomSetCacheList& operator=(const CMomSetCacheList& o) {
        CMomSetList::operator=(o);
        recount();
        return *this;
    }

    int32_t GetBytes() const override;
    // Nothing (and no position) when a set of the same unit is cached; else evicts from the tail
    // while the cache holds the bound or more, then adds the set at the head.
    std::optional<Position> AddHead(CMomSet* set) override;
    // The same, evicting from the head and adding at the tail.
    std::optional<Position> AddTail(CMomSet* set) override;
    CMomSet* RemoveHead() override;
    CMomSet* RemoveTail() override;
    void RemoveAll() override;
    // The first cached set with the same scales, raster type and rectangle (compared at 1:12,500).
    CMomSet* HasSameUnit(const CMomSet* set) const;

    static int32_t GetCacheBytes();
    // Bounds of 10240 bytes or less are refused (0 back, bound unchanged); else the previous bound.
    static int32_t SetCacheBytes(int32_t bytes);

private:
    void counted(CMomSet* set);
    void uncounted(const CMomSet* set);
    void recount();
    // The bytes of each set in the list as counted when it came in, and their sum.
    std::unordered_map<const CMomSet*, int32_t> counts_;
    int64_t total_ = 0;
};
