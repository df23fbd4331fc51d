/*
 * Groups map objects into sets, each tied to a rectangle, a scale range and a raster type, and
 * keeps such sets in reference-counted lists. Drawing runs from list to set to element: a set
 * whose rectangle misses the draw area is skipped, and a 0 from a set ends the list's pass.
 * FindPoint moves the set it finds to the front, so the cache list, which drops from the tail when
 * adding at the head, lets go of the sets found longest ago. The cache keeps a byte total beside
 * the list, so sets have to enter and leave through its own methods.
 */
#include "geostore/model/mom_set.h"

#include "geostore/model/global_sync.h"
#include "geostore/scale_level.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

using namespace com;

// ---- CMomSet ------------------------------------------------------------------------------------------

CMomSet& CMomSet::operator=(const CMomSet& o) {
    // Without this check, RemoveAll would empty the source before its elements are copied.
    if (this == &o) return *this;
    // The rectangle is shared with the source by reference, while the elements are cloned by the
    // base assignment.
    SetRect(o.m_pRect.get());
    m_nUpperScale = o.m_nUpperScale;
    m_nLowerScale = o.m_nLowerScale;
    m_eRasterType = o.m_eRasterType;
    RemoveAll();
    CMomObjectArray::operator=(o);
    return *this;
}

CMomSet::~CMomSet() = default;

// Takes a reference of its own; null leaves the set without a rectangle, and then PtInUnit is
// false and the drawing methods answer 0.
void CMomSet::SetRect(CMomRectangle* rect) { m_pRect = Ptr<CMomRectangle>(rect); }

// The lower scale is excluded and the upper included, so adjoining ranges do not overlap: with
// 12500 and 25000, a scale of 25000 matches and 12500 does not.
bool CMomSet::PtInUnit(int32_t s, const CMomPoint* point, int32_t rasterType) const {
    return m_nUpperScale >= s && m_nLowerScale < s && m_eRasterType == rasterType && m_pRect &&
           m_pRect->PtInRect(s, point);
}

int32_t CMomSet::GetBytes() const { return 16 + (m_pRect ? m_pRect->GetBytes() : 0) + CMomObjectArray::GetBytes(); }

// Needs a rectangle; callers check m_pRect first.
bool CMomSet::insideDrawRect(int32_t s, CMomGraphic* graphic) const {
    MomRect r{m_pRect->GetLometricLeft(s), m_pRect->GetLometricTop(s), m_pRect->GetLometricRight(s),
              m_pRect->GetLometricBottom(s)};
    graphic->LPtoDP(&r);
    // Conversion to device units can swap top and bottom or left and right, so the edges are put
    // in order before the intersection test.
    return r.normalised().intersects(graphic->GetDrawRect());
}

int CMomSet::Draw(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (!m_pRect) return 0;
    // Being out of view counts as success, so the list goes on to its next set; the callback is
    // not asked here.
    if (!insideDrawRect(s, graphic)) return 1;
    return CMomObjectArray::Draw(s, graphic, proceed, window, user);
}

int CMomSet::DrawSelecter(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (!m_pRect) return 0;
    if (!insideDrawRect(s, graphic)) return 1;
    return CMomObjectArray::DrawSelecter(s, graphic, proceed, window, user);
}

int CMomSet::Animate(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (!m_pRect) return 0;
    if (!insideDrawRect(s, graphic)) return 1;
    return CMomObjectArray::Animate(s, graphic, proceed, window, user);
}

// Gives a borrowed pointer, valid while the caller's item holds the object. An object that does
// not answer IMomObjectBehind gives null, even if it implements IMomObject.
CMomObject* CMomSet::objectOf(IDispatch* item) const {
    if (!item) return nullptr;
    Ptr<IMomObject> object = Ptr<IDispatch>(item).query<IMomObject>();
    if (!object) return nullptr;
    Ptr<IMomObjectBehind> behind = object.query<IMomObjectBehind>();
    return behind ? behind->momObject() : nullptr;
}

bool CMomSet::AddHead(Ptr<IDispatch> item) {
    CMomObject* o = objectOf(item.get());
    if (!o) return false;
    // The Ptr adds a reference for the array; the raw-pointer overload would take over one that
    // the caller still owns.
    InsertAt(0, Ptr<CMomObject>(o));
    return true;
}

bool CMomSet::AddTail(Ptr<IDispatch> item) {
    CMomObject* o = objectOf(item.get());
    if (!o) return false;
    Add(Ptr<CMomObject>(o));
    return true;
}

Ptr<IDispatch> CMomSet::Item(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    CMomObject* o = GetAt(index);
    return o ? Ptr<IDispatch>(static_cast<IDispatch*>(o)) : nullptr;
}

Ptr<IUnknown> CMomSet::NewEnum() {
    Ptr<CEnumObjectArray> e = make<CEnumObjectArray>();
    e->SetDispatchArray(this);
    return Ptr<IUnknown>(e->identity());
}

// ---- CMomSetList --------------------------------------------------------------------------------------

CMomSetList::CMomSetList(const CMomSetList& o) { *this = o; }

CMomSetList& CMomSetList::operator=(const CMomSetList& o) {
    if (this == &o) return *this;
    RemoveAll();
    for (CMomSet* set : o.sets_) {
        // The list takes its own reference; the new set's first one ends with this scope.
        CMomSetList::AddTail(Ptr<CMomSet>::adopt(new CMomSet(*set)).get());
    }
    return *this;
}

// The cache part is already destroyed here, so this runs the list's own RemoveAll.
CMomSetList::~CMomSetList() { RemoveAll(); }

int32_t CMomSetList::GetBytes() const {
    int32_t bytes = static_cast<int32_t>(sizeof(*this));
    for (CMomSet* set : sets_) bytes += set->GetBytes();
    return bytes;
}

std::optional<CMomSetList::Position> CMomSetList::AddHead(CMomSet* set) {
    if (!set) return std::nullopt;
    set->AddRef();
    sets_.push_front(set);
    return sets_.begin();
}

std::optional<CMomSetList::Position> CMomSetList::AddTail(CMomSet* set) {
    if (!set) return std::nullopt;
    set->AddRef();
    sets_.push_back(set);
    return std::prev(sets_.end());
}

CMomSet* CMomSetList::RemoveHead() {
    if (sets_.empty()) return nullptr;
    CMomSet* set = sets_.front();
    sets_.pop_front();
    set->Release();
    return set;
}

CMomSet* CMomSetList::RemoveTail() {
    if (sets_.empty()) return nullptr;
    CMomSet* set = sets_.back();
    sets_.pop_back();
    set->Release();
    return set;
}

// The list is emptied before the first Release, so code run by a set's destruction finds no
// released pointers in it.
void CMomSetList::RemoveAll() {
    std::list<CMomSet*> gone;
    gone.swap(sets_);
    for (CMomSet* set : gone) set->Release();
}

// The set comes back without an added reference. Splicing moves the node itself, so positions
// handed out earlier stay valid.
CMomSet* CMomSetList::FindPoint(int32_t s, const CMomPoint* point, int32_t rasterType) {
    for (auto it = sets_.begin(); it != sets_.end(); ++it) {
        if ((*it)->PtInUnit(s, point, rasterType)) {
            sets_.splice(sets_.begin(), sets_, it);
            return sets_.front();
        }
    }
    return nullptr;
}

CMomPoint* CMomSetList::GetNearestPoint(int32_t s, const CMomPoint* to) {
    MomWaitCursor wait;
    double best = 2147483647.0;
    Ptr<CMomPoint> held;
    for (CMomSet* set : sets_) {
        Ptr<CMomPoint> p = Ptr<CMomPoint>::adopt(set->GetNearestPoint(s, to));
        if (!p) continue;
        const double d = p->GetDistance(s, to);
        // Strict comparison keeps the earlier set on ties: distances 5, 3, 3 give the second. A
        // distance of 2147483647 or more is never taken.
        if (d < best) {
            best = d;
            held = std::move(p);
        }
    }
    return held.detach();
}

CMomObject* CMomSetList::GetNearestObject(int32_t s, const CMomPoint* to) {
    MomWaitCursor wait;
    double best = 2147483647.0;
    Ptr<CMomObject> held;
    for (CMomSet* set : sets_) {
        Ptr<CMomObject> o = Ptr<CMomObject>::adopt(set->GetNearestObject(s, to));
        if (!o) continue;
        // A set reports only its nearest object, so the distance is worked out again here to
        // compare between sets.
        if (Ptr<CMomPoint> p = Ptr<CMomPoint>::adopt(o->GetNearestPoint(s, to))) {
            const double d = p->GetDistance(s, to);
            if (d < best) {
                best = d;
                held = std::move(o);
            }
        }
    }
    return held.detach();
}

void CMomSetList::Write(int32_t s, CMomGraphic* graphic, framework::ByteStream* file, int format,
                        const CMomRectangle* clip) {
    for (CMomSet* set : sets_) set->Write(s, graphic, file, format, clip);
}

int CMomSetList::Draw(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    // Asked once before the first set; each set gets the callback too, so a pass can also be
    // interrupted midway.
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(19);
    for (CMomSet* set : sets_)
        if (!set->Draw(s, graphic, proceed, window, user)) return 0;
    return 1;
}

int CMomSetList::DrawSelecter(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                              intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(19);
    for (CMomSet* set : sets_)
        if (!set->DrawSelecter(s, graphic, proceed, window, user)) return 0;
    return 1;
}

int CMomSetList::Animate(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(19);
    for (CMomSet* set : sets_)
        if (!set->Animate(s, graphic, proceed, window, user)) return 0;
    return 1;
}

void CMomSetList::SetOrderTable(const uint16_t* table) {
    // Held over the whole loop, so other holders of this lock never see only some of the sets
    // changed. The sets keep the pointer, so the table must outlive their use of it.
    std::lock_guard lock(*GetGlobalSyncObject());
    for (CMomSet* set : sets_) set->SetOrderTable(table);
}

// ---- CMomSetCacheList ---------------------------------------------------------------------------------

namespace {
// One limit shared by all cache lists.
std::atomic<int32_t>& cacheBytes() {
    static std::atomic<int32_t> bytes{4194304};
    return bytes;
}
}  // namespace

int32_t CMomSetCacheList::GetCacheBytes() { return cacheBytes(); }

// Gives the previous limit, or 0 with nothing changed for 10240 or less. A lower limit drops
// nothing by itself; the next add does.
int32_t CMomSetCacheList::SetCacheBytes(int32_t bytes) {
    if (bytes <= 10240) return 0;
    return cacheBytes().exchange(bytes);
}

// Rectangles are compared by value at the default scale, so separately built sets of the same unit
// match.
CMomSet* CMomSetCacheList::HasSameUnit(const CMomSet* set) const {
    for (CMomSet* cached : sets_) {
        if (cached->m_nUpperScale == set->m_nUpperScale && cached->m_nLowerScale == set->m_nLowerScale &&
            cached->m_eRasterType == set->m_eRasterType && cached->m_pRect && set->m_pRect &&
            cached->m_pRect->Equal(geostore::kDefaultRealScale, *set->m_pRect))
            return cached;
    }
    return nullptr;
}

// Room is made before the new set is measured, so the total may pass the limit by that set's size:
// at one byte below the limit nothing is dropped. RemoveTail uncounts each set, which is what
// brings the loop to an end.
std::optional<CMomSetList::Position> CMomSetCacheList::AddHead(CMomSet* set) {
    if (!set || HasSameUnit(set)) return std::nullopt;
    while (!sets_.empty() && GetBytes() >= GetCacheBytes()) RemoveTail();
    auto at = CMomSetList::AddHead(set);
    if (at) counted(set);
    return at;
}

// Drops from the head, the end opposite to the one being filled.
std::optional<CMomSetList::Position> CMomSetCacheList::AddTail(CMomSet* set) {
    if (!set || HasSameUnit(set)) return std::nullopt;
    while (!sets_.empty() && GetBytes() >= GetCacheBytes()) RemoveHead();
    auto at = CMomSetList::AddTail(set);
    if (at) counted(set);
    return at;
}

CMomSet* CMomSetCacheList::RemoveHead() {
    // Uncounted before the list lets its reference go: the address may be taken again after.
    if (!sets_.empty()) uncounted(sets_.front());
    return CMomSetList::RemoveHead();
}

CMomSet* CMomSetCacheList::RemoveTail() {
    if (!sets_.empty()) uncounted(sets_.back());
    return CMomSetList::RemoveTail();
}

void CMomSetCacheList::RemoveAll() {
    counts_.clear();
    total_ = 0;
    CMomSetList::RemoveAll();
}

// Uses the running total instead of walking the sets, and caps it at the largest 32-bit value
// instead of overflowing.
int32_t CMomSetCacheList::GetBytes() const {
    const int64_t bytes = int64_t{sizeof(*this)} + total_;
    return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

void CMomSetCacheList::counted(CMomSet* set) {
    // The list never holds a set twice (a second one of the same unit is refused).
    const int32_t bytes = set->GetBytes();
    counts_[set] += bytes;
    total_ += bytes;
}

// Subtracts the size recorded on adding, not the current one, so the total stays consistent when a
// set has grown or shrunk since.
void CMomSetCacheList::uncounted(const CMomSet* set) {
    if (auto it = counts_.find(set); it != counts_.end()) {
        total_ -= it->second;
        counts_.erase(it);
    }
}

// Measures every set afresh, picking up size changes made after the sets were added.
void CMomSetCacheList::recount() {
    counts_.clear();
    total_ = 0;
    for (CMomSet* set : sets_) counted(set);
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomSet)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomMapSet)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CEnumObjectArray)
