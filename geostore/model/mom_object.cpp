/*
 * Holds what map objects have in common (a code, an optional name and their stored record) and an
 * array that owns such objects. LoadMomObject reads a tag from the archive, looks up the factory
 * that SetMomObjectFactory put in the table, and has the new object read from the same archive.
 * The array passes drawing, writing and nearest-point searches on to its elements, and its order
 * table decides which codes Draw and Write let through. The hook and the factory table each have a
 * mutex of their own, while the order table setters take the global lock.
 */
#include "geostore/model/mom_object.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_tag.h"
#include "geostore/scale_level.h"
#include "platform/com/exceptions.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <array>
#include <mutex>

using namespace com;
using framework::tagLE;

// ---- wait cursor hook --------------------------------------------------------------------------------

namespace {
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
// Callers hold hookMutex() while they use the returned reference.
MomWaitCursorHook& hook() {
    static MomWaitCursorHook h;
    return h;
}
}  // namespace

void SetMomWaitCursorHook(MomWaitCursorHook h) {
    std::lock_guard lock(hookMutex());
    hook() = std::move(h);
}

// Returns a copy made under the lock, so the caller can run the hook without holding the mutex.
MomWaitCursorHook GetMomWaitCursorHook() {
    std::lock_guard lock(hookMutex());
    return hook();
}

// ---- IMomObject -----------------------------------------------------------------------------------

HRESULT XMomObject::GetCode(int32_t* code) {
    if (!code) return E_FAIL;
    *code = static_cast<int32_t>(mapObject().GetCode());
    return S_OK;
}

HRESULT XMomObject::SetCode(int32_t code) {
    mapObject().SetCode(static_cast<uint32_t>(code));
    return S_OK;
}

HRESULT XMomObject::GetName(BSTR* name) {
    if (!name) return E_FAIL;
    // An object without a name reads as an empty string, not as a failure. The caller owns the
    // returned BSTR and frees it.
    const char* n = mapObject().GetName();
    *name = SysAllocString(n ? n : "");
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT XMomObject::SetName(BSTR name) {
    // The std::string supplies the terminating zero that SetName needs; a name with an embedded
    // zero ends there.
    return resultOf([&] { mapObject().SetName(std::string(bstrView(name)).c_str()); });
}

// ---- CMomObject -----------------------------------------------------------------------------------

void CMomObject::Write(int32_t s, CMomGraphic* graphic, framework::ByteStream* file, int format,
                       const CMomRectangle* clip) {
    // Format 1 is the one format handled here; any other writes nothing.
    if (format == 1) WriteVexil(s, graphic, file, clip);
}

int32_t CMomObject::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (name_ ? static_cast<int32_t>(name_->size()) : 0);
}

// The default for objects without points; a class that has points overrides it, and SetPointArray
// reaches that override for null as well as for an array.
void CMomObject::SetPoints(CMomPointArray*) { throw framework::NotSupportedException("this map object has no points"); }

IDispatch* CMomObject::GetPointArray() {
    CMomPointArray* points = GetPoints(geostore::kDefaultRealScale);
    return points ? static_cast<IDispatch*>(points) : nullptr;
}

void CMomObject::SetPointArray(IDispatch* points) {
    if (!points) {
        SetPoints(nullptr);
        return;
    }
    // Only a point array of this library.
    auto* array = dynamic_cast<CMomPointArray*>(points);
    // The cast gives null for an IDispatch implemented by some other class, and that is reported
    // as a type mismatch instead of being passed on as null, which SetPoints would take as a
    // request of its own.
    if (!array) throw OleException(DISP_E_TYPEMISMATCH);
    SetPoints(array);
}

// The callback is asked before anything is drawn, and an answer of 0 goes to ThrowDrawInterrupt.
// The image is drawn only if the mask succeeded, and the result is 1 only if both did.
int CMomObject::Draw(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(2);
    return DrawMask(s, graphic) && DrawImage(s, graphic) ? 1 : 0;
}

// Returns the code that was set before, so a caller can put it back later.
uint32_t CMomObject::SetCode(uint32_t code) { return std::exchange(code_, code); }

// Null removes the name, while an empty string is kept as a name. The stored record does not keep
// this difference: both are written as empty text and load as an empty name.
void CMomObject::SetName(const char* name) {
    if (name)
        name_ = std::string(name);
    else
        name_.reset();
}

void CMomObject::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << eVersion << code_;
        ar.writeText(name_ ? *name_ : std::string());
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version != eVersion) return;
    // Code and name are read into locals first, so a read that throws halfway leaves the object as
    // it was.
    uint32_t code = 0;
    ar >> code;
    std::string name = ar.readText();
    code_ = code;
    SetName(name.c_str());
}

// LoadMomObject must take the tag itself to choose a factory, so Serialize does not expect it when
// loading. A plain stream load has no such caller, so the tag is taken and checked here. A class
// whose GetMomName is 0 has no tag to take.
void CMomObject::SerializeForStream(framework::Archive& ar) {
    if (ar.isLoading() && GetMomName() != 0) {
        uint32_t tag = 0;
        ar >> tag;
        if (tag != GetMomName())
            throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a record of this object");
    }
    Serialize(ar);
}

namespace {
// The set of tags is fixed; registering fills in a factory for one of them and cannot add a new
// tag. A null entry means that no factory is registered yet.
struct FactoryTable {
    std::mutex mutex;
    // The suite's classes recreated from archives; each entry is filled by the part that adds it.
    std::array<std::pair<uint32_t, CMomObject::Factory>, 9> entries{{
        {tagLE("OBRT"), nullptr},
        {tagLE("OBEP"), nullptr},
        {tagLE("OBPD"), nullptr},
        {tagLE("OBHD"), nullptr},
        {tagLE("OBPL"), nullptr},
        {tagLE("OBPG"), nullptr},
        {tagLE("OBPP"), nullptr},
        {tagLE("OBRO"), nullptr},
        {tagLE("OBSZ"), nullptr},
    }};
};
FactoryTable& factories() {
    static FactoryTable t;
    return t;
}
}  // namespace

// Returns the factory that was replaced. Null means either that the known tag had none or that the
// tag is not in the table, in which case nothing is stored.
CMomObject::Factory CMomObject::SetMomObjectFactory(uint32_t tag, Factory factory) {
    FactoryTable& t = factories();
    std::lock_guard lock(t.mutex);
    for (auto& [known, make] : t.entries)
        if (known == tag) return std::exchange(make, factory);
    return nullptr;
}

CMomObject* CMomObject::LoadMomObject(framework::Archive& ar) {
    uint32_t tag = 0;
    ar >> tag;
    Factory make = nullptr;
    {
        // The factory is copied out and the lock released before it runs, so a factory may itself
        // use the table without deadlocking on this mutex, which is not recursive.
        FactoryTable& t = factories();
        std::lock_guard lock(t.mutex);
        for (auto& [known, factory] : t.entries)
            if (known == tag) make = factory;
    }
    // For an unknown tag or an empty entry only the four tag bytes have been consumed; the rest of
    // the record is still in the archive.
    if (!make) return nullptr;
    CMomObject* object = make();
    if (!object) return nullptr;
    // The caller receives the object with a reference that it must release.
    return geostore::readNewObject(object, ar).detach();
}

int CMomObject::TrackRect(MomRect* rect, geostore::TrackingSurface* window, int32_t handle) {
    if (window) geostore::TrackRect(*window, rect, handle);
    return 1;
}

int CMomObject::TrackSegment(QPoint* point, const QPoint* previous, const QPoint* next,
                             geostore::TrackingSurface* window) {
    if (window) geostore::TrackSegment(*window, point, previous, next);
    return 1;
}

// The anchor is passed by reference, so a null one skips the tracking just as a null window does.
// The result is 1 either way.
int CMomObject::TrackArrowTextSegment(QPoint* point, const QPoint* anchor, int32_t offset, int32_t,
                                      geostore::TrackingSurface* window) {
    if (window && anchor) geostore::TrackArrowTextSegment(*window, point, *anchor, offset);
    return 1;
}

int CMomObject::TrackPoint(QPoint* point, geostore::TrackingSurface* window) {
    if (window) geostore::TrackPoint(*window, point);
    return 1;
}

// ---- CMomObjectArray ------------------------------------------------------------------------------

namespace {
// One bit for each code below 256, in 16 words of 16 bits; with all bits set, every code is drawn.
const uint16_t kDefaultOrderTable[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                         0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
// Returns the pointer by reference so that SetDefaultOrderTable can replace it; both users hold
// the global lock.
const uint16_t*& defaultOrderTablePointer() {
    static const uint16_t* p = kDefaultOrderTable;
    return p;
}

}  // namespace

// Takes the default table as it is now; a later SetDefaultOrderTable does not change arrays that
// already exist.
CMomObjectArray::CMomObjectArray() : orderTable_(GetDefaultOrderTable()) {}

CMomObjectArray::CMomObjectArray(const CMomObjectArray& o) : orderTable_(o.orderTable_) { *this = o; }

CMomObjectArray& CMomObjectArray::operator=(const CMomObjectArray& o) {
    // Without this test, RemoveAll would empty the source before it is copied.
    if (this == &o) return *this;
    RemoveAll();
    orderTable_ = o.orderTable_;
    objects_.reserve(o.objects_.size());
    // The copy is deep: each object is cloned, and adopt takes over the clone's reference without
    // adding another. A null element stays null, so the indices match the source.
    for (const Ptr<CMomObject>& object : o.objects_)
        objects_.push_back(Ptr<CMomObject>::adopt(object ? object->Clone() : nullptr));
    autoDelete_ = true;
    return *this;
}

CMomObjectArray::~CMomObjectArray() { RemoveAll(); }

int32_t CMomObjectArray::Add(Ptr<CMomObject> object) {
    objects_.push_back(std::move(object));
    return GetSize() - 1;
}

// The index must name an existing element; the array does not grow here.
void CMomObjectArray::SetAt(int32_t index, Ptr<CMomObject> object) {
    objects_[static_cast<std::size_t>(index)] = std::move(object);
}

// An index outside the array is moved to the nearer end, so -1 inserts at the front. The copies
// share one object, each slot with its own reference.
void CMomObjectArray::InsertAt(int32_t index, Ptr<CMomObject> object, int32_t count) {
    if (count <= 0) return;
    objects_.insert(objects_.begin() + std::clamp(index, 0, GetSize()), static_cast<std::size_t>(count), object);
}

void CMomObjectArray::RemoveAt(int32_t index, int32_t count) {
    if (index < 0 || count <= 0 || index >= GetSize()) return;
    const int32_t last = std::min(GetSize(), index + count);
    // Released after the array is whole again: a leaving object may look at the array.
    std::vector<Ptr<CMomObject>> gone(std::make_move_iterator(objects_.begin() + index),
                                      std::make_move_iterator(objects_.begin() + last));
    objects_.erase(objects_.begin() + index, objects_.begin() + last);
}

void CMomObjectArray::RemoveAll() {
    // The objects are released when this local vector goes out of scope, by which time the array
    // is already empty, so an object that looks at it while leaving sees no elements.
    std::vector<Ptr<CMomObject>> gone;
    gone.swap(objects_);
}

int32_t CMomObjectArray::GetBytes() const {
    int32_t bytes = static_cast<int32_t>(sizeof(*this));
    for (const Ptr<CMomObject>& o : objects_)
        if (o) bytes += o->GetBytes();
    return bytes;
}

void CMomObjectArray::Write(int32_t s, CMomGraphic* graphic, framework::ByteStream* file, int format,
                            const CMomRectangle* clip) {
    // Uses the same code filter as Draw, so what the order table hides is not written either.
    for (const Ptr<CMomObject>& o : objects_)
        if (o && IsDrawObject(o->GetCode())) o->Write(s, graphic, file, format, clip);
}

int CMomObjectArray::Draw(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(18);
    for (const Ptr<CMomObject>& o : objects_) {
        if (!o || !IsDrawObject(o->GetCode())) continue;
        // An object that answers 0 ends the pass, but the array still answers 1; DrawSelecter and
        // Animate return 0 in that case.
        if (!o->Draw(s, graphic, proceed, window, user)) break;
    }
    return 1;
}

int CMomObjectArray::DrawSelecter(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                                  intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(18);
    // The order table is not consulted here, so objects with hidden codes take part too.
    for (const Ptr<CMomObject>& o : objects_)
        if (o && !o->DrawSelecter(s, graphic, proceed, window, user)) return 0;
    return 1;
}

int CMomObjectArray::Animate(int32_t s, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(18);
    for (const Ptr<CMomObject>& o : objects_)
        if (o && !o->Animate(s, graphic, proceed, window, user)) return 0;
    return 1;
}

// Asks each object for its own nearest point and keeps the closest. The comparison is strict, so
// the first of two equally near points wins, and a distance of 2147483647 or more is never chosen.
// The caller releases the result; it is null if no object gave a usable point.
CMomPoint* CMomObjectArray::GetNearestPoint(int32_t s, const CMomPoint* to) const {
    double best = 2147483647.0;
    Ptr<CMomPoint> held;
    for (const Ptr<CMomObject>& o : objects_) {
        if (!o) continue;
        Ptr<CMomPoint> p = Ptr<CMomPoint>::adopt(o->GetNearestPoint(s, to));
        if (!p) continue;
        const double d = p->GetDistance(s, to);
        if (d < best) {
            best = d;
            held = std::move(p);
        }
    }
    return held.detach();
}

CMomObject* CMomObjectArray::GetNearestObject(int32_t s, const CMomPoint* to) const {
    double best = 2147483647.0;
    Ptr<CMomObject> held;
    for (const Ptr<CMomObject>& o : objects_) {
        if (!o) continue;
        Ptr<CMomPoint> p = Ptr<CMomPoint>::adopt(o->GetNearestPoint(s, to));
        if (!p) continue;
        const double d = p->GetDistance(s, to);
        if (d < best) {
            best = d;
            // Measured as in GetNearestPoint, but the object is kept and the point dropped. This
            // assignment adds a reference, which detach hands to the caller.
            held = o;
        }
    }
    return held.detach();
}

// Only the pointer is stored, so the table must have 16 words and outlive its use by this array.
// Null makes every code drawable.
void CMomObjectArray::SetOrderTable(const uint16_t* table) {
    std::lock_guard lock(*GetGlobalSyncObject());
    orderTable_ = table;
}

bool CMomObjectArray::IsDrawObject(uint32_t code) const {
    if (code >= 256 || !orderTable_) return true;
    // Code 37 is tested in word 2 (37 / 16) at bit 5 (37 % 16). Codes from 256 on have no bit and
    // were accepted above.
    return (orderTable_[code / 16] >> (code % 16)) & 1;
}

void CMomObjectArray::SetDefaultOrderTable(const uint16_t* table) {
    std::lock_guard lock(*GetGlobalSyncObject());
    defaultOrderTablePointer() = table;
}

const uint16_t* CMomObjectArray::GetDefaultOrderTable() {
    // The lock is recursive, so an array can be constructed by a thread that already holds it.
    std::lock_guard lock(*GetGlobalSyncObject());
    return defaultOrderTablePointer();
}

// ---- exchange classifications ---------------------------------------------------------------------

int VexilRailwayClass(int code) {
    // The ranges leave a gap: codes 58 to 65 give 0, as does anything below 50 or above 73.
    if (code == 50 || code == 51) return 1;
    if (code >= 52 && code <= 57) return 2;
    if (code >= 66 && code <= 73) return 3;
    return 0;
}

// Codes left out of a range matter: 60 and 76 fall through to 2, and 91 gives 8 although its
// neighbours 90 and 92 give 3.
int VexilAreaClass(int c) {
    if (c == 58 || c == 59 || (c >= 61 && c <= 63) || c == 74 || c == 75 || (c >= 77 && c <= 79) || c == 149 ||
        c == 160 || c == 169)
        return 4;
    if ((c >= 81 && c <= 90) || (c >= 92 && c <= 95) || c == 168) return 3;
    if (c == 91 || c == 114 || c == 115 || (c >= 117 && c <= 120) || (c >= 124 && c <= 127) || c == 131 || c == 132 ||
        c == 140)
        return 8;
    if (c >= 97 && c <= 111) return 6;
    if (c == 161) return 16;
    if ((c >= 181 && c <= 184) || c == 187) return 9;
    return 2;
}

int VexilIconSymbol(int icon) {
    static constexpr int16_t kPairs[][2] = {
        {6, 322},   {7, 330},   {8, 331},   {10, 218},  {11, 323},  {37, 41},   {38, 113},  {39, 6},    {40, 2},
        {41, 1},    {42, 4},    {43, 5},    {44, 11},   {45, 11},   {46, 12},   {47, 39},   {48, 325},  {49, 27},
        {50, 97},   {51, 103},  {52, 23},   {53, 48},   {54, 9},    {55, 8},    {56, 352},  {57, 71},   {58, 10},
        {59, 25},   {60, 47},   {61, 47},   {62, 56},   {63, 21},   {64, 321},  {65, 341},  {66, 81},   {67, 340},
        {68, 340},  {69, 340},  {70, 340},  {71, 340},  {72, 340},  {73, 340},  {74, 87},   {75, 87},   {76, 87},
        {77, 326},  {78, 85},   {79, 86},   {80, 84},   {81, 83},   {82, 83},   {83, 337},  {84, 339},  {85, 338},
        {86, 334},  {87, 334},  {88, 347},  {89, 343},  {90, 343},  {91, 343},  {92, 343},  {93, 22},   {94, 70},
        {95, 54},   {96, 76},   {97, 324},  {98, 362},  {99, 336},  {100, 350}, {101, 342}, {102, 88},  {103, 90},
        {104, 20},  {105, 389}, {110, 15},  {111, 349}, {112, 349}, {113, 378}, {114, 351}, {115, 343}, {116, 340},
        {117, 368}, {118, 372}, {119, 354}, {120, 353}, {121, 387}, {122, 343}, {123, 362}, {124, 343}, {125, 343},
        {126, 386}, {127, 127}, {128, 343},
    };
    // Pins the row count, so adding or dropping a row does not compile until this number is
    // changed too.
    static_assert(sizeof(kPairs) / sizeof(kPairs[0]) == 93);
    // Only the low 16 bits are compared, so 65542 is looked up as 6 and gives 322. An icon without
    // a row, such as 106, gives 343.
    const int16_t key = static_cast<int16_t>(icon);
    for (const auto& pair : kPairs)
        if (pair[0] == key) return pair[1] != 0 ? pair[1] : 343;
    return 343;
}

int VexilTextSizeClass(int size) {
    if (size <= 9) return 1;
    if (size == 10) return 2;
    if (size == 11) return 3;
    if (size == 12) return 4;
    // Sizes 13 to 20 share class 5, and 21 and above give 6. Zero and negative sizes have already
    // returned 1.
    if (size <= 20) return 5;
    return 6;
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomObject)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomObjectArray)
