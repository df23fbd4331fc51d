#pragma once
// The map control's spots: the ordered list of spot objects on the map with their handles, the
// selection, the display switches for spots, the defaults of spots the control makes, the undo
// buffer, and the events these fire.
//
// Handles are ids of this list, never pointer values: a non-zero 32-bit number given to a spot when
// it joins the list and kept while it stays there; a spot that leaves and comes back gets a new one.
//
// Events are fired synchronously through the host, and a handler may call any member, this list's
// included (a host's AfterCreateSpotObject handler typically empties the map and adds its whole
// database list back). So no iterator or index is kept across an event: after a Before.../After...
// event the list acts on itself as it is then, adding only spots that are not on the map yet and
// deleting only spots that still are.
//
// Calls from the host that change the list (AddSpotObject, DeleteSpotAt, DeleteSpotAll and the
// selection calls) fire no create or delete event; AddRectangle is the one host call that fires
// AfterCreateSpotObject.
#include "chartview/chartview_ids.h"
#include "chartview/control/spots/spot_arrays.h"
#include "chartview/control/spots/undo_buffer.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <QImage>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace chartview {

// The control's defaults for the spots it makes. The four stock ones (fore and back colour, line
// and fill style) are the control's stock properties, asked from the host when a spot is made.
struct NewSpotStyle {
    int16_t lineWidth = 1;  // pixels; a spot keeps it as DrawWidth in HIMETRIC at 96 dots per inch
    int32_t lineColor = 0;
    int32_t foreColor = 0x00FFFFFF;
    int32_t backColor = kNoColor;
    int32_t textColor = 0;
    int16_t drawStyle = lumvixDrawStyleSolid;
    int16_t fillStyle = lumvixFillStyleSolid;
    int16_t textAlign = lumvixAlignBottomLeft;
};

// What the spot list needs from the control that owns it.
class SpotListHost {
public:
    virtual ~SpotListHost() = default;
    // Fires one of the control's events (arguments left to right; in/out arguments are by-reference
    // variants); returns after every handler ran.
    virtual void fireSpotEvent(com::DISPID id, const com::Variant* args, uint32_t count) = 0;
    // What the spots look like changed: draw them again over the map already drawn.
    virtual void spotsChanged() = 0;
    // Spots were put on top of the drawing order, or only spots not drawn yet changed (see
    // SpotList::setDrawnUpTo): what is drawn below them stands.
    virtual void spotsAppended() { spotsChanged(); }
    // A new spot object of the module (null when it cannot be made).
    virtual com::Ptr<com::IDispatch> newSpot() = 0;
    // The module's default text font; new text spots take a copy.
    virtual com::Ptr<com::IDispatch> defaultTextFont() = 0;
    // The administrative code at a position, as GetPrefCode answers it.
    virtual int32_t prefCodeAt(int32_t longitude, int32_t latitude) = 0;
    // Fills the stock defaults (foreColor, backColor, drawStyle, fillStyle) from the control.
    virtual void stockSpotStyle(NewSpotStyle& style) = 0;
};

// The extent of a spot in 1/256 arc-second.
struct SpotExtent {
    int32_t west = 0, north = 0, east = 0, south = 0;
    bool point = true;  // a point spot: its position, no area
};

class SpotList {
public:
    explicit SpotList(SpotListHost& host);
    ~SpotList();
    SpotList(const SpotList&) = delete;
    SpotList& operator=(const SpotList&) = delete;

    // ---- the list ------------------------------------------------------------------------------
    // Adds a spot object of this module at the top of the drawing order and answers its handle; the
    // spot's handle when it is on the map already; 0 for anything that is not a spot object.
    int32_t addSpotObject(com::IDispatch* spot);
    // False when no spot has the handle.
    bool deleteSpotAt(int32_t handle);
    bool deleteSpotAll();
    // Lets every spot, the undo entries and the undo source go without events or drawing (the
    // control closing).
    void releaseAll();
    int32_t count() const { return static_cast<int32_t>(order_.size()); }
    // Spots in drawing order as VT_ARRAY of VT_DISPATCH (VT_EMPTY for none). A start (from 0) and a
    // count, each optional, cut a slice; a negative one is E_INVALIDARG.
    com::Variant spotObjects(const com::VARIANT& start, const com::VARIANT& count) const;
    com::Ptr<com::IDispatch> spotFromHandle(int32_t handle) const;
    // 0 when the spot is not on the map.
    int32_t handleOf(com::IDispatch* spot) const;
    bool contains(com::IDispatch* spot) const { return handleOf(spot) != 0; }
    // The spots in drawing order (bottom first).
    SpotRefs all() const;

    // ---- selection -----------------------------------------------------------------------------
    int32_t selectedCount() const;
    com::Variant selectedSpotObjects() const;
    SpotRefs selected() const;
    bool isSelected(com::IDispatch* spot) const;
    // Missing, empty, null or an error value: every spot; a spot or an array of spots: those that
    // are on the map; any other type does nothing and answers false. AfterSelect (or AfterDeSelect)
    // with the spots whose state changed, then AfterSelectionChanged, when anything changed.
    bool selectSpotObject(const com::VARIANT* which);
    bool deSelectSpotObject(const com::VARIANT* which);

    // ---- display -------------------------------------------------------------------------------
    bool dispSpot() const { return dispSpot_; }
    void setDispSpot(bool on);
    bool dispSpotLabel() const { return dispSpotLabel_; }
    void setDispSpotLabel(bool on);
    int32_t dispSpotObjectMask() const { return dispMask_; }
    void setDispSpotObjectMask(int32_t mask);
    // Whether spots of a kind are drawn: point spots follow bDispSpot, figures the mask.
    bool kindShown(int32_t type) const;

    // ---- defaults of new spots -----------------------------------------------------------------
    // The control's own defaults (LineWidth, LineColor, TextColor, TextAlign); the stock ones are
    // the host's.
    NewSpotStyle& defaults() { return defaults_; }
    const NewSpotStyle& defaults() const { return defaults_; }
    // Gives a spot the control's defaults: styles, a text spot's font, and its PrefCode at its
    // position.
    void applyDefaults(com::IDispatch* spot);
    // The route style of the router tool's spots (over the defaults).
    static void applyRouteStyle(com::IDispatch* spot);
    // A new spot with the defaults, not on the map yet: a point spot (type 0) or a text at the first
    // position, or a figure the spot object builds from two or more positions (rectangle, ellipse,
    // line, ...). Null when it cannot be made.
    com::Ptr<com::IDispatch> makeSpot(int32_t type, const std::vector<std::pair<int32_t, int32_t>>& positions);
    // A new picture spot (lumvixObjectPicture) with the defaults, not on the map yet: the image
    // centred on the position, as large on the map as its pixels are on a screen at the real scale
    // (96 to the inch). Null for a null image or a scale that is not positive.
    com::Ptr<com::IDispatch> makePictureSpot(const QImage& image, int32_t longitude, int32_t latitude,
                                             int32_t realScale);

    // ---- spots the control makes ---------------------------------------------------------------
    // Reports made spots through AfterCreateSpotObject and, when the variant still holds an array of
    // spots afterwards, adds those of them that are not on the map yet, each with an undo entry.
    // Answers the spots added.
    SpotRefs reportCreated(const SpotRefs& made);
    // A rectangle spot with the defaults over the two corners, reported as above; its handle, or 0
    // when it did not stay on the map.
    int32_t addRectangle(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2);

    // ---- editing -------------------------------------------------------------------------------
    // False makes the list read-only for the user's edits (delete, undo); the host's calls still work.
    void setEditable(bool on) { editable_ = on; }
    bool editable() const { return editable_; }
    // Moves the selected spots in the drawing order (lumvixZOrderTypes); other values do nothing.
    void zOrder(int16_t how);
    // BeforeDeleteSpotObject with the selected spots; unless the handler emptied the variant, removes
    // those of its spots still on the map, each with an undo entry.
    void editDelete();
    bool queryEditDelete() const { return editable_ && selectedCount() > 0; }

    // ---- undo ----------------------------------------------------------------------------------
    // BeforeEditUndo with the newest entry's type and spot, then the entry is undone: a new spot
    // leaves the map, a changed spot takes back its state, a deleted spot comes back.
    void editUndo();
    int16_t queryEditUndo() const;
    void clearUndoBuffer() { undo_.clear(); }
    int16_t maxUndoBufferCount() const { return undo_.capacity(); }
    void setMaxUndoBufferCount(int16_t count) { undo_.setCapacity(count); }
    // The host's own entries: a spot before a change (empty clears it; an array of more than one
    // spot is E_INVALIDARG), then the changed spot and the kind of change (modify when left out).
    void setUndoSource(const com::VARIANT* source);
    void setUndoDestination(const com::VARIANT* destination, const com::VARIANT* type);
    // Records an entry for a change the control made (tools, the user's edits); the copy of the
    // spot before the change is taken by the caller with copyOf, before changing it.
    void recordUndo(int32_t type, const com::Ptr<com::IDispatch>& spot, com::Ptr<com::IDispatch> before);
    bool keepsUndo() const { return undo_.keeps(); }
    static com::Ptr<com::IDispatch> copyOf(com::IDispatch* spot);

    // ---- drawing and centring ------------------------------------------------------------------
    struct Shown {
        com::Ptr<com::IDispatch> spot;
        bool selected = false;
    };
    // The spots to draw, bottom first, after the display switches and each spot's Visible.
    std::vector<Shown> shownSpots() const;
    // The same of count positions of the drawing order from position from, for a drawing made a
    // part at a time; orderSize() positions in all.
    std::vector<Shown> shownSpots(size_t from, size_t count) const;
    size_t orderSize() const { return order_.size(); }
    // The spots before the position are drawn: a change of one of them is a change (spotsChanged),
    // of a spot after them an append (spotsAppended), since it is drawn when its turn comes.
    void setDrawnUpTo(size_t position) { drawnUpTo_ = position == 0 ? 0 : order_[std::min(position, order_.size()) - 1]; }
    // The extent of a spot object of this module; false for null or anything else.
    static bool extentOf(com::IDispatch* spot, SpotExtent& out);

private:
    struct Entry {
        com::Ptr<com::IDispatch> spot;
        com::IUnknown* identity = nullptr;
        bool selected = false;
    };
    Entry* entryOf(int32_t handle);
    const Entry* entryOf(int32_t handle) const;
    int32_t newHandle();
    // Appends without any event or undo entry; answers the handle.
    int32_t append(const com::Ptr<com::IDispatch>& spot);
    void remove(int32_t handle);
    // Sets the selection state of the listed spots (or of every spot) and fires the events.
    bool changeSelection(const com::VARIANT* which, bool select);
    // Restores a spot's state from a copy taken before a change.
    static void restore(com::IDispatch* spot, com::IDispatch* copy);

    // Watches a spot on the list: a change of any of its properties shows at the next turn of
    // the event loop (the spots are composed again over the map already drawn).
    void watch(const com::Ptr<com::IDispatch>& spot, int32_t handle);
    void unwatch(const com::Ptr<com::IDispatch>& spot);
    void spotChanged();

    SpotListHost& host_;
    // Lives on the thread that made the list: changes made elsewhere are handed to it.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<std::atomic<bool>> changePosted_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<int32_t> order_;  // handles, bottom first
    int32_t drawnUpTo_ = 0;       // the handle of the last spot drawn (handles grow with each append)
    bool drawnChanged_ = false;   // a drawn spot changed since the last report of changes
    std::unordered_map<int32_t, Entry> entries_;
    std::unordered_map<com::IUnknown*, int32_t> handles_;
    int32_t lastHandle_ = 0;
    bool dispSpot_ = true;
    bool dispSpotLabel_ = true;
    int32_t dispMask_ = lumvixObjectAll;
    NewSpotStyle defaults_;
    bool editable_ = true;
    UndoBuffer undo_;
};

}  // namespace chartview
