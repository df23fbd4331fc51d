/*
 * Draws and edits a text box joined by a polyline to a reference rectangle. The first point of the
 * line anchors the reference and the last anchors the box; Relink makes these ties, and both
 * copying and loading end with it. Hit numbers cover line and box in one sequence, which
 * HitTestNode builds and SetCursor and Track take apart. On a transparent background DrawMask has
 * to run before DrawImage, which then merges the box into the map and writes the text on top.
 */
#include "geostore/shapes/mom_string.h"

#include "geostore/geometry/relative_point.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/vexil_record.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"

#include <cstdlib>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {
const bool momStringRegistered = [] {
    CMomObject::SetMomObjectFactory(tagLE("OBSZ"), &CMomString::CreateObject);
    return true;
}();

// Sets the sign rather than toggling it: width 30 with sx = -1 becomes -30 and stays -30 on a
// second call. Factors other than 1 and -1 would also change the size.
void flipSize(CMomSize* size, int sx, int sy) {
    if (!size) return;
    size->width = sx * std::abs(size->width);
    size->height = sy * std::abs(size->height);
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomString)

std::string geostore::shapes::cp932Cut(std::string_view utf8, std::size_t limit) {
    // Characters that CP932 lacks become '?'. The cut falls between whole characters: with a limit
    // of 3, two double-byte characters give 2 bytes, since the second would end at 4.
    const std::string bytes = text::utf8ToCp932(utf8, u'?');
    std::size_t end = 0;
    while (end < bytes.size()) {
        const std::size_t next = end + text::cp932CharLength(bytes, end);
        if (next > limit) break;
        end = next;
    }
    return bytes.substr(0, end);
}

CMomString::CMomString(CMomRectangle* reference, CMomPointArray* line, CMomRectangle* box, const char* text,
                       uint32_t colour, uint32_t format)
    : reference_(reference), text_(text ? text : ""), colour_(colour), format_(format) {
    // The line's reference is taken over as it is, while the box gets an extra one for its
    // wrapper, so the caller still owns its own reference to the box.
    points_ = com::Ptr<CMomPointArray>::adopt(line);
    if (box) {
        box->AddRef();
        box_ = com::Ptr<CMomRectangleObject>::adopt(new CMomRectangleObject(box, 0));
    }
}

// Starts from empty members and leaves the work to the assignment.
CMomString::CMomString(const CMomString& o) : Derive() { *this = o; }

// Box and reference are duplicated, so moving or resizing the copy's rectangles does not touch the
// source.
CMomString& CMomString::operator=(const CMomString& o) {
    if (this == &o) return *this;
    box_ = nullptr;
    reference_ = nullptr;
    if (o.box_) {
        box_ = com::Ptr<CMomRectangleObject>::adopt(new CMomRectangleObject());
        *box_ = *o.box_;
    }
    if (o.reference_) reference_ = com::Ptr<CMomRectangle>::adopt(o.reference_->Clone());
    text_ = o.text_;
    colour_ = o.colour_;
    format_ = o.format_;
    arrowed_ = o.arrowed_;
    CMomPolyline::operator=(o);
    // Must follow the polyline assignment, which brings the points; they have to refer to this
    // object's rectangles, not to those of o.
    Relink();
    return *this;
}

CMomString::~CMomString() = default;

uint32_t CMomString::GetStaticName() { return tagLE("OBSZ"); }
uint32_t CMomString::GetMomName() const { return GetStaticName(); }
CMomObject* CMomString::CreateObject() { return new CMomString(); }
CMomObject* CMomString::Clone() const { return new CMomString(*this); }

// Relative points are given the current reference rectangle. Each anchor gets an extra reference
// because the point also stays in the array. With a single point, both rectangles hang on the same
// one.
void CMomString::Relink() {
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        if (auto* relative = dynamic_cast<CMomRelativePoint*>(points_->GetAt(i)))
            relative->SetRectangle(reference_.get());
    // Without points there is nothing to anchor to: the rectangles keep their own anchors.
    if (n == 0) return;
    if (reference_) {
        CMomPoint* first = points_->GetAt(0);
        first->AddRef();
        reference_->SetAnchor(first);
    }
    if (box_ && box_->GetRectangle()) {
        CMomPoint* last = points_->GetAt(n - 1);
        last->AddRef();
        box_->GetRectangle()->SetAnchor(last);
    }
}

int32_t CMomString::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (points_ ? points_->GetBytes() : 0) +
           static_cast<int32_t>(text_.size()) + (reference_ ? reference_->GetBytes() : 0) +
           (box_ ? box_->GetBytes() : 0);
}

void CMomString::Offset(int32_t s, const CMomSize* delta) {
    if (reference_) reference_->OffsetRect(s, delta);
}

void CMomString::GetWholeRect(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) {
    throw framework::NotSupportedException("a callout has no whole rectangle");
}

com::Variant CMomString::GetObject() { return com::Variant(text_); }

void CMomString::SetArrowed(bool on) {
    // Only the change from off to on sets the size to 20 by 20; switching on again keeps a size
    // changed since.
    if (!arrowed_ && on && reference_ && reference_->GetSize()) {
        reference_->GetSize()->width = 20;
        reference_->GetSize()->height = 20;
    }
    arrowed_ = on;
}

void CMomString::FlipRect(int sx, int sy) {
    if (box_ && box_->GetRectangle()) flipSize(box_->GetRectangle()->GetSize(), sx, sy);
    if (reference_) flipSize(reference_->GetSize(), sx, sy);
}

int CMomString::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g) return 1;
    // The line comes first so that box and text lie over its end.
    if (arrowed_) CMomPolyline::DrawImage(s, g);
    if (!box_ || !box_->GetRectangle()) return 1;
    {
        const bool opaque = g->GetBkMode() == geostore::kOpaque;
        // In transparent mode the background is black and is merged by OR, which leaves the map as
        // it is; in opaque mode the current background colour overwrites it.
        const COLORREF bk = g->SetBkColor(opaque ? g->GetBkColor() : 0);
        const int rop = g->SetROP2(opaque ? geostore::kR2CopyPen : geostore::kR2MergePen);
        box_->DrawImage(s, g);
        g->SetROP2(rop);
        g->SetBkColor(bk);
    }
    // The box is already drawn, so the text leaves the background between its strokes alone.
    const int mode = g->SetBkMode(geostore::kTransparent);
    const COLORREF text = g->SetTextColor(colour_);
    const int rop = g->SetROP2(geostore::kR2CopyPen);
    g->DrawText(s, box_->GetRectangle(), text_.c_str(), static_cast<int32_t>(text_.size()), format_);
    g->SetROP2(rop);
    g->SetTextColor(text);
    g->SetBkMode(mode);
    return 1;
}

// Nothing is needed in opaque mode, where DrawImage overwrites the map. Otherwise the pen ANDs:
// white leaves the map as it is and black clears it for the later OR.
int CMomString::DrawMask(int32_t s, CMomGraphic* g) {
    if (!g || g->GetBkMode() == geostore::kOpaque) return 1;
    if (!box_) return 1;
    const COLORREF text = g->SetTextColor(0);
    const COLORREF bk = g->SetBkColor(0xFFFFFF);
    const int rop = g->SetROP2(geostore::kR2MaskPen);
    box_->DrawMask(s, g);
    g->SetROP2(rop);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    return 1;
}

int CMomString::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (box_) box_->DrawSelecter(s, g, proceed, window, user);
    return arrowed_ ? CMomPolyline::DrawSelecter(s, g, proceed, window, user) : 1;
}

int CMomString::HitTestInside(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    return box_ ? box_->HitTestInside(s, hit, g) : 0;
}

// Box nodes are numbered after the line's: with 3 points, box node 2 is reported as 5. The offset
// applies even when the line is hidden, and 0 means no hit. The line is asked first, so it wins
// where both match.
int32_t CMomString::HitTestNode(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    if (arrowed_) {
        if (const int32_t node = CMomPolyline::HitTestNode(s, hit, g)) return node;
    }
    if (box_) {
        if (const int32_t k = box_->HitTestNode(s, hit, g)) return count() + k;
    }
    return 0;
}

int CMomString::SetCursor(int32_t hit) {
    if (hit > count()) {
        if (box_) box_->SetCursor(hit - count());
    } else if (arrowed_) {
        CMomPolyline::SetCursor(hit);
    }
    return 1;
}

// Reverses the numbering of HitTestNode: with 3 points, hit 5 goes to the box as 2. A hit on the
// line is ignored while the line is not shown.
int CMomString::Track(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t hit) {
    if (hit <= count()) return arrowed_ ? Track2(s, g, window, hit) : 0;
    return box_ ? box_->Track(s, g, window, hit - count()) : 0;
}

void CMomString::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    if (!g || count() == 0 || text_.empty()) return;
    const CMomPoint* first = points_->GetAt(0);
    // Only the first point decides: a text that starts outside the clip is left out whole, not
    // cut.
    if (clip && !clip->PtInRect(s, first)) return;
    // The one-byte length holds at most 254: 253 bytes of text and the terminating zero.
    const std::string bytes = geostore::shapes::cp932Cut(text_, 253);
    if (bytes.empty()) return;
    const MomPt at = devicePoint(s, g, 0);
    // Makes room for the terminating zero and rounds to an even count: 5 bytes give 6, 6 give 8
    // and 253 give 254.
    const std::size_t length = (bytes.size() + 2) / 2 * 2;
    geostore::vexil::Record r;
    r.u8(7);
    r.u8(0);
    r.point(at);
    r.u8(5);
    r.u8(static_cast<uint32_t>(length));
    r.bytes.insert(r.bytes.end(), bytes.begin(), bytes.end());
    // The text follows an 8-byte head; resizing fills the rest with zeros, which also terminates
    // the text.
    r.bytes.resize(8 + length, 0);
    r.writeTo(file);
}

void CMomString::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10;
        ar.writeText(text_);
        ar << colour_ << format_ << static_cast<uint32_t>(arrowed_ ? 1 : 0);
        // A rectangle starts with its own tag, so a zero word in that place marks a missing one.
        if (reference_)
            reference_->Serialize(ar);
        else
            ar << uint32_t{0};
        if (box_)
            box_->Serialize(ar);
        else
            ar << uint32_t{0};
        serializePolylineLevel(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion10) {
        text_ = ar.readText();
        uint32_t arrowed = 0;
        ar >> colour_ >> format_ >> arrowed;
        arrowed_ = arrowed != 0;
        reference_ = nullptr;
        uint32_t word = 0;
        // This word is the rectangle's tag when there is one. Its Serialize continues after the
        // tag, so the word must not be read again.
        ar >> word;
        if (word != 0) {
            reference_ = com::Ptr<CMomRectangle>::adopt(new CMomRectangle());
            reference_->Serialize(ar);
        }
        box_ = nullptr;
        ar >> word;
        if (word != 0) {
            box_ = com::Ptr<CMomRectangleObject>::adopt(new CMomRectangleObject());
            box_->Serialize(ar);
        }
        uint32_t polylineTag = 0;
        ar >> polylineTag;
    }
    serializePolylineLevel(ar);
    // Comes last because the points arrive with the polyline level; before that there is nothing
    // to anchor the rectangles to.
    Relink();
}
