/*
 * Keeps an ordered list of reference-counted map points, measures and edits it as a line or an
 * area, and stores it in an archive. Entries may be null: copying, moving and the nearest-point
 * search pass over them, while the length, area and duplicate computations need real points. Code
 * that changes the list or moves its points calls PointsMoved first, so a new mutator must do the
 * same. The relative variant adds a reference rectangle, which it hands to its relative points,
 * and wraps the shared record body in a record of its own.
 */
#include "geostore/geometry/mom_point_array.h"

#include "geostore/geodesy.h"
#include "geostore/geometry/relative_point.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_tag.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <mutex>
#include <utility>

using namespace com;
using framework::tagLE;
using geostore::kTagRect;

namespace {
constexpr uint32_t kTagArray = tagLE("PTAR");
// Appears twice in a relative record: at its head, and again before the body, because
// serializeBody writes the virtual GetMomName().
constexpr uint32_t kTagRelArray = tagLE("PTRA");

// The shared vertex buffer for surface computations; it only grows. Used under the global lock.
std::vector<CTKPoint256>& scratch() {
    static std::vector<CTKPoint256> buffer;
    return buffer;
}
}  // namespace

// The address picks the lock, so two arrays can share one; a thread holding one array's lock must
// not take another's. Dropping the low six bits keeps nearby addresses from all differing only in
// bits that say little: 0x1240 gives 0x49, which is 73, and 73 % 64 picks lock 9.
std::mutex& CMomPointArray::placedLock() const {
    // Enough locks that drawing threads keeping different arrays' points seldom meet on one.
    static std::mutex locks[64];
    const auto address = reinterpret_cast<uintptr_t>(this);
    return locks[(address >> 6) % std::size(locks)];
}

CMomPointArray& CMomPointArray::operator=(const CMomPointArray& o) {
    // Without this test RemoveAll would empty the source before it is copied.
    if (this == &o) return *this;
    RemoveAll();
    points_.reserve(o.points_.size());
    // Deep copy: each point is cloned, and adopt takes over the one reference Clone hands out.
    // Null entries stay null, so indexes match the source.
    for (const com::Ptr<CMomPoint>& p : o.points_)
        points_.push_back(com::Ptr<CMomPoint>::adopt(p ? p->Clone() : nullptr));
    begin_ = o.begin_;
    end_ = o.end_;
    autoDelete_ = true;
    return *this;
}

CMomPointArray::~CMomPointArray() { RemoveAll(); }

int32_t CMomPointArray::GetBytes() const {
    int32_t bytes = static_cast<int32_t>(sizeof(*this));
    for (const com::Ptr<CMomPoint>& p : points_)
        if (p) bytes += p->GetBytes();
    return bytes;
}

CMomPointArray* CMomPointArray::Clone() const { return new CMomPointArray(*this); }

uint32_t CMomPointArray::GetMomName() const { return kTagArray; }

int32_t CMomPointArray::Add(com::Ptr<CMomPoint> point) {
    PointsMoved();
    points_.push_back(std::move(point));
    return GetSize() - 1;
}

// An index outside the list is clamped: with three points, -1 inserts at the front and 10 appends.
void CMomPointArray::InsertAt(int32_t index, com::Ptr<CMomPoint> point) {
    PointsMoved();
    points_.insert(points_.begin() + std::clamp(index, 0, GetSize()), std::move(point));
}

// The index must already be valid; unlike InsertAt, nothing here clamps it.
void CMomPointArray::SetAt(int32_t index, com::Ptr<CMomPoint> point) {
    PointsMoved();
    points_[static_cast<std::size_t>(index)] = std::move(point);
}

void CMomPointArray::Swap(int32_t a, int32_t b) {
    PointsMoved();
    points_[static_cast<std::size_t>(a)].swap(points_[static_cast<std::size_t>(b)]);
}

void CMomPointArray::RemoveAt(int32_t start, int32_t count) {
    if (start < 0 || count <= 0 || start >= GetSize()) return;
    PointsMoved();
    // A count past the end is cut off: with five points, start 3 and count 10 give last = 5, so
    // points 3 and 4 go.
    const int32_t last = std::min(GetSize(), start + count);
    points_.erase(points_.begin() + start, points_.begin() + last);
}

void CMomPointArray::RemoveAll() {
    PointsMoved();
    // The points are released when this local goes out of scope, by which time the array is
    // already empty. The swap also gives up the array's storage.
    std::vector<com::Ptr<CMomPoint>> gone;
    gone.swap(points_);
}

// The new point is the last one moved by delta, so the array must hold at least one real point. A
// point class that makes no clones throws before the array changes.
int32_t CMomPointArray::AddRelative(int32_t s, const CMomSize* delta) {
    com::Ptr<CMomPoint> moved = com::Ptr<CMomPoint>::adopt(points_.back()->Clone());
    if (!moved) throw framework::NotSupportedException("the last point cannot be copied");
    moved->Offset(s, delta);
    return Add(std::move(moved));
}

// Points are moved in place, so anyone else holding a reference to one sees it move too.
void CMomPointArray::Offset(int32_t s, const CMomSize* delta) {
    PointsMoved();
    for (const com::Ptr<CMomPoint>& p : points_)
        if (p) p->Offset(s, delta);
}

double CMomPointArray::GetDistance(int32_t s, bool closed) const {
    if (points_.size() < 2) return 0.0;
    double total = 0.0;
    for (std::size_t i = 1; i < points_.size(); ++i) total += points_[i - 1]->GetDistance(s, points_[i].get());
    // The closing leg joins the last point to the first, also when there are only two points.
    if (closed) total += points_.back()->GetDistance(s, points_.front().get());
    return total;
}

double CMomPointArray::GetSurface(int32_t s) const {
    if (points_.size() < 3) return 0.0;
    // Held until the area is computed, since the buffer is shared by every array.
    std::lock_guard lock(*GetGlobalSyncObject());
    std::vector<CTKPoint256>& buffer = scratch();
    if (buffer.size() < points_.size()) buffer.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i)
        buffer[i] = CTKPoint256(points_[i]->Get256X(s), points_[i]->Get256Y(s));
    // The count is the array's, not the buffer's: the buffer may be longer and hold vertices from
    // an earlier, larger array.
    return tkuGetAreaSize(GetSize(), buffer.data());
}

void CMomPointArray::DeletePoint() {
    std::lock_guard lock(*GetGlobalSyncObject());
    // Swapping with a temporary frees the memory, which clear() would keep. Only the shared buffer
    // is affected, not any array's points.
    std::vector<CTKPoint256>().swap(scratch());
}

CMomPoint* CMomPointArray::GetNearestPoint(int32_t s, const CMomPoint* to) const {
    double bound = 2147483647.0;
    CMomPoint* nearest = nullptr;
    for (const com::Ptr<CMomPoint>& p : points_) {
        if (!p) continue;
        const double d = p->GetDistance(s, to);
        // Strictly less, so the first of several equally near points wins.
        if (d < bound) {
            bound = d;
            nearest = p.get();
        }
    }
    // The caller owns this reference and must release it; an empty array gives null.
    if (nearest) nearest->AddRef();
    return nearest;
}

// Drops a point that matches its predecessor in 1/256 position and attitude, unless the later one
// is a node. At least two points are kept, and the last is not compared with the first.
int32_t CMomPointArray::RemoveSamePoints(int32_t s) {
    if (points_.size() < 3) return GetSize();
    PointsMoved();
    std::size_t i = 0;
    while (i + 1 < points_.size() && points_.size() > 2) {
        const CMomPoint* a = points_[i].get();
        const CMomPoint* b = points_[i + 1].get();
        const bool same = a->Get256X(s) == b->Get256X(s) && a->Get256Y(s) == b->Get256Y(s) &&
                          a->GetAttitude() == b->GetAttitude() && !b->IsNode();
        if (same) {
            // The index stays put so that a run collapses onto its first point: A A A B becomes A
            // A B, then A B.
            points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
    return GetSize();
}

// Finds the first run of points inside the rectangle at or after start, and widens it by one
// neighbour on each side so the edges crossing the border are included. With six points of which 2
// and 3 are inside, start 0 comes back as start 1, count 4. On false, start and count are
// unchanged.
bool CMomPointArray::ClipRect(int32_t s, const CMomRectangle* rect, int32_t& start, int32_t& count) const {
    const int32_t n = GetSize();
    if (n < 2 || start >= n - 1) return false;
    if (!rect) {
        start = 0;
        count = n;
        return true;
    }
    int32_t i = std::max(start, 0);
    while (i < n && !rect->PtInRect(s, GetAt(i))) ++i;
    if (i >= n - 1) return false;
    start = i;
    int32_t j = i;
    while (j < n && rect->PtInRect(s, GetAt(j))) ++j;
    // Takes in the first point outside after the run, if there is one: here j = 4 and start = 2
    // give count 3, before the leading neighbour is added.
    count = (j < n ? j + 1 : n) - start;
    if (start > 0) {
        --start;
        ++count;
    }
    return true;
}

// ---- automation -------------------------------------------------------------------------------------

CMomPoint* CMomPointArray::pointOf(IDispatch* item) const {
    if (!item) return nullptr;
    Ptr<IMomPoint> point = Ptr<IDispatch>(item).query<IMomPoint>();
    if (!point) return nullptr;
    Ptr<IMomPointObject> object = point.query<IMomPointObject>();
    return object ? object->momPointObject() : nullptr;
}

bool CMomPointArray::AddHead(Ptr<IDispatch> item) {
    CMomPoint* p = pointOf(item.get());
    if (!p) return false;
    PointsMoved();
    // Stores the caller's own object, not a copy, so later changes to it show in the array.
    points_.insert(points_.begin(), com::Ptr<CMomPoint>(p));
    return true;
}

bool CMomPointArray::AddTail(Ptr<IDispatch> item) {
    CMomPoint* p = pointOf(item.get());
    if (!p) return false;
    PointsMoved();
    points_.push_back(com::Ptr<CMomPoint>(p));
    return true;
}

void CMomPointArray::Remove(int32_t index) { RemoveAt(index, 1); }

Ptr<IDispatch> CMomPointArray::Item(int32_t index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    CMomPoint* p = GetAt(index);
    return p ? Ptr<IDispatch>(static_cast<IDispatch*>(p)) : nullptr;
}

Ptr<IUnknown> CMomPointArray::NewEnum() {
    Ptr<CEnumPointArray> e = make<CEnumPointArray>();
    e->SetDispatchArray(this);
    return Ptr<IUnknown>(e->identity());
}

// ---- archive ----------------------------------------------------------------------------------------

void CMomPointArray::serializeBody(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << geostore::kMomVersion10 << static_cast<int32_t>(begin_) << static_cast<int32_t>(end_)
           << static_cast<uint32_t>(points_.size());
        for (const com::Ptr<CMomPoint>& p : points_) {
            if (p)
                p->Serialize(ar);
            else
                ar << uint32_t{0};
        }
        return;
    }
    uint32_t version = 0;
    ar >> version;
    // An unknown version ends the read here, leaving the array as it was.
    if (version != geostore::kMomVersion10) return;
    PointsMoved();
    int32_t begin = 0, end = 0;
    uint32_t n = 0;
    ar >> begin >> end >> n;
    begin_ = static_cast<EdgeStyle>(begin);
    end_ = static_cast<EdgeStyle>(end);
    autoDelete_ = true;
    for (; n > 0; --n) {
        com::Ptr<CMomPoint> p = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar));
        if (!p) throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a point record");
        // Loaded points are appended to those already in the array.
        points_.push_back(std::move(p));
    }
}

void CMomPointArray::Serialize(framework::Archive& ar) { serializeBody(ar); }

void CMomPointArray::SerializeForStream(framework::Archive& ar) {
    if (ar.isLoading()) {
        // Serialize expects the tag to be consumed already when loading, but writes it itself when
        // storing, so only loading needs this step.
        uint32_t tag = 0;
        ar >> tag;
        if (tag != GetMomName())
            throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a point-array record");
    }
    Serialize(ar);
}

// ---- CMomRelPointArray ------------------------------------------------------------------------------

CMomRelPointArray::CMomRelPointArray(const CMomRelPointArray& o) : Derive(o) { SetRectangle(o.rect_.get()); }

CMomRelPointArray& CMomRelPointArray::operator=(const CMomRelPointArray& o) {
    CMomPointArray::operator=(o);
    // The rectangle is shared, not cloned; the call also points the freshly cloned relative points
    // at it.
    SetRectangle(o.rect_.get());
    return *this;
}

CMomRelPointArray::~CMomRelPointArray() = default;

// Reaches only the points in the array at the time of the call. Passing null clears the array's
// own reference and leaves the points' rectangles alone.
void CMomRelPointArray::SetRectangle(CMomRectangle* rectangle) {
    PointsMoved();
    rect_ = com::Ptr<CMomRectangle>(rectangle);
    // The relative points measure themselves against the array's rectangle.
    if (rect_)
        for (int32_t i = 0; i < GetSize(); ++i)
            if (auto* relative = dynamic_cast<CMomRelativePoint*>(GetAt(i))) relative->SetRectangle(rect_.get());
}

int32_t CMomRelPointArray::GetBytes() const { return GetSize() + 4; }

CMomPointArray* CMomRelPointArray::Clone() const { return new CMomRelPointArray(*this); }

uint32_t CMomRelPointArray::GetMomName() const { return kTagRelArray; }

// The record is tag, version, a rectangle record or a zero word, then a complete body with its own
// tag and version.
void CMomRelPointArray::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << kTagRelArray << geostore::kMomVersion10;
        if (rect_)
            rect_->Serialize(ar);
        else
            ar << uint32_t{0};
        serializeBody(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version != geostore::kMomVersion10) {
        serializeBody(ar);
        return;
    }
    SetRectangle(nullptr);
    uint32_t word = 0;
    ar >> word;
    if (word == kTagRect) {
        Ptr<CMomRectangle> rect = make<CMomRectangle>();
        rect->Serialize(ar);
        SetRectangle(rect.get());
    } else if (word != 0) {
        throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a rectangle record");
    }
    Ptr<CMomRectangle> rect = rect_;
    uint32_t tag = 0;
    // Steps over the body's tag, because serializeBody starts reading at the version.
    ar >> tag;
    serializeBody(ar);
    // Repeated because the points did not exist when the rectangle was first set; this call gives
    // it to the ones just loaded.
    SetRectangle(rect.get());
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPointArray)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRelPointArray)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CEnumPointArray)
