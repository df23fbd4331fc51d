/*
 * Draws, hit-tests, archives and exports labels made of separately placed characters. Drawing and
 * hit-testing of plain notes select the font on the graphic first and then hand over to the
 * character array, because boxes are measured in the selected font. Assignment, byte counts and
 * archive records are layered: a derived class handles its own fields and passes the rest to its
 * base. Export takes its text from the virtual GetString, so a road number goes out with generated
 * text through the same writer as the arrowed note.
 */
#include "geostore/notes/mom_char_set.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/stock_icon.h"
#include "geostore/shapes/vexil_record.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"

#include <cstdio>
#include <utility>

using geostore::kMomVersion10;
using framework::tagLE;
using geostore::kTagChar;

namespace {
// GetMomName reports these tags and LoadObject turns them back into classes, so changing one makes
// existing archives unreadable.
constexpr uint32_t kTagSet = tagLE("OCSB");
constexpr uint32_t kTagArrowed = tagLE("OCSA");
constexpr uint32_t kTagRoadNumber = tagLE("OCSR");
// The text field's length is one byte and counts at least one NUL, padded to even.
constexpr std::size_t kMaxVexilText = 253;

// The note's font, selected for as long as the scope lives.
class NoteFont {
public:
    NoteFont(CMomGraphic* g, int size, uint32_t code) : select_(g, g->CreateFont(size, code)) {}

private:
    CFontSelect select_;
};

void writeNoteRecord(framework::ByteStream* file, const MomPt& at, int sizeClass, std::string text) {
    if (text.size() > kMaxVexilText) {
        // The cut is found by walking from the start, because a Shift-JIS trail byte can look like
        // a single-byte character. With 252 bytes behind it, a two-byte character would end at
        // 254, so the text stops at 252.
        std::size_t cut = 0;
        while (cut < text.size()) {
            const std::size_t next = cut + text::cp932CharLength(text, cut);
            if (next > kMaxVexilText) break;
            cut = next;
        }
        text.resize(cut);
    }
    // Rounds up to an even length with room for at least one NUL: 4 bytes give 6, 5 give 6, and
    // 253 give 254. A 254-byte text would give 256, which no longer fits the length byte.
    const std::size_t field = (text.size() + 2) / 2 * 2;
    geostore::vexil::Record r;
    r.u8(7);
    r.u8(0);
    r.point(at);
    r.u8(static_cast<uint32_t>(sizeClass));
    r.u8(static_cast<uint32_t>(field));
    r.bytes.insert(r.bytes.end(), text.begin(), text.end());
    r.bytes.resize(r.bytes.size() + (field - text.size()), 0);
    r.writeTo(file);
}

// Gives a new point for the caller to hand on; the offsets count only when edged is set.
CMomLometricPoint* corner(int32_t x, int32_t y, int dx, int dy, bool edged) {
    return edged ? new CMomLometricPoint(x + dx, y + dy) : new CMomLometricPoint(x, y);
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomCharSet)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomCharSetArrowed)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomCharSetRoadNumber)

// ---- CMomCharSet -------------------------------------------------------------------------------

CMomCharSet& CMomCharSet::operator=(const CMomCharSet& o) {
    // Without this check RemoveAll would empty the source before it is copied.
    if (this == &o) return *this;
    chars_.RemoveAll();
    fontSize_ = o.fontSize_;
    chars_ = o.chars_;
    CMomObject::operator=(o);
    return *this;
}

uint32_t CMomCharSet::GetMomName() const { return kTagSet; }

int32_t CMomCharSet::GetBytes() const {
    // The array is a member, so sizeof(*this) already covers it; its size is taken off once to
    // balance the array's own count.
    return static_cast<int32_t>(sizeof(*this)) + chars_.GetBytes() - static_cast<int32_t>(sizeof(chars_));
}

void CMomCharSet::GetWholeRect(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) {
    throw framework::NotSupportedException("a note has no whole rectangle");
}

std::string CMomCharSet::GetString() const {
    std::string s;
    for (int32_t i = 0; i < chars_.GetSize(); ++i)
        if (CMomChar* c = chars_[i]) s += c->GetString();
    return s;
}

int CMomCharSet::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g) return 1;
    NoteFont font(g, fontSize_, GetCode());
    // The previous mode and colours are put back below in reverse order, while the font stays
    // selected until the scope ends.
    const int mode = g->SetBkMode(geostore::kTransparent);
    const COLORREF text = g->SetTextColor(g->GetTextColorFromCode(GetCode()));
    const COLORREF bk = g->SetBkColor(0xFFFFFF);
    const int result = chars_.DrawImage(s, g);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    g->SetBkMode(mode);
    return result;
}

int CMomCharSet::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    // The callback is asked before the graphic is checked, so a zero answer interrupts even a call
    // without a graphic. A null callback lets drawing go on.
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(12);
    if (!g) return 1;
    NoteFont font(g, fontSize_, GetCode());
    return chars_.DrawSelecter(s, g, proceed, window, user);
}

int CMomCharSet::Animate(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(12);
    if (!g) return 1;
    NoteFont font(g, fontSize_, GetCode());
    return chars_.Animate(s, g, proceed, window, user);
}

int CMomCharSet::DrawTracker(int32_t s, CMomGraphic* g) {
    if (!g) return 1;
    NoteFont font(g, fontSize_, GetCode());
    return chars_.DrawTracker(s, g);
}

// Characters are tried in array order under one font selection, so where boxes overlap the lower
// index wins.
int32_t CMomCharSet::firstHit(int32_t s, const CMomRectangle* rect, CMomGraphic* g) {
    if (!g) return -1;
    NoteFont font(g, fontSize_, GetCode());
    for (int32_t i = 0; i < chars_.GetSize(); ++i)
        if (CMomChar* c = chars_[i]; c && c->HitTestInside(s, rect, g)) return i;
    return -1;
}

int CMomCharSet::HitTestInside(int32_t s, const CMomRectangle* rect, CMomGraphic* g) {
    return firstHit(s, rect, g) >= 0 ? 1 : 0;
}

int32_t CMomCharSet::HitTestNode(int32_t s, const CMomRectangle* rect, CMomGraphic* g) {
    // Index 0 becomes 1, which keeps 0 free for a miss (-1 + 1). HitTestSide negates the same
    // number, so index 2 gives 3 here and -3 there.
    return firstHit(s, rect, g) + 1;
}

int32_t CMomCharSet::HitTestSide(int32_t s, const CMomRectangle* rect, CMomGraphic* g) {
    return -(firstHit(s, rect, g) + 1);
}

void CMomCharSet::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    const std::string text = GetString();
    if (text.empty() || !g) return;
    // The union has its larger y in top, so both rectangles are normalised before they are
    // intersected.
    const MomRect u = chars_.opGetUnionRect(s, g).normalised();
    if (clip) {
        const CMomRectangle::Rect c = clip->GetLometricRect(s);
        if (u.intersected(MomRect{c.left, c.top, c.right, c.bottom}.normalised()).isEmpty()) return;
    }
    MomPt at{(u.left + u.right) / 2, (u.top + u.bottom) / 2};
    g->LPtoDP(&at, 1);
    writeNoteRecord(file, at, VexilTextSizeClass(fontSize_), text);
}

void CMomCharSet::serializeCharSetLevel(framework::Archive& ar) {
    serializeLevel(
        ar, kMomVersion10, false,
        [&](framework::Archive& a, uint32_t) {
            if (a.isStoring()) {
                a << fontSize_ << static_cast<uint32_t>(chars_.GetSize());
                for (int32_t i = 0; i < chars_.GetSize(); ++i) chars_[i]->Serialize(a);
                return;
            }
            uint32_t count = 0;
            a >> fontSize_ >> count;
            // Old characters go first so that loading replaces them. RemoveAll also switches the
            // owning flag off, so AutoDelete has to come after it.
            chars_.RemoveAll();
            chars_.AutoDelete(true);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t tag = 0;
                a >> tag;
                // A character loads from after its tag, so the tag is consumed here. On a mismatch
                // the exception leaves the characters read so far in the array.
                if (tag != kTagChar)
                    throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a character record");
                chars_.Add(geostore::readNewObject(new CMomChar(), a));
            }
        },
        [&] { CMomObject::Serialize(ar); });
}

void CMomCharSet::Serialize(framework::Archive& ar) { serializeCharSetLevel(ar); }

CMomCharSet* CMomCharSet::LoadObject(framework::Archive& ar) {
    uint32_t tag = 0;
    ar >> tag;
    CMomCharSet* note = nullptr;
    if (tag == kTagSet)
        note = new CMomCharSet();
    else if (tag == kTagArrowed)
        note = new CMomCharSetArrowed();
    else if (tag == kTagRoadNumber)
        note = new CMomCharSetRoadNumber();
    else
        return nullptr;
    // Detaching passes the reference to the caller; otherwise the temporary pointer would release
    // the new note at the end of this statement.
    return geostore::readNewObject(note, ar).detach();
}

// ---- CMomCharSetArrowed ------------------------------------------------------------------------

CMomCharSetArrowed& CMomCharSetArrowed::operator=(const CMomCharSetArrowed& o) {
    if (this == &o) return *this;
    // The copy shares this point with its source, while the characters are cloned, so moving the
    // point in place shows in both notes.
    edge_ = o.edge_;
    arrowed_ = o.arrowed_;
    reserved_ = o.reserved_;
    CMomCharSet::operator=(o);
    return *this;
}

CMomCharSetArrowed::~CMomCharSetArrowed() = default;

uint32_t CMomCharSetArrowed::GetMomName() const { return kTagArrowed; }

int32_t CMomCharSetArrowed::GetBytes() const {
    // In the base method sizeof(*this) is the size of CMomCharSet whatever the real object is, so
    // this level adds the difference.
    return CMomCharSet::GetBytes() + static_cast<int32_t>(sizeof(*this) - sizeof(CMomCharSet)) +
           (edge_ ? edge_->GetBytes() : 0);
}

void CMomCharSetArrowed::SetEdgePosition(CMomPoint* point, bool arrowed) {
    edge_ = com::Ptr<CMomPoint>::adopt(point);
    arrowed_ = arrowed;
}

int CMomCharSetArrowed::DrawImage(int32_t s, CMomGraphic* g) {
    if (!CMomCharSet::DrawImage(s, g)) return 0;
    if (!g) return 1;
    // The base call has dropped its font by now, and the union rectangle below has to be measured
    // in the same one.
    NoteFont font(g, fontSize_, GetCode());
    if (!arrowed_ || !edge_) return 1;

    com::Ptr<CMomPointArray> line = com::make<CMomPointArray>();
    const MomRect u = chars_.opGetUnionRect(s, g);
    const int32_t L = u.left, R = u.right, T = u.top, B = u.bottom;
    const int32_t cx = (L + R) / 2;
    const int32_t ex = edge_->GetLometricX(s), ey = edge_->GetLometricY(s);
    const bool edged = g->HasCharEdge();
    auto add = [&](int32_t x, int32_t y, int dx, int dy) { line->Add(corner(x, y, dx, dy, edged)); };

    // The underline starts at the corner away from the edge point, so that it ends on the side
    // where the leader leaves.
    if (ex < cx) {
        add(R, B, 1, -1);
        add(L, B, -1, -1);
    } else {
        add(L, B, -1, -1);
        add(R, B, 1, -1);
    }
    bool toEdge = true;
    // T lies above B, as y grows upward. Take a box from (0,0) to (100,20) without character
    // edges. An edge point at (80,-30) is joined straight from (100,0). One at (80,50) is reached
    // by way of (100,20), so the leader climbs beside the text instead of crossing it. One at
    // (150,10) gives the closed path (0,0), (100,0), (100,20), (0,20), (0,0).
    if (ey >= B) {
        if (ey < T) {
            // Beside the text: a closed frame round it, no line out.
            if (ex < cx) {
                add(L, T, -1, 1);
                add(R, T, 1, 1);
                add(R, B, 1, -1);
            } else {
                add(R, T, 1, 1);
                add(L, T, -1, 1);
                add(L, B, -1, -1);
            }
            toEdge = false;
        } else if (L < ex && ex < R) {
            if (cx < ex)
                add(R, T, 1, -1);
            else
                add(L, T, -1, -1);
        }
    }
    // A clone goes in, so the temporary line never holds the note's own point.
    if (toEdge) line->Add(edge_->Clone());

    // One device pixel converted to logical units gives the pen width, which keeps the leader thin
    // at any mapping.
    MomExtent pixel{1, 0};
    g->DPtoLP(&pixel);
    CPenSelect pen(g, g->CreatePen(0, pixel.cx, g->GetColorFromCode(1)));
    g->Polyline(s, line.get());
    return 1;
}

int CMomCharSetArrowed::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window,
                                     intptr_t user) {
    return CMomCharSet::DrawSelecter(s, g, proceed, window, user) ? 1 : 0;
}

void CMomCharSetArrowed::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file,
                                    const CMomRectangle* clip) {
    const std::string text = GetString();
    if (text.empty() || !g || !edge_) return;
    if (clip && !clip->PtInRect(s, edge_.get())) return;
    MomPt at{edge_->GetLometricX(s), edge_->GetLometricY(s)};
    g->LPtoDP(&at, 1);
    // Subtracted after the conversion, so the shift is 16 device pixels whatever the scale: y 200
    // becomes 184.
    at.y -= 16;
    writeNoteRecord(file, at, 1, text);
}

void CMomCharSetArrowed::serializeArrowedLevel(framework::Archive& ar) {
    serializeLevel(
        ar, kMomVersion10, true,
        [&](framework::Archive& a, uint32_t) {
            if (a.isStoring()) {
                a << int32_t{arrowed_ ? 1 : 0} << reserved_;
                // The zero stands where a point's tag would be; without it the loader would take
                // the next level's tag for the point.
                if (edge_)
                    edge_->Serialize(a);
                else
                    a << uint32_t{0};
                return;
            }
            int32_t flag = 0;
            a >> flag >> reserved_;
            arrowed_ = flag != 0;
            // Cleared first so that a load that throws does not leave the old point behind.
            edge_ = nullptr;
            edge_ = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(a));
        },
        [&] { serializeCharSetLevel(ar); });
}

void CMomCharSetArrowed::Serialize(framework::Archive& ar) { serializeArrowedLevel(ar); }

// ---- CMomCharSetRoadNumber ---------------------------------------------------------------------

CMomCharSetRoadNumber& CMomCharSetRoadNumber::operator=(const CMomCharSetRoadNumber& o) {
    if (this == &o) return *this;
    roadType_ = o.roadType_;
    number_ = o.number_;
    CMomCharSetArrowed::operator=(o);
    return *this;
}

uint32_t CMomCharSetRoadNumber::GetMomName() const { return kTagRoadNumber; }

int32_t CMomCharSetRoadNumber::GetBytes() const {
    return CMomCharSetArrowed::GetBytes() + static_cast<int32_t>(sizeof(*this) - sizeof(CMomCharSetArrowed));
}

std::string CMomCharSetRoadNumber::GetString() const {
    const char* pattern = nullptr;
    if (roadType_ == 2 || roadType_ == 3)
        pattern = "国道%ld号";
    else if (roadType_ == 4 || roadType_ == 5)
        pattern = "県道%ld号";
    if (!pattern) return {};
    // The pattern's fixed text is 9 bytes in UTF-8 and the longest number 11 characters, so 64
    // bytes suffice. Type 2 with number 246 gives 国道246号, which is 9 bytes once converted to
    // Shift-JIS.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, static_cast<long>(number_));
    return text::utf8ToCp932(buffer, u'?');
}

int CMomCharSetRoadNumber::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue, intptr_t, intptr_t) {
    if (!g || !GetEdgePosition()) return 1;
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%d", number_);
    g->TextOut(s, GetEdgePosition(), buffer, n);
    return 1;
}

void CMomCharSetRoadNumber::Serialize(framework::Archive& ar) {
    serializeLevel(
        ar, kMomVersion10, true,
        [&](framework::Archive& a, uint32_t) {
            if (a.isStoring())
                a << roadType_ << number_;
            else
                a >> roadType_ >> number_;
        },
        [&] { serializeArrowedLevel(ar); });
}

int CMomCharSetRoadNumber::DrawImage(int32_t s, CMomGraphic* g) {
    CMomPoint* edge = GetEdgePosition();
    if (!g || !edge) return 1;
    edge->AddRef();  // the plate's own reference
    // The plate is built anew for each draw, so a changed number or road type shows the next time.
    // It adopts the reference added above and not the one the note holds.
    com::Ptr<CMomRoadPlate> plate = com::Ptr<CMomRoadPlate>::adopt(new CMomRoadPlate(edge, roadType_, number_));
    plate->Draw(s, g, nullptr, 0, 0);
    return 1;
}
