/*
 * Keeps pens, brushes and fonts in most-recently-used order so that they can be found again by
 * description. AddHead does not look for duplicates, so FindObject has to be asked first. A hit
 * moves to the head, which leaves the object unused the longest at the tail, where a full list
 * drops it. The returned pointers own nothing and may dangle once a later AddHead or RemoveAll
 * lets the object go.
 */
#include "geostore/gdi/gdi_object_list.h"

#include <string_view>

CGdiObjectList::~CGdiObjectList() { RemoveAll(); }

void CGdiObjectList::AddHead(std::shared_ptr<CGdiObject> object) {
    if (!object) return;
    std::lock_guard guard(lock_);
    // The floor of 1 also keeps the pop below from meeting an empty list. One call drops at most
    // one object: a full list of 6 goes to 5 and back to 6.
    const int limit = limit_ < 1 ? 1 : limit_;
    if (static_cast<int>(objects_.size()) >= limit) objects_.pop_back();
    objects_.push_front(std::move(object));
}

int CGdiObjectList::GetCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(objects_.size());
}

CGdiObject* CGdiObjectList::GetAt(int index) const {
    std::lock_guard guard(lock_);
    if (index < 0) return nullptr;
    // The index counts down along the list, so one past the end falls through to null; unlike a
    // find, this leaves the order alone.
    for (const auto& object : objects_)
        if (index-- == 0) return object.get();
    return nullptr;
}

bool CGdiObjectList::Contains(const CGdiObject* object) const {
    std::lock_guard guard(lock_);
    for (const auto& o : objects_)
        if (o.get() == object) return true;
    return false;
}

void CGdiObjectList::RemoveAll() {
    std::lock_guard guard(lock_);
    while (!objects_.empty()) objects_.pop_back();
}

template <class T, class Match>
T* CGdiObjectList::findAndMoveToHead(Match matches) {
    std::lock_guard guard(lock_);
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        auto* object = dynamic_cast<T*>(it->get());
        if (object && matches(*object)) {
            // splice relinks the node without copying the shared pointer, and returning at once
            // means the loop never continues from the moved position.
            objects_.splice(objects_.begin(), objects_, it);
            return object;
        }
    }
    return nullptr;
}

CPen* CPenList::FindObject(int style, int width, COLORREF color) {
    // The stock flag is not compared, so a stock pen can be returned. Comparing style as int lets
    // a number outside PenStyle simply find nothing.
    return findAndMoveToHead<CPen>([&](const CPen& pen) {
        const LogicalPen& d = pen.description();
        return static_cast<int>(d.style) == style && d.width == width && d.color == color;
    });
}

CPen* CPenList::FindObject(const LogicalPen& wanted, bool stock) {
    return findAndMoveToHead<CPen>([&](const CPen& pen) { return pen.isStock() == stock && pen.description() == wanted; });
}

CBrush* CBrushList::FindObject(const LogicalBrush& wanted, bool stock) {
    if (wanted.style == BrushStyle::MonoPattern || wanted.style == BrushStyle::CellPattern) return nullptr;
    return findAndMoveToHead<CBrush>([&](const CBrush& brush) {
        const LogicalBrush& d = brush.description();
        // The hatch counts for solid brushes too, so a request must carry the stored brush's hatch
        // value even though only hatched brushes draw it.
        return brush.isStock() == stock && d.style == wanted.style && d.color == wanted.color && d.hatch == wanted.hatch;
    });
}

namespace {

bool fontMatches(const LogicalFont& d, int height, std::string_view face, int weight, int italic, int underline,
                 int strikeOut, int escapement, int orientation) {
    return d.height == height && d.escapement == escapement && d.orientation == orientation && d.weight == weight &&
           d.italic == italic && d.underline == underline && d.strikeOut == strikeOut && d.faceName == face;
}

}  // namespace

CFont* CFontList::FindObject(int height, const char* face, int bold, int italic, int underline, int strikeOut,
                             int escapement, int orientation) {
    const std::string_view faceName = face ? std::string_view(face) : std::string_view();
    // Only these two weights can match here; a font stored with weight 500 is found only through
    // the LogicalFont overload.
    const int weight = bold ? 700 : 400;
    return findAndMoveToHead<CFont>([&](const CFont& font) {
        return fontMatches(font.description(), height, faceName, weight, italic, underline, strikeOut, escapement,
                           orientation);
    });
}

CFont* CFontList::FindObject(const LogicalFont& f) {
    return findAndMoveToHead<CFont>([&](const CFont& font) {
        return fontMatches(font.description(), f.height, f.faceName, f.weight, f.italic, f.underline, f.strikeOut,
                           f.escapement, f.orientation);
    });
}
