/*
 * Draws, measures, hit-tests and stores map text as single characters, each with a code, an
 * alignment and a position, and as arrays of them. A character's code becomes bytes, then UTF-8
 * text; that text is measured under the character's own alignment, and the resulting box serves
 * the tracker, the hit test and the array's union. The moves for the white halo are kept in the
 * character behind a small spin lock, because several tiles may draw it at once. The array's
 * drawing methods stop at the first character that answers 0 yet still answer 1 themselves.
 */
#include "geostore/notes/mom_char.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_tag.h"
#include "geostore/tk_numeric.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"

#include <QtGui/QRegion>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

using geostore::kMomVersion10;
using framework::tagLE;
using geostore::kTagChar;

namespace {
// The frame of a character's tracker: a hatched band this many pixels wide round its box.
constexpr int kTrackerBorder = 4;

// Puts the context's text alignment back when the operation ends.
class AlignScope {
public:
    // The new alignment is set while previous_ is being initialised, since SetTextAlign returns
    // the one it replaces. A scope must therefore be opened before the text is measured or drawn.
    AlignScope(CMomGraphic* g, uint32_t align) : g_(g), previous_(g->SetTextAlign(align)) {}
    ~AlignScope() { g_->SetTextAlign(previous_); }

private:
    CMomGraphic* g_;
    uint32_t previous_;
};

// Drawing continues unless the client's callback answers 0.
void askToContinue(MomDrawContinue proceed, intptr_t window, intptr_t user, uint32_t code) {
    // A missing callback means carry on. A refusal does not come back as a return value but leaves
    // through ThrowDrawInterrupt, with the code telling which kind of object asked: 11 for a
    // character, 12 for an array.
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(code);
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomChar)

// ---- CMomChar ----------------------------------------------------------------------------------

CMomChar::CMomChar(CMomPoint* position, uint16_t character, int32_t alignment, uint32_t code)
    : Derive(code), character_(character), alignment_(alignment), position_(com::Ptr<CMomPoint>::adopt(position)) {}

CMomChar::CMomChar(const CMomChar& o) : Derive(o) { *this = o; }

// The copy shares the position point by taking a reference to it, and does not clone it. Scale 0
// in the first call marks the kept halo moves as not kept; the lock flag stays with its own
// object, as an atomic_flag cannot be copied.
CMomChar& CMomChar::operator=(const CMomChar& o) {
    if (this == &o) return *this;
    keepHaloMoves(0, {}, 0, 0, {});  // forgotten: worked out for the other position
    position_ = o.position_;
    CMomObject::operator=(o);
    character_ = o.character_;
    alignment_ = o.alignment_;
    return *this;
}

CMomChar::~CMomChar() = default;

uint32_t CMomChar::GetStaticName() { return kTagChar; }
uint32_t CMomChar::GetMomName() const { return kTagChar; }
CMomObject* CMomChar::Clone() const { return new CMomChar(*this); }

int32_t CMomChar::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (position_ ? position_->GetBytes() : 0);
}

// The array gets a clone of the position, so changes to its point do not reach the character. The
// caller owns the array; without a position there is none.
CMomPointArray* CMomChar::GetPoints(int32_t) {
    if (!position_) return nullptr;
    auto* points = new CMomPointArray();
    points->Add(position_->Clone());
    return points;
}

void CMomChar::Offset(int32_t s, const CMomSize* delta) {
    if (position_) position_->Offset(s, delta);
}

namespace {
// Holds a character's halo lock; tiles drawing at once wait a few instructions at most.
class HaloLock {
public:
    // The acquire here pairs with the release in the destructor, so a thread that gets the lock
    // sees the whole record the last one wrote. The lock is not recursive: code holding it must
    // not call keptHaloMoves or keepHaloMoves.
    explicit HaloLock(std::atomic_flag& busy) : busy_(busy) {
        while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~HaloLock() { busy_.clear(std::memory_order_release); }
    HaloLock(const HaloLock&) = delete;
    HaloLock& operator=(const HaloLock&) = delete;

private:
    std::atomic_flag& busy_;
};
}  // namespace

// The kept moves count only for the same scale, pixel size and lometric position, so moving the
// character makes them miss without any explicit reset. On a miss the output is left untouched.
bool CMomChar::keptHaloMoves(int32_t s, MomExtent pixel, int32_t x, int32_t y, MomPt (&moved)[9]) const {
    HaloLock lock(haloBusy_);
    if (!halo_.kept || halo_.realScale != s || halo_.pixelX != pixel.cx || halo_.pixelY != pixel.cy ||
        halo_.x != x || halo_.y != y)
        return false;
    for (int k = 0; k < 9; ++k) moved[k] = {halo_.moves[2 * k], halo_.moves[2 * k + 1]};
    return true;
}

// The record is built before the lock is taken, which keeps the locked part down to one
// assignment. A single move that does not fit 16 bits spoils the whole record: 40000 would come
// back as -25536, so kept turns false and the next lookup misses.
void CMomChar::keepHaloMoves(int32_t s, MomExtent pixel, int32_t x, int32_t y, const MomPt (&moved)[9]) const {
    HaloMoves kept{s, pixel.cx, pixel.cy, x, y, {}, s != 0};
    for (int k = 0; k < 9; ++k) {
        // A pixel is a few logical units: moves too large to keep are worked out every time.
        if (moved[k].x != int16_t(moved[k].x) || moved[k].y != int16_t(moved[k].y)) kept.kept = false;
        kept.moves[2 * k] = static_cast<int16_t>(moved[k].x);
        kept.moves[2 * k + 1] = static_cast<int16_t>(moved[k].y);
    }
    HaloLock lock(haloBusy_);
    halo_ = kept;
}

void CMomChar::GetWholeRect(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) {
    throw framework::NotSupportedException("a character has no whole rectangle");
}

// The code is given as a signed 16-bit number, so codes from 0x8000 up come out negative: 0xA082
// gives -24446.
com::Variant CMomChar::GetObject() {
    if (!position_) return com::Variant();
    return com::Variant(static_cast<int16_t>(character_));
}

// The low byte goes first, so a two-byte CP932 character is held with its lead byte in the low
// half: 0xA082 gives the bytes 82 A0. Codes below 0x100 give one byte.
std::string CMomChar::GetString() const {
    std::string bytes(1, static_cast<char>(character_ & 0xFF));
    if (character_ >= 0x100) bytes.push_back(static_cast<char>(character_ >> 8));
    return bytes;
}

std::string CMomChar::GetText() const { return text::cp932ToUtf8(GetString(), u'\uFFFD'); }

MomExtent CMomChar::measure(CMomGraphic* g) const {
    const std::string t = GetText();
    return g->GetOutputTextExtent(t.c_str(), static_cast<int32_t>(t.size()));
}

// The temporary pointer adds a reference and detach hands it to the rectangle, so the box shares
// the position and the character keeps its own reference. The graphic is used unchecked here; the
// callers in this file test it first.
CMomRectangle* CMomChar::GetRect(int32_t, CMomGraphic* g) {
    AlignScope align(g, static_cast<uint32_t>(alignment_));
    const MomExtent e = measure(g);
    return new CMomRectangle(com::Ptr<CMomPoint>(position_).detach(), new CMomLometricSize(e.cx, e.cy),
                             static_cast<uint32_t>(alignment_));
}

int CMomChar::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g || !position_) return 1;
    AlignScope align(g, static_cast<uint32_t>(alignment_));
    const std::string t = GetText();
    if (g->HasCharEdge()) {
        // A white halo about one pixel wide keeps the text readable over the map: the text moved
        // by a pixel's logical size each way. The moves are those of a copy of the position (the
        // note is drawn by several tiles at once), made only for a text the tile shows, and kept
        // for the next drawing at this scale and pixel size.
        const auto shifts = [&](MomPt (&moved)[9]) {
            // One device pixel is turned into logical units, so the halo stays about a pixel wide
            // at whatever mapping is in force.
            MomExtent pixel{1, 1};
            g->DPtoLP(&pixel);
            const int32_t x = position_->GetLometricX(s), y = position_->GetLometricY(s);
            if (keptHaloMoves(s, pixel, x, y, moved)) return;
            com::Ptr<CMomPoint> at = com::Ptr<CMomPoint>::adopt(position_->Clone());
            int k = 0;
            // The moves are numbered k = 3 * (i + 1) + (j + 1): k = 0 is one pixel back on both
            // axes, k = 4 is no move at all, and k = 5 moves by pixel.cy alone.
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j, ++k) {
                    CMomLometricSize there(pixel.cx * i, pixel.cy * j);
                    CMomLometricSize back(-pixel.cx * i, -pixel.cy * j);
                    if (!at) {
                        moved[k] = {there.width, there.height};
                        continue;
                    }
                    at->Offset(s, &there);
                    // What counts is the move the point really made, read back after Offset and
                    // measured from the original x and y, not the size that was asked for.
                    moved[k] = {geostore::wrapSub(at->GetLometricX(s), x), geostore::wrapSub(at->GetLometricY(s), y)};
                    at->Offset(s, &back);
                }
            }
            keepHaloMoves(s, pixel, x, y, moved);
        };
        g->TextOutEdged(s, position_.get(), t.c_str(), static_cast<int32_t>(t.size()), 0xFFFFFF, shifts);
        return 1;
    }
    g->TextOut(s, position_.get(), t.c_str(), static_cast<int32_t>(t.size()));
    return 1;
}

int CMomChar::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    askToContinue(proceed, window, user, 11);
    if (!g || !position_) return 1;
    AlignScope align(g, static_cast<uint32_t>(alignment_));
    const MomExtent e = measure(g);
    // The extents are made positive here, whereas GetRect passes them on with the sign they were
    // measured with.
    com::Ptr<CMomRectangle> box = com::Ptr<CMomRectangle>::adopt(
        new CMomRectangle(com::Ptr<CMomPoint>(position_).detach(), new CMomLometricSize(std::abs(e.cx), std::abs(e.cy)),
                          static_cast<uint32_t>(alignment_)));
    // With an exclusive-or pen, drawing the same box a second time takes it off again.
    const int rop = g->SetROP2(geostore::kR2XorPen);
    const int bk = g->SetBkMode(geostore::kTransparent);
    CPenSelect pen(g, g->CreatePen(5 /* null */, 1, 0xFFFFFF));
    CBrushSelect brush(g, g->CreateStockBrush(5 /* hollow */));
    const bool drawn = g->DrawFocusRect(s, box.get());
    g->SetBkMode(bk);
    g->SetROP2(rop);
    return drawn ? 1 : 0;
}

int CMomChar::DrawTracker(int32_t s, CMomGraphic* g) {
    if (!g || !position_) return 1;
    com::Ptr<CMomRectangle> box = com::Ptr<CMomRectangle>::adopt(GetRect(s, g));
    const CMomRectangle::Rect r = box->GetLometricRect(s);
    MomRect device{r.left, r.top, r.right, r.bottom};
    g->LPtoDP(&device);
    device = device.normalised();
    if (geostore::Canvas* canvas = g->GetCanvas()) {
        // Only the ring between the two rectangles is inverted, leaving the text box alone: a box
        // 20 by 12 pixels gets an outer one of 28 by 20. Inverting the same ring again restores
        // the pixels.
        const QRect inner = device.toQRect();
        const QRect outer = inner.adjusted(-kTrackerBorder, -kTrackerBorder, kTrackerBorder, kTrackerBorder);
        canvas->invertRegion(QRegion(outer).subtracted(QRegion(inner)));
    }
    return 1;
}

int CMomChar::HitTestInside(int32_t s, const CMomRectangle* rect, CMomGraphic* g) {
    if (!g || !position_ || !rect) return 0;
    com::Ptr<CMomRectangle> box = com::Ptr<CMomRectangle>::adopt(GetRect(s, g));
    return box->RectAndRect(s, rect) ? 1 : 0;
}

// Gives the position object itself with one added reference, not a clone, or null when there is
// none.
CMomPoint* CMomChar::GetNearestPoint(int32_t, const CMomPoint*) { return com::Ptr<CMomPoint>(position_).detach(); }

void CMomChar::Serialize(framework::Archive& ar) {
    serializeLevel(
        ar, kMomVersion10, false,
        [&](framework::Archive& a, uint32_t) {
            if (a.isStoring()) {
                a << character_ << alignment_;
                // A zero word takes the point's place when there is no position. The code and
                // alignment come first and must be read back in this same order.
                if (position_)
                    position_->Serialize(a);
                else
                    a << uint32_t{0};
                return;
            }
            a >> character_ >> alignment_;
            // Dropped before loading, so that a load that throws leaves no position instead of the
            // old one.
            position_ = nullptr;
            position_ = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(a));
        },
        [&] { CMomObject::Serialize(ar); });
}

// ---- CMomCharArray -----------------------------------------------------------------------------

CMomCharArray& CMomCharArray::operator=(const CMomCharArray& o) {
    // Without this test, assigning an array to itself would empty it, because RemoveAll runs
    // before the copying. Null entries are copied as null, which keeps the indexes the same.
    if (this == &o) return *this;
    RemoveAll();
    chars_.reserve(o.chars_.size());
    for (const com::Ptr<CMomChar>& c : o.chars_)
        chars_.push_back(com::Ptr<CMomChar>::adopt(c ? static_cast<CMomChar*>(c->Clone()) : nullptr));
    autoDelete_ = !chars_.empty();
    return *this;
}

CMomCharArray::~CMomCharArray() { RemoveAll(); }

int32_t CMomCharArray::Add(com::Ptr<CMomChar> c) {
    chars_.push_back(std::move(c));
    return GetSize() - 1;
}

void CMomCharArray::RemoveAll() {
    autoDelete_ = false;
    // The array is already empty when the characters are released at the end of the scope, so
    // nothing run by a release can see half-removed entries.
    std::vector<com::Ptr<CMomChar>> gone;
    gone.swap(chars_);
}

int32_t CMomCharArray::GetBytes() const {
    int32_t total = static_cast<int32_t>(sizeof(*this));
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c) total += c->GetBytes();
    return total;
}

// An empty array gives null, but an array whose characters all lack a position gives an empty
// point array. Points are cloned again because each character's own array is released at the end
// of its turn.
CMomPointArray* CMomCharArray::GetPoints(int32_t s) {
    if (chars_.empty()) return nullptr;
    com::Ptr<CMomPointArray> points = com::Ptr<CMomPointArray>::adopt(new CMomPointArray());
    for (const com::Ptr<CMomChar>& c : chars_) {
        if (!c) continue;
        com::Ptr<CMomPointArray> own = com::Ptr<CMomPointArray>::adopt(c->GetPoints(s));
        if (!own) continue;
        for (int32_t i = 0; i < own->GetSize(); ++i)
            if (CMomPoint* p = own->GetAt(i)) points->Add(p->Clone());
    }
    return points.detach();
}

void CMomCharArray::Offset(int32_t s, const CMomSize* delta) {
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c) c->Offset(s, delta);
}

MomRect CMomCharArray::opGetUnionRect(int32_t s, CMomGraphic* g) {
    if (chars_.empty() || !g) return MomRect{};
    // Held with y growing downwards while uniting, so that the usual rectangle rules apply.
    MomRect u;
    // The first box that is not empty starts the union; starting from a zero rectangle would
    // stretch it to the origin. One box with x from 10 to 30 and y from 20 to 40 ends as left 9,
    // top 41, right 31, bottom 19.
    bool any = false;
    for (const com::Ptr<CMomChar>& c : chars_) {
        if (!c || !c->GetPosition()) continue;
        com::Ptr<CMomRectangle> box = com::Ptr<CMomRectangle>::adopt(c->GetRect(s, g));
        const CMomRectangle::Rect r = box->GetLometricRect(s);
        const MomRect n = MomRect{r.left, r.top, r.right, r.bottom}.normalised();
        if (n.isEmpty()) continue;  // an empty box adds nothing to a union
        if (!any) {
            u = n;
            any = true;
        } else {
            u = {std::min(u.left, n.left), std::min(u.top, n.top), std::max(u.right, n.right),
                 std::max(u.bottom, n.bottom)};
        }
    }
    // Grown by 1 and given with the larger y in the top field, as lometric rectangles are held.
    return MomRect{u.left - 1, u.bottom + 1, u.right + 1, u.top - 1};
}

com::Variant CMomCharArray::GetObject() {
    if (chars_.empty()) return com::Variant();
    // The raw bytes of all positioned characters are joined before one conversion, so a lead byte
    // and its trail byte held as two characters still decode together.
    std::string bytes;
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c && c->GetPosition()) bytes += c->GetString();
    return com::Variant(text::cp932ToUtf8(bytes, u'\uFFFD'));
}

int CMomCharArray::DrawImage(int32_t s, CMomGraphic* g) {
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c && !c->DrawImage(s, g)) break;
    return 1;
}

int CMomCharArray::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    // The array asks once with code 12 before its loop, then each character asks again with 11, so
    // three characters mean four calls of the callback.
    askToContinue(proceed, window, user, 12);
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c && !c->DrawSelecter(s, g, proceed, window, user)) break;
    return 1;
}

int CMomCharArray::Animate(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    askToContinue(proceed, window, user, 12);
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c && !c->Animate(s, g, proceed, window, user)) break;
    return 1;
}

int CMomCharArray::DrawTracker(int32_t s, CMomGraphic* g) {
    for (const com::Ptr<CMomChar>& c : chars_)
        if (c && !c->DrawTracker(s, g)) break;
    return 1;
}

CMomPoint* CMomCharArray::GetNearestPoint(int32_t s, const CMomPoint* to) {
    if (!to) return nullptr;
    // A point at this distance or beyond is not chosen. The strict comparison below keeps the
    // earlier of two equal ones: distances 7, 3, 3 give the second character's point. The result
    // carries a reference for the caller, and is null when nothing qualifies.
    double bound = std::numeric_limits<int32_t>::max();
    com::Ptr<CMomPoint> nearest;
    for (const com::Ptr<CMomChar>& c : chars_) {
        if (!c) continue;
        com::Ptr<CMomPoint> p = com::Ptr<CMomPoint>::adopt(c->GetNearestPoint(s, to));
        if (!p) continue;
        const double d = p->GetDistance(s, to);
        if (d < bound) {
            bound = d;
            nearest = std::move(p);
        }
    }
    return nearest.detach();
}
