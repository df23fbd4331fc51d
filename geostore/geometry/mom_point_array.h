#pragma once
// The ordered vertex list of the map object model, and its automation collection
// ("lumvix.Mom.PointArray"): Count (1), AddHead (2), AddTail (3), Remove (4), RemoveAll (5),
// Item (6, and 0 as the default member), ListString (7), _NewEnum (-4).
//
// The array holds one counted reference on each point and gives it back when the point leaves or
// the array goes, so a point shared with another array or shape lives as long as its last holder.
// A raw pointer handed to Add or InsertAt brings its reference with it (as new and Clone give
// one); pass a com::Ptr to share a point someone else keeps.
//
// Archive records (little-endian 32-bit words):
//   "PTAR", version 0x10000, begin edge, end edge, n, then n point records (each with its tag)
//   "PTRA", version 0x10000, the rectangle's record ("RECT" ...) or one word 0, then the whole
//           point-array record above (its tag again "PTRA")
// Loading appends to the points already there. A point record with a tag that is not a point's
// fails the load (the framework's archive exception). Serialize writes the tag; on loading it
// starts after the tag.
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/model/cmd_target.h"
#include "geostore/model/enum_array.h"
#include "geostore_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct MomPlacedPoints;  // geostore/drawing/mom_graphic.h

constexpr com::CLSID CLSID_MomPointArray = com::guid("{C5BEB6A2-8E90-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomPointArray = com::guid("{825F76E3-760A-11D1-B92C-008029E4B5DD}");

class GEOSTORE_EXPORT CMomPointArray : public com::Derive<CMomPointArray, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    // How an end of the line is drawn: 0 plain, 1 arrow head, 2 dot; anything else nothing.
    enum EdgeStyle : int32_t { plain = 0, arrow = 1, dot = 2 };

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomPointArray,
                                              .name = "MomPointArray",
                                              .interfaceName = "IMomPointArray",
                                              .progId = "lumvix.Mom.PointArray",
                                              .versionIndependentProgId = "lumvix.Mom.PointArray",
                                              .description = "MomPointArray"};
    explicit CMomPointArray(EdgeStyle begin = plain, EdgeStyle end = plain) : begin_(begin), end_(end) {}
    CMomPointArray(const CMomPointArray& o) { *this = o; }
    // Empties this array, then clones every point of the other; the copy owns its points.
    CMomPointArray& operator=(const CMomPointArray& o);
    ~CMomPointArray() override;

    const com::IID& GetDispatchIID() const override { return DIID_IMomPointArray; }

    virtual int32_t GetBytes() const;
    virtual CMomPointArray* Clone() const;
    virtual void Offset(int32_t realScale, const CMomSize* delta);
    // The nearest vertex with a reference added for the caller; null when empty.
    virtual CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) const;
    virtual uint32_t GetMomName() const;
    void Serialize(framework::Archive& ar) override;

    int32_t GetSize() const { return static_cast<int32_t>(points_.size()); }
    CMomPoint* GetAt(int32_t index) const { return points_[static_cast<std::size_t>(index)].get(); }
    CMomPoint* operator[](int32_t index) const { return GetAt(index); }
    // Puts the point in place of the one at the index, whose reference the array gives back.
    void SetAt(int32_t index, com::Ptr<CMomPoint> point);
    // A raw pointer would not say whether its reference comes along.
    void SetAt(int32_t index, CMomPoint* point) = delete;
    // Exchanges two entries; nothing is counted.
    void Swap(int32_t a, int32_t b);
    // Appends; gives the index.
    int32_t Add(com::Ptr<CMomPoint> point);
    // Appends, taking over the caller's reference.
    int32_t Add(CMomPoint* point) { return Add(com::Ptr<CMomPoint>::adopt(point)); }
    void InsertAt(int32_t index, com::Ptr<CMomPoint> point);
    // Inserts, taking over the caller's reference.
    void InsertAt(int32_t index, CMomPoint* point) { InsertAt(index, com::Ptr<CMomPoint>::adopt(point)); }
    void RemoveAt(int32_t start, int32_t count = 1);
    void RemoveAll();
    // Whether the array was told to own its points, or was loaded, assigned or cloned. Every
    // point is a counted reference either way: the answer decides nothing and is kept for the
    // callers that still set or ask it.
    void AutoDelete(bool on) { autoDelete_ = on; }
    bool IsAutoDelete() const { return autoDelete_; }
    EdgeStyle GetBeginEdge() const { return begin_; }
    EdgeStyle GetEndEdge() const { return end_; }
    void SetEdges(EdgeStyle begin, EdgeStyle end) { begin_ = begin, end_ = end; }

    // Appends a clone of the last point moved by the size; gives the new index.
    int32_t AddRelative(int32_t realScale, const CMomSize* delta);
    // Length in metres along the points (back to the first when closed).
    double GetDistance(int32_t realScale, bool closed) const;
    // Surface in square metres of the polygon through the points; 0 below three.
    double GetSurface(int32_t realScale) const;
    // Frees the shared vertex buffer of the surface computations (when the library unloads).
    static void DeletePoint();
    // Drops each point equal to the one before it (same 1/256 position and height) unless it is a
    // route node, keeping at least two. Gives the count left.
    int32_t RemoveSamePoints(int32_t realScale);
    // The run of points to draw inside the rectangle: from start on, up to and including the first
    // point outside it, and one point before when start > 0. False when nothing is to be drawn.
    bool ClipRect(int32_t realScale, const CMomRectangle* rect, int32_t& start, int32_t& count) const;

    // The points as a drawing context last placed them (see CMomGraphic::SetKeepPlacedPoints);
    // null when none are kept. Any change through the array drops them; whoever moves one of the
    // points in place says so with PointsMoved. Drawing threads may read and keep them at once.
    std::shared_ptr<const MomPlacedPoints> GetPlacedPoints() const {
        if (!hasPlaced_.load(std::memory_order_acquire)) return nullptr;
        std::lock_guard lock(placedLock());
        return placed_;
    }
    void KeepPlacedPoints(std::shared_ptr<const MomPlacedPoints> placed) const {
        std::shared_ptr<const MomPlacedPoints> old;
        {
            std::lock_guard lock(placedLock());
            old = std::exchange(placed_, std::move(placed));
        }
        hasPlaced_.store(true, std::memory_order_release);
    }
    void PointsMoved() {
        if (!hasPlaced_.load(std::memory_order_acquire)) return;
        hasPlaced_.store(false, std::memory_order_release);
        std::shared_ptr<const MomPlacedPoints> old;
        std::lock_guard lock(placedLock());
        old = std::move(placed_);
    }

    // Automation members. AddHead and AddTail keep one reference on the point.
    int32_t Count() const { return GetSize(); }
    bool AddHead(com::Ptr<com::IDispatch> item);
    bool AddTail(com::Ptr<com::IDispatch> item);
    void Remove(int32_t index);
    void RemoveAllPoints() { RemoveAll(); }
    com::Ptr<com::IDispatch> Item(int32_t index) const;
    com::Ptr<com::IDispatch> ListString(int32_t scale) const { return nullptr; }
    com::Ptr<com::IUnknown> NewEnum();

    static constexpr auto members = com::members(
        com::property(0, "_Item", &CMomPointArray::Item), com::property(1, "Count", &CMomPointArray::Count),
        com::method(2, "AddHead", &CMomPointArray::AddHead), com::method(3, "AddTail", &CMomPointArray::AddTail),
        com::method(4, "Remove", &CMomPointArray::Remove),
        com::method(5, "RemoveAll", &CMomPointArray::RemoveAllPoints), com::property(6, "Item", &CMomPointArray::Item),
        com::property(7, "ListString", &CMomPointArray::ListString),
        com::property(com::DISPID_NEWENUM, "_NewEnum", &CMomPointArray::NewEnum));

protected:
    void SerializeForStream(framework::Archive& ar) override;
    // The point-array record after its tag.
    void serializeBody(framework::Archive& ar);

private:
    CMomPoint* pointOf(com::IDispatch* item) const;

    std::vector<com::Ptr<CMomPoint>> points_;
    EdgeStyle begin_ = plain;
    EdgeStyle end_ = plain;
    bool autoDelete_ = false;
    // The lock guarding placed_, one of a few shared by all arrays and picked by the array's
    // address: held only to copy or swap the pointer. (An atomic shared pointer did the same, but
    // the race checker cannot see through its lock bit and reported drawing threads keeping the
    // points of one array at once.)
    std::mutex& placedLock() const;
    mutable std::shared_ptr<const MomPlacedPoints> placed_;
    mutable std::atomic<bool> hasPlaced_{false};
};

// A point array of relative points with the reference rectangle they share.
class GEOSTORE_EXPORT CMomRelPointArray : public com::Derive<CMomRelPointArray, CMomPointArray> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomRelPointArray() = default;
    CMomRelPointArray(const CMomRelPointArray& o);
    CMomRelPointArray& operator=(const CMomRelPointArray& o);
    ~CMomRelPointArray() override;

    int32_t GetBytes() const override;
    CMomPointArray* Clone() const override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    CMomRectangle* GetRectangle() const { return rect_.get(); }
    // Shares the rectangle (a counted reference), releasing the one held before.
    void SetRectangle(CMomRectangle* rectangle);

private:
    com::Ptr<CMomRectangle> rect_;
};

// IEnumVARIANT over a point array: each point's IDispatch.
class GEOSTORE_EXPORT CEnumPointArray : public CEnumCollection<CEnumPointArray, CMomPointArray> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static int32_t countOf(CMomPointArray& a) { return a.GetSize(); }
    static com::IDispatch* elementOf(CMomPointArray& a, int32_t index) {
        CMomPoint* p = a.GetAt(index);
        return p ? static_cast<com::IDispatch*>(p) : nullptr;
    }
};
