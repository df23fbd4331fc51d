/*
 * Keeps the map's spots in one list and carries out the automation calls on them: adding,
 * deleting, selecting, reordering, making new spots and undoing edits. A spot is found by handle
 * in entries_, by COM identity in handles_, and by drawing position in order_; append and remove
 * change the three together, so code elsewhere goes through them or empties all three at once.
 * Changes reach the host as repaint requests and events. An event handler may edit the list or the
 * array it is given, so handles are looked up again after an event instead of being carried across
 * it.
 */
#include "chartview/control/spots/spot_list.h"

#include "chartview/spot_object.h"
#include "chartview/spot_shapes.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/mul_div.h"
#include "geostore/shapes/mom_string.h"
#include "geostore/shapes/picture_dispatch.h"
#include "geostore/shapes/picture_variant.h"
#include "geostore/tk_numeric.h"
#include "platform/com/exceptions.h"
#include "platform/com/stream.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace chartview {

namespace {

using MapLock = std::lock_guard<std::recursive_mutex>;

// Fires an event whose one argument is an in/out variant; the handler's changes stay in `value`.
void fireWithVariant(SpotListHost& host, com::DISPID id, com::Variant& value) {
    // The argument only points at value, so a handler that replaces the array writes straight into
    // the caller's variable, which is read again after the call.
    com::Variant arg = com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &value);
    host.fireSpotEvent(id, &arg, 1);
}

// Reads a spot property as a number. A property that cannot be read or converted gives the
// fallback, so one odd spot does not stop a loop over the list.
int32_t int32Of(com::IDispatch* spot, com::DISPID id, int32_t fallback = 0) {
    try {
        return com::getProperty(spot, id).toInt32();
    } catch (const com::OleException&) {
        return fallback;
    }
}

// An optional 32-bit argument: nullopt when left out or empty.
std::optional<int32_t> optionalInt(const com::VARIANT& v) {
    com::Variant value;
    // Follows a by-reference variant to its value first, so a variable passed by reference that
    // holds nothing counts as left out too.
    com::VariantCopyInd(&value, &v);
    if (value.isEmpty() || value.isMissing() || value.isNull()) return std::nullopt;
    return value.toInt32();
}

// A rectangle placed with its middle on its anchor.
constexpr uint32_t kCentredPlacement = 0x11;

// The text a text tool writes until the user edits it.
constexpr const char* kNewText = "テキスト";

// A text at a position: with a leader line, the box sits a little north-east of it.
CMomObject* makeTextShape(bool arrowed, int32_t lon, int32_t lat, uint32_t colour) {
    // The two rectangles are adopted, so the references made here are released when the function
    // returns.
    auto reference = com::Ptr<CMomRectangle>::adopt(
        new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(20, 20), 0x11));
    auto box = com::Ptr<CMomRectangle>::adopt(
        new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(400, 80), 0x20));
    auto* line = new CMomPointArray();
    line->Add(new CMomPoint256(lon, lat));
    // The line's first point is the spot's position and its second is where the text goes. With an
    // arrow, a text at (5000, 5000) gets its second point at (7000, 7000); without one both points
    // coincide.
    const int32_t shift = arrowed ? 2000 : 0;
    line->Add(new CMomPoint256(lon + shift, lat + shift));
    auto* text = new CMomString(reference.get(), line, box.get(), kNewText, colour, 0x11);
    text->Relink();
    text->SetArrowed(arrowed);
    return text;
}

}  // namespace

// ---- the list -----------------------------------------------------------------------------------

SpotList::SpotList(SpotListHost& host) : host_(host), context_(std::make_unique<QObject>()) {}

// Spots can outlive the list, since a program may hold references to them, and their watch
// callbacks capture this. They must be taken off before the list goes.
SpotList::~SpotList() {
    for (auto& [handle, entry] : entries_) unwatch(entry.spot);
}

// Registers a callback under this list's address, which unwatch uses as the key. A spot without
// ISpotObjectAccess stays in the list but reports no changes. The posted flag is captured by
// value, so the callback and the queued call share it without going through the list.
void SpotList::watch(const com::Ptr<com::IDispatch>& spot, int32_t handle) {
    auto access = spot.query<ISpotObjectAccess>();
    if (!access) return;
    access->watch(this, [this, handle, posted = changePosted_, context = context_.get()] {
        // Set before the early return below, so a change to a drawn spot still counts when a turn
        // is already waiting. One such change is enough to turn the whole batch into spotsChanged;
        // otherwise the batch ends in the lighter spotsAppended.
        if (handle <= drawnUpTo_) drawnChanged_ = true;
        // One repaint for any number of changes before the next turn.
        if (posted->exchange(true)) return;
        // The call is tied to context_, which the list owns: if the list is destroyed first, Qt
        // drops the pending call and the captured this is not used. It runs on the thread context_
        // lives in.
        QMetaObject::invokeMethod(
            context,
            [this, posted] {
                // Cleared before the host is told, so a change made during that call queues a turn
                // of its own instead of being lost.
                posted->store(false);
                if (std::exchange(drawnChanged_, false))
                    host_.spotsChanged();
                else
                    host_.spotsAppended();
            },
            Qt::QueuedConnection);
    });
}

void SpotList::unwatch(const com::Ptr<com::IDispatch>& spot) {
    if (auto access = spot.query<ISpotObjectAccess>()) access->unwatch(this);
}

// Null for an unknown handle, and so for 0, which handleOf answers for a spot that is not in the
// list; entryOf(handleOf(spot)) therefore needs only one check.
SpotList::Entry* SpotList::entryOf(int32_t handle) {
    auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : &it->second;
}

const SpotList::Entry* SpotList::entryOf(int32_t handle) const {
    auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : &it->second;
}

int32_t SpotList::newHandle() {
    // Counting on from the last handle keeps a deleted spot's handle from naming another spot soon
    // after; after 2^31 - 1 handles the count starts over, skipping the ones still in use.
    do {
        // Starts over at 1, not 0, because 0 means "not in the list" to callers.
        lastHandle_ = lastHandle_ == std::numeric_limits<int32_t>::max() ? 1 : lastHandle_ + 1;
    } while (entries_.count(lastHandle_));
    return lastHandle_;
}

// Puts a spot on top of the drawing order under a new handle, unselected. It does not check for a
// spot already listed, records no undo and tells the host nothing; those are left to the caller.
int32_t SpotList::append(const com::Ptr<com::IDispatch>& spot) {
    const int32_t handle = newHandle();
    Entry entry{spot, identityOf(spot.get()), false};
    // The identity is read here, before the entry is moved into the map on the next line.
    handles_[entry.identity] = handle;
    entries_.emplace(handle, std::move(entry));
    order_.push_back(handle);
    watch(spot, handle);
    return handle;
}

// Takes a spot out of the three containers, and does nothing for an unknown handle. Undo and the
// host are the caller's part, as with append.
void SpotList::remove(int32_t handle) {
    auto it = entries_.find(handle);
    if (it == entries_.end()) return;
    handles_.erase(it->second.identity);
    order_.erase(std::find(order_.begin(), order_.end(), handle));
    // The entry holds the last reference the list has; the spot may go with it.
    Entry doomed = std::move(it->second);
    unwatch(doomed.spot);
    // The entry is gone before doomed releases the spot at the end of the function, so a
    // destructor that runs then finds the list already without it.
    entries_.erase(it);
}

// Adding a spot a second time answers the handle it has, without moving it or recording another
// undo step.
int32_t SpotList::addSpotObject(com::IDispatch* spot) {
    if (!isModuleSpot(spot)) return 0;
    if (const int32_t handle = handleOf(spot)) return handle;
    com::Ptr<com::IDispatch> ref(spot);
    const int32_t handle = append(ref);
    undo_.push({lumvixUndoNew, ref, nullptr});
    host_.spotsAppended();
    return handle;
}

bool SpotList::deleteSpotAt(int32_t handle) {
    const Entry* entry = entryOf(handle);
    if (!entry) return false;
    // Own references are taken before remove, which destroys the entry that the pointer refers to.
    // The copy is made only when the undo buffer keeps entries, since cloning a spot would
    // otherwise be wasted work.
    com::Ptr<com::IDispatch> spot = entry->spot;
    com::Ptr<com::IDispatch> before = undo_.keeps() ? copyOf(spot.get()) : nullptr;
    remove(handle);
    undo_.push({lumvixUndoDelete, spot, before});
    host_.spotsChanged();
    return true;
}

// Empties the list in one go without recording undo steps, so editUndo cannot bring these spots
// back as deleteSpotAt's can. An empty list counts as success and causes no repaint.
bool SpotList::deleteSpotAll() {
    if (order_.empty()) return true;
    // Moved out first: releasing spots runs their destructors, which must see a consistent list.
    auto doomed = std::move(entries_);
    for (auto& [handle, entry] : doomed) unwatch(entry.spot);
    // A moved-from map is only certain to be valid, not empty, so it is cleared explicitly.
    entries_.clear();
    handles_.clear();
    order_.clear();
    doomed.clear();
    host_.spotsChanged();
    return true;
}

// Like deleteSpotAll, but drops the undo buffer and its pending source as well, which also hold
// references to spots, and does not ask the host to repaint.
void SpotList::releaseAll() {
    auto doomed = std::move(entries_);
    for (auto& [handle, entry] : doomed) unwatch(entry.spot);
    entries_.clear();
    handles_.clear();
    order_.clear();
    undo_.clear();
    undo_.clearSource();
    doomed.clear();
}

// Answers a run of spots in drawing order, cut off at the end of the list. With 5 spots, start 3
// and count 10 give the spots at positions 3 and 4; leaving out both arguments gives the whole
// list.
com::Variant SpotList::spotObjects(const com::VARIANT& start, const com::VARIANT& count) const {
    const int32_t first = optionalInt(start).value_or(0);
    const int32_t size = this->count();
    const int32_t wanted = optionalInt(count).value_or(size);
    if (first < 0 || wanted < 0) throw com::OleException(com::E_INVALIDARG);
    SpotRefs out;
    // Comparing i - first with wanted avoids the sum first + wanted, which could overflow for a
    // large count.
    for (int32_t i = first; i < size && i - first < wanted; ++i) out.push_back(entryOf(order_[i])->spot);
    return spotArray(out);
}

com::Ptr<com::IDispatch> SpotList::spotFromHandle(int32_t handle) const {
    const Entry* entry = entryOf(handle);
    return entry ? entry->spot : nullptr;
}

// Compares COM identities rather than interface pointers, because one object may be reached
// through different IDispatch pointers. Answers 0 for a null identity or a spot not in the list.
int32_t SpotList::handleOf(com::IDispatch* spot) const {
    com::IUnknown* identity = identityOf(spot);
    if (!identity) return 0;
    auto it = handles_.find(identity);
    return it == handles_.end() ? 0 : it->second;
}

SpotRefs SpotList::all() const {
    SpotRefs out;
    out.reserve(order_.size());
    for (int32_t handle : order_) out.push_back(entryOf(handle)->spot);
    return out;
}

// ---- selection ----------------------------------------------------------------------------------

int32_t SpotList::selectedCount() const {
    int32_t n = 0;
    for (const auto& [handle, entry] : entries_) n += entry.selected ? 1 : 0;
    return n;
}

// In drawing order, bottom first, so the arrays given to programs and events follow order_ and not
// the order in which spots were selected.
SpotRefs SpotList::selected() const {
    SpotRefs out;
    for (int32_t handle : order_)
        if (const Entry* e = entryOf(handle); e->selected) out.push_back(e->spot);
    return out;
}

com::Variant SpotList::selectedSpotObjects() const { return spotArray(selected()); }

bool SpotList::isSelected(com::IDispatch* spot) const {
    const Entry* entry = entryOf(handleOf(spot));
    return entry && entry->selected;
}

bool SpotList::selectSpotObject(const com::VARIANT* which) { return changeSelection(which, true); }
bool SpotList::deSelectSpotObject(const com::VARIANT* which) { return changeSelection(which, false); }

// Shared by selecting and deselecting. Only an argument that cannot be read gives false; spots
// outside the list, or already in the wanted state, are skipped, and if nothing is left to change
// it answers true without events. A spot named twice is reported once, as its second turn finds
// the state already set.
bool SpotList::changeSelection(const com::VARIANT* which, bool select) {
    SpotRefs listed;
    const SpotArgument kind = readSpotArgument(which, listed);
    if (kind == SpotArgument::Invalid) return false;
    if (kind == SpotArgument::All) listed = all();
    SpotRefs changed;
    for (const auto& spot : listed) {
        Entry* entry = entryOf(handleOf(spot.get()));
        if (!entry || entry->selected == select) continue;
        entry->selected = select;
        changed.push_back(entry->spot);
    }
    if (changed.empty()) return true;
    // The new state is complete before the host hears of it, and no entry pointer is used from
    // here on, so a handler may delete spots or change the selection again. The references in
    // changed keep the reported spots alive.
    host_.spotsChanged();
    com::Variant spots = spotArray(changed);
    fireWithVariant(host_, select ? lumvix_events::AfterSelect : lumvix_events::AfterDeSelect, spots);
    host_.fireSpotEvent(lumvix_events::AfterSelectionChanged, nullptr, 0);
    return true;
}

// ---- display ------------------------------------------------------------------------------------

void SpotList::setDispSpot(bool on) {
    if (dispSpot_ == on) return;
    dispSpot_ = on;
    host_.spotsChanged();
}

void SpotList::setDispSpotLabel(bool on) {
    if (dispSpotLabel_ == on) return;
    dispSpotLabel_ = on;
    host_.spotsChanged();
}

void SpotList::setDispSpotObjectMask(int32_t mask) {
    if (dispMask_ == mask) return;
    dispMask_ = mask;
    host_.spotsChanged();
}

bool SpotList::kindShown(int32_t type) const {
    // The host's menu switches point spots and figures apart: bDispSpot for the one, the mask for
    // the other.
    if (type == lumvixObjectNone) return dispSpot_;
    // A type passes if it shares a bit with the mask, so a mask of 0 hides the figures while
    // bDispSpot still governs the point spots.
    return (dispMask_ & type) != 0;
}

// ---- defaults of new spots ----------------------------------------------------------------------

void SpotList::applyDefaults(com::IDispatch* spot) {
    if (!spot) return;
    NewSpotStyle style = defaults_;
    // The host adjusts a copy, so what it fills in for this spot does not become part of the
    // stored defaults.
    host_.stockSpotStyle(style);
    // Pixels at 96 dots per inch into HIMETRIC (2540 to the inch).
    const int32_t drawWidth = geostore::mulDivOrMinusOne(style.lineWidth, 2540, 96);
    com::putProperty(spot, spot::ForeColor, style.foreColor);
    com::putProperty(spot, spot::BackColor, style.backColor);
    com::putProperty(spot, spot::LineColor, style.lineColor);
    com::putProperty(spot, spot::DrawWidth, drawWidth);
    com::putProperty(spot, spot::DrawStyle, style.drawStyle);
    com::putProperty(spot, spot::FillStyle, style.fillStyle);
    com::putProperty(spot, spot::TextColor, style.textColor);
    com::putProperty(spot, spot::TextAlign, style.textAlign);
    const int32_t type = int32Of(spot, spot::Type);
    if (type == lumvixObjectText || type == lumvixObjectTextWithoutArrow) {
        // The spot keeps a copy: later changes of the module's font apply to later spots only.
        if (com::Ptr<com::IDispatch> font = host_.defaultTextFont())
            com::putProperty(spot, spot::TextFont, com::Variant(font));
    }
    const int32_t lon = int32Of(spot, spot::Longitude), lat = int32Of(spot, spot::Latitude);
    com::putProperty(spot, spot::PrefCode, host_.prefCodeAt(lon, lat));
}

void SpotList::applyRouteStyle(com::IDispatch* spot) {
    // The style the suite's programs give the routes they put on the map: an orange line with a
    // white edge, 1 mm wide, and a round mark at the start and at the goal (no back colour: no
    // dark edge outside the white one).
    com::putProperty(spot, spot::ForeColor, int32_t{0x000080FF});
    com::putProperty(spot, spot::BackColor, int32_t{kNoColor});
    com::putProperty(spot, spot::LineColor, int32_t{0x00FFFFFF});
    com::putProperty(spot, spot::DrawWidth, int32_t{100});
    com::putProperty(spot, spot::DrawStyle, int16_t{lumvixDrawStyleSolid});
    com::putProperty(spot, spot::FillStyle, int16_t{lumvixFillStyleSolid});
    com::putProperty(spot, spot::EdgeBegin, int16_t{lumvixEdgeEllipse});
    com::putProperty(spot, spot::EdgeEnd, int16_t{lumvixEdgeEllipse});
    com::putProperty(spot, spot::EdgeBeginWidth, int32_t{300});
    com::putProperty(spot, spot::EdgeBeginHeight, int32_t{300});
}

// Builds a spot with its shape, position and style but does not list it; reportCreated does that.
// A point spot or a text uses the first position, a figure all of them. Null means there was no
// position, the host gave no spot, or the shape could not be made or set.
com::Ptr<com::IDispatch> SpotList::makeSpot(int32_t type, const std::vector<std::pair<int32_t, int32_t>>& positions) {
    if (positions.empty()) return nullptr;
    com::Ptr<com::IDispatch> spot = host_.newSpot();
    if (!spot) return nullptr;
    int32_t lon = positions[0].first, lat = positions[0].second;
    if (type != lumvixObjectNone) {
        auto access = spot.query<ISpotObjectAccess>();
        if (!access) return nullptr;
        // Map objects are built and handed over under the global lock. It ends with this block,
        // before the properties are put and the host is asked for its style.
        MapLock lock(*GetGlobalSyncObject());
        const bool text = type == lumvixObjectText || type == lumvixObjectTextWithoutArrow;
        auto shape = com::Ptr<CMomObject>::adopt(
            text ? makeTextShape(type == lumvixObjectText, lon, lat, static_cast<uint32_t>(defaults_.textColor))
                 : makeShape(type, positions));
        // Until setMapObject succeeds the smart pointer owns the shape, so a refused shape is
        // released on the way out.
        if (!shape || access->setMapObject(type, shape.get()) != com::S_OK) return nullptr;
        shape.detach();  // the spot holds it now
        // A figure's position is the middle of its box.
        int64_t west = lon, east = lon, south = lat, north = lat;
        for (const auto& [x, y] : positions) {
            west = std::min<int64_t>(west, x), east = std::max<int64_t>(east, x);
            south = std::min<int64_t>(south, y), north = std::max<int64_t>(north, y);
        }
        // The bounds are 64-bit because the sum of two coordinates may not fit in 32 bits. Corners
        // (100, 40) and (300, 80) put the spot at (200, 60).
        lon = static_cast<int32_t>((west + east) / 2);
        lat = static_cast<int32_t>((south + north) / 2);
    }
    com::putProperty(spot.get(), spot::Longitude, lon);
    com::putProperty(spot.get(), spot::Latitude, lat);
    applyDefaults(spot.get());
    if (type == lumvixObjectRoute) applyRouteStyle(spot.get());
    return spot;
}

// Makes an unlisted picture spot centred on the position. A null image, or a scale of zero or
// less, gives null, since neither yields a size on the map.
com::Ptr<com::IDispatch> SpotList::makePictureSpot(const QImage& image, int32_t longitude, int32_t latitude,
                                                   int32_t realScale) {
    if (image.isNull() || realScale <= 0) return nullptr;
    com::Ptr<com::IDispatch> spot = host_.newSpot();
    auto access = spot ? spot.query<ISpotObjectAccess>() : com::Ptr<ISpotObjectAccess>();
    if (!access) return nullptr;
    const com::Variant picture = geostore::PictureVariantOf(image);
    if (picture.vt != com::VT_DISPATCH || !picture.pdispVal) return nullptr;
    {
        MapLock lock(*GetGlobalSyncObject());
        // Pixels to 0.1 mm at 96 to the inch, then to the map's units at the scale shown now: a map
        // object's size, so the picture grows and shrinks with the map from then on.
        const CMomLometricSize paper(geostore::mulDivOrMinusOne(image.width(), 254, 96),
                                     geostore::mulDivOrMinusOne(image.height(), 254, 96));
        const CMomSize256 size = paper.GetSize256(realScale);
        auto* box = new CMomRectangle(new CMomPoint256(longitude, latitude), new CMomSize256(size.width, size.height),
                                      kCentredPlacement);
        auto shape = com::Ptr<CMomObject>::adopt(new CMomPictureDispatch(box, picture.pdispVal));
        if (access->setMapObject(lumvixObjectPicture, shape.get()) != com::S_OK) return nullptr;
        shape.detach();  // the spot holds it now
    }
    com::putProperty(spot.get(), spot::Longitude, longitude);
    com::putProperty(spot.get(), spot::Latitude, latitude);
    applyDefaults(spot.get());
    return spot;
}

// ---- spots the control makes --------------------------------------------------------------------

SpotRefs SpotList::reportCreated(const SpotRefs& made) {
    if (made.empty()) return {};
    com::Variant spots = spotArray(made);
    fireWithVariant(host_, lumvix_events::AfterCreateSpotObject, spots);
    SpotRefs kept, added;
    if (!spotsOfEventArray(spots, kept)) return {};
    for (const auto& spot : kept) {
        // The handler may have put them on the map itself, or put other spots into the array.
        if (!isModuleSpot(spot.get()) || contains(spot.get())) continue;
        append(spot);
        undo_.push({lumvixUndoNew, spot, nullptr});
        added.push_back(spot);
    }
    if (!added.empty()) host_.spotsChanged();
    return added;
}

int32_t SpotList::addRectangle(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
    com::Ptr<com::IDispatch> spot = makeSpot(lumvixObjectRectangle, {{lon1, lat1}, {lon2, lat2}});
    if (!spot) return 0;
    reportCreated({spot});
    // Looked up afterwards instead of taken from reportCreated, so the handle is also right when
    // the handler listed the spot itself, and 0 when the handler refused it.
    return handleOf(spot.get());
}

// ---- editing ------------------------------------------------------------------------------------

void SpotList::zOrder(int16_t how) {
    auto selectedAt = [&](std::size_t i) { return entryOf(order_[i])->selected; };
    const std::vector<int32_t> before = order_;
    switch (how) {
    case lumvixZOrderFront:
        std::stable_partition(order_.begin(), order_.end(), [&](int32_t h) { return !entryOf(h)->selected; });
        break;
    case lumvixZOrderBack:
        std::stable_partition(order_.begin(), order_.end(), [&](int32_t h) { return entryOf(h)->selected; });
        break;
    case lumvixZOrderForward:
        // From the top down, so a run of selected spots moves up one place as a whole.
        for (std::size_t i = order_.size(); i-- > 1;)
            if (selectedAt(i - 1) && !selectedAt(i)) std::swap(order_[i - 1], order_[i]);
        break;
    case lumvixZOrderBackward:
        // From the bottom up, for the same reason: the lowest spot of a selected run moves first
        // and makes room for the next.
        for (std::size_t i = 1; i < order_.size(); ++i)
            if (selectedAt(i) && !selectedAt(i - 1)) std::swap(order_[i - 1], order_[i]);
        break;
    default:
        return;
    }
    // A call that moves nothing, such as Front with nothing selected, causes no repaint.
    if (order_ != before) host_.spotsChanged();
}

// Deletes the selection after asking the host, which may shorten or replace the array. Unlike
// deleteSpotAt it works only while the list is editable and it fires events.
void SpotList::editDelete() {
    if (!editable_) return;
    SpotRefs chosen = selected();
    if (chosen.empty()) return;
    com::Variant spots = spotArray(chosen);
    fireWithVariant(host_, lumvix_events::BeforeDeleteSpotObject, spots);
    SpotRefs doomed;
    if (!spotsOfEventArray(spots, doomed)) return;  // the host emptied it: nothing is deleted
    bool removed = false, selectionChanged = false;
    for (const auto& spot : doomed) {
        // The handler may have deleted spots itself or named one twice; both give handle 0 here
        // and are skipped.
        const int32_t handle = handleOf(spot.get());
        if (!handle) continue;
        // Read before remove, since the selected flag goes with the entry.
        selectionChanged |= entryOf(handle)->selected;
        com::Ptr<com::IDispatch> before = undo_.keeps() ? copyOf(spot.get()) : nullptr;
        remove(handle);
        undo_.push({lumvixUndoDelete, spot, before});
        removed = true;
    }
    if (removed) host_.spotsChanged();
    if (selectionChanged) host_.fireSpotEvent(lumvix_events::AfterSelectionChanged, nullptr, 0);
}

// ---- undo ---------------------------------------------------------------------------------------

int16_t SpotList::queryEditUndo() const {
    if (!editable_) return 0;
    // The answer is 16 bits wide, so a larger count is reported as 32767 instead of wrapping to a
    // negative number.
    return static_cast<int16_t>(std::min<std::size_t>(undo_.size(), std::numeric_limits<int16_t>::max()));
}

// Takes back the newest step. Nothing is pushed while doing so, so an undo cannot itself be
// undone.
void SpotList::editUndo() {
    if (!editable_) return;
    // Taken off the buffer before the event, so a handler that calls editUndo again gets the step
    // before this one.
    std::optional<UndoEntry> entry = undo_.pop();
    if (!entry) return;
    {
        // The handler gets a variant of its own; putting another spot into it does not change
        // which spot is undone.
        com::Variant spot(entry->spot);
        com::Variant args[2] = {com::Variant(entry->type), com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &spot)};
        host_.fireSpotEvent(lumvix_events::BeforeEditUndo, args, 2);
    }
    // Applied to the list as the handler left it.
    bool selectionChanged = false;
    switch (entry->type) {
    case lumvixUndoNew:
        if (const int32_t handle = handleOf(entry->spot.get())) {
            selectionChanged = entryOf(handle)->selected;
            remove(handle);
        }
        break;
    case lumvixUndoModify:
        if (entry->before) restore(entry->spot.get(), entry->before.get());
        break;
    case lumvixUndoDelete:
        // The state is put back before the spot is listed again, while it is not yet watched by
        // the list. It returns with a new handle, unselected and on top, not at its old place.
        if (entry->before) restore(entry->spot.get(), entry->before.get());
        if (entry->spot && !contains(entry->spot.get())) append(entry->spot);
        break;
    default:
        return;
    }
    host_.spotsChanged();
    if (selectionChanged) host_.fireSpotEvent(lumvix_events::AfterSelectionChanged, nullptr, 0);
}

// Remembers one spot and its present state as the "before" of a change the program is about to
// make; setUndoDestination completes the step. The spot need not be in the list. An argument that
// means all spots, or names none, drops the remembered source.
void SpotList::setUndoSource(const com::VARIANT* source) {
    SpotRefs refs;
    switch (readSpotArgument(source, refs)) {
    case SpotArgument::All:
        undo_.clearSource();
        return;
    case SpotArgument::Invalid:
        throw com::OleException(com::E_INVALIDARG);
    case SpotArgument::Listed:
        break;
    }
    if (refs.size() > 1) throw com::OleException(com::E_INVALIDARG);
    if (refs.empty()) {
        undo_.clearSource();
        return;
    }
    undo_.setSource({refs[0], undo_.keeps() ? copyOf(refs[0].get()) : nullptr});
}

// Completes the step begun by setUndoSource, as a modification unless type says otherwise. Bad
// arguments throw before the source is touched, so the program can call again with it still in
// place.
void SpotList::setUndoDestination(const com::VARIANT* destination, const com::VARIANT* type) {
    int32_t kind = lumvixUndoModify;
    if (type) kind = optionalInt(*type).value_or(lumvixUndoModify);
    if (kind < lumvixUndoNew || kind > lumvixUndoDelete) throw com::OleException(com::E_INVALIDARG);
    SpotRefs refs;
    const SpotArgument form = readSpotArgument(destination, refs);
    if (form == SpotArgument::Invalid || refs.size() > 1) throw com::OleException(com::E_INVALIDARG);
    com::Ptr<com::IDispatch> changed = refs.empty() ? nullptr : refs[0];
    // The local copy keeps the source's references while the buffer's own is cleared, so a source
    // serves for one step even when no entry is recorded.
    const std::optional<UndoBuffer::Source> source = undo_.source();
    undo_.clearSource();
    if (!undo_.keeps()) return;
    switch (kind) {
    case lumvixUndoNew:
        if (changed) undo_.push({lumvixUndoNew, changed, nullptr});
        break;
    case lumvixUndoModify: {
        // Without a source there is no state to go back to.
        com::Ptr<com::IDispatch> target = changed ? changed : (source ? source->spot : nullptr);
        if (source && source->copy && target) undo_.push({lumvixUndoModify, target, source->copy});
        break;
    }
    case lumvixUndoDelete: {
        // For a deletion the source wins, with its earlier copy. Without one, the spot named now
        // is copied as it stands.
        com::Ptr<com::IDispatch> target = source ? source->spot : changed;
        com::Ptr<com::IDispatch> before = source ? source->copy : copyOf(changed.get());
        if (target && before) undo_.push({lumvixUndoDelete, target, before});
        break;
    }
    }
}

// The copy must be taken before the change is made, since editUndo restores from it. With a null
// copy, undoing a modification leaves the spot as it is.
void SpotList::recordUndo(int32_t type, const com::Ptr<com::IDispatch>& spot, com::Ptr<com::IDispatch> before) {
    undo_.push({type, spot, std::move(before)});
}

// A spot that cannot be cloned gives null instead of an error; the deletion then still goes ahead
// and its undo lists the spot again without restoring its state.
com::Ptr<com::IDispatch> SpotList::copyOf(com::IDispatch* spot) {
    if (!spot) return nullptr;
    try {
        return com::call(spot, spot::Clone).toDispatch();
    } catch (const com::OleException&) {
        return nullptr;
    }
}

void SpotList::restore(com::IDispatch* spot, com::IDispatch* copy) {
    if (!spot || !copy || spot == copy) return;
    // The spot's own stream carries every property but UserData, and its map object whole; loading
    // it in place keeps the object the host holds.
    auto target = com::Ptr<com::IDispatch>(spot).query<com::IPersistStream>();
    auto source = com::Ptr<com::IDispatch>(copy).query<com::IPersistStream>();
    if (!target || !source) return;
    com::Ptr<com::IStream> stream = com::createMemoryStream();
    if (source->Save(stream.get(), false) != com::S_OK) return;
    // Saving leaves the stream's position behind the written data, so it goes back to the start
    // before loading.
    if (stream->Seek(0, com::STREAM_SEEK_SET, nullptr) != com::S_OK) return;
    if (target->Load(stream.get()) != com::S_OK) return;
    try {
        com::putProperty(spot, spot::UserData, com::getProperty(copy, spot::UserData));
    } catch (const com::OleException&) {
    }
}

// ---- drawing and centring -----------------------------------------------------------------------

std::vector<SpotList::Shown> SpotList::shownSpots() const { return shownSpots(0, order_.size()); }

std::vector<SpotList::Shown> SpotList::shownSpots(size_t from, size_t count) const {
    std::vector<Shown> out;
    // Both limits hold without wrapping the unsigned numbers. With 10 spots, from 8 and count 5
    // stop at 10; from 12 leaves nothing to walk. The range counts positions in order_, so hidden
    // spots make the result shorter than count.
    const size_t to = from + std::min(count, order_.size() - std::min(from, order_.size()));
    for (size_t i = from; i < to; ++i) {
        const Entry* entry = entryOf(order_[i]);
        if (!kindShown(int32Of(entry->spot.get(), spot::Type))) continue;
        // A spot whose Visible cannot be read is treated as visible.
        if (int32Of(entry->spot.get(), spot::Visible, 1) == 0) continue;
        out.push_back({entry->spot, entry->selected});
    }
    return out;
}

// Starts with the spot's own position as an extent without size, which stays the answer for a
// point spot and for a figure whose rectangle is not available. False is only for an object that
// is not a spot of this module.
bool SpotList::extentOf(com::IDispatch* spot, SpotExtent& out) {
    if (!isModuleSpot(spot)) return false;
    out = SpotExtent{};
    const int32_t lon = int32Of(spot, spot::Longitude), lat = int32Of(spot, spot::Latitude);
    out.west = out.east = lon;
    out.north = out.south = lat;
    if (int32Of(spot, spot::Type) == lumvixObjectNone) return true;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    try {
        const bool ok = com::call(spot, spot::GetWholeRect, com::Variant::ref(&left), com::Variant::ref(&top),
                                  com::Variant::ref(&right), com::Variant::ref(&bottom))
                            .toBool();
        if (!ok) return true;
    } catch (const com::OleException&) {
        return true;
    }
    // The corners are sorted, not trusted to come in order: a top of 10 and a bottom of 50 give
    // north 50 and south 10.
    out = SpotExtent{std::min(left, right), std::max(top, bottom), std::max(left, right), std::min(top, bottom), false};
    return true;
}

}  // namespace chartview
