// The user's spot database seen on the map: the view keeps the spots the database band shows, puts
// them into the control, and turns what the user does to spots on the map into changes of the
// database through the frame's engine control. The control's own undo stays off: undo is the
// engine's.
#include "chartview/chartview_ids.h"
#include "chartview/shared/spot_data_object.h"
#include "geostore/mul_div.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"
#include "platform/docview/document.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/mapview/map_view_events.h"
#include "torvek/app/viewhost/edit_commands.h"
#include "torvek/app/mapview/map_spot_commands.h"
#include "torvek/app/mapview/torvek_map_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace torvek {

namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;
namespace G = recgrid::engine;
namespace R = chartview::route_list;

constexpr const char* kNewSpotLabel = "新しいスポット";
// A route drawn with 新しいルート is named after the command that drew it.
constexpr const char* kNewRouteLabel = "新しいルート";
constexpr int kLabelCandidates = 10000;
constexpr int32_t kHimetricPerInch = 2540;
constexpr int32_t kLayoutDpi = 96;
// Below an icon the label keeps this many pixels of space; without one it sits this far down.
constexpr int32_t kLabelGap = 5;
constexpr int32_t kLabelOffsetWithoutIcon = 21;

using Spots = std::vector<com::Ptr<com::IDispatch>>;

// The object a variant holds; null for nothing or anything else.
com::Ptr<com::IDispatch> objectOf(const com::Variant& value) {
    if (value.vt != com::VT_DISPATCH && value.vt != com::VT_UNKNOWN)
        return {};
    return value.toDispatch();
}

// The spots of an array variant (of VT_DISPATCH, or of VT_VARIANT holding objects), lower to upper
// bound; null elements and anything else are left out.
Spots spotsOf(const com::VARIANT& value) {
    Spots spots;
    for (const com::Variant& element : com::arrayElements(value))
        if (com::Ptr<com::IDispatch> spot = objectOf(element))
            spots.push_back(std::move(spot));
    return spots;
}

bool holdsSpots(const com::VARIANT* value) { return value && !spotsOf(*value).empty(); }

// A copy of the array for the engine: it keeps what it is handed, the event's array stays the control's.
com::Variant copyOf(const com::VARIANT& value) {
    com::Variant copy;
    com::check(com::VariantCopy(&copy, &value));
    return copy;
}

// How long a reload waits before it asks again for a part the list has not read yet.
constexpr int kSpotWaitMs = 4;

// The steps of a spot reload come after every paint waiting (the widgets' paints are posted at low
// priority) and after the input that came meanwhile.
constexpr int kSpotReloadPriority = static_cast<int>(Qt::LowEventPriority) - 1;

QEvent::Type spotReloadEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class SpotReloadRunner : public QObject {
public:
    SpotReloadRunner(QObject* parent, std::function<void()> step) : QObject(parent), step_(std::move(step)) {}
    bool event(QEvent* event) override {
        if (event->type() != spotReloadEventType())
            return QObject::event(event);
        posted_ = false;
        ui::guarded(step_);
        return true;
    }
    void post() {
        if (posted_)
            return;
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(spotReloadEventType()), kSpotReloadPriority);
    }
    void postLater() {
        if (later_)
            return;
        later_ = true;
        QTimer::singleShot(kSpotWaitMs, this, [this] {
            later_ = false;
            post();
        });
    }

private:
    std::function<void()> step_;
    bool posted_ = false;
    bool later_ = false;
};

// How many replaced spots are let go of between two looks at the clock.
constexpr size_t kRetiredSlice = 512;

// A reload's first part, and the bounds of the parts after it (sized to the time they take).
constexpr int32_t kFirstSpotPart = 256;
constexpr int32_t kSpotPartAtLeast = 16;
constexpr int32_t kSpotPartAtMost = 8192;

// Hints that read or change the spots in the control.
bool touchesSpots(MapViewHint hint) {
    return hint == MapViewHint::Everything || hint == MapViewHint::ClearSpots || hint == MapViewHint::AddSpots ||
           hint == MapViewHint::LayOutLabels;
}

}  // namespace

void RunMapCommand(const std::function<void()>& work) { ui::guarded(work); }

com::Ptr<com::IDispatch> CTorvekMapView::spotEngine() const {
    if (spotDatabase_.engine)
        return spotDatabase_.engine();
    ViewHost* host = Host();
    return com::Ptr<com::IDispatch>(host ? host->Engine() : nullptr);
}

bool CTorvekMapView::isDatabaseOpen() const {
    const com::Ptr<com::IDispatch> engine = spotEngine();
    return engine && com::call(engine.get(), G::IsDBOpen).toInt32() != 0;
}

bool CTorvekMapView::isDatabaseReadOnly() const {
    const com::Ptr<com::IDispatch> engine = spotEngine();
    return engine && com::call(engine.get(), G::IsDBOpen).toInt32() != 0 &&
           com::getProperty(engine.get(), G::DBFlag).toInt32() == 1;
}

void CTorvekMapView::refuseWhenReadOnly() const {
    if (isDatabaseReadOnly()) throw std::runtime_error(DatabaseNotEditableMessage(spotEngine().get()));
}

void CTorvekMapView::updateSelf(std::initializer_list<MapViewHint> hints) {
    for (MapViewHint hint : hints)
        OnUpdate(nullptr, hintValue(hint), nullptr);
}

void CTorvekMapView::updateOthers(std::initializer_list<MapViewHint> hints) {
    if (docview::Document* document = GetDocument())
        for (MapViewHint hint : hints)
            document->UpdateAllViews(this, hintValue(hint));
}

void CTorvekMapView::postSpotReloadStep(bool later) {
    if (!spotReloadRunner_)
        spotReloadRunner_ = new SpotReloadRunner(this, [this] { runSpotReloadStep(); });
    auto* runner = static_cast<SpotReloadRunner*>(spotReloadRunner_);
    if (later)
        runner->postLater();
    else
        runner->post();
}

void CTorvekMapView::releaseRetiredSpots() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begun = Clock::now();
    while (!spotRetired_.empty() && Clock::now() - begun < std::chrono::milliseconds(kSpotReloadStepMs / 4)) {
        const size_t keep = spotRetired_.size() - std::min(spotRetired_.size(), kRetiredSlice);
        spotRetired_.resize(keep);
    }
}

void CTorvekMapView::runSpotReloadStep() {
    using Clock = std::chrono::steady_clock;
    // Only once the map has let go of them too: until then dropping them costs nothing.
    if (!spotRetired_.empty() && (spotReload_ == SpotReload::More || spotReload_ == SpotReload::Idle)) {
        releaseRetiredSpots();
        if (!spotRetired_.empty())
            postSpotReloadStep();
    }
    switch (spotReload_) {
    case SpotReload::Idle:
        return;
    case SpotReload::Read: {
        // The part is asked for again while the list reads it; the spots made on the map since
        // the reading began stay in the list for the showing.
        if (!spotReadBegun_) {
            spotReadBegun_ = true;
            spotRetired_.insert(spotRetired_.end(), std::make_move_iterator(spotList_.begin()),
                                std::make_move_iterator(spotList_.end()));
            spotList_.clear();
        }
        spotPartAt_ = 0;
        spotPartSize_ = kFirstSpotPart;
        std::optional<Spots> first;
        try {
            first = readSpotPart(0, spotPartSize_);
        } catch (...) {
            // The showing is the next step, whatever the reading throws.
            spotReload_ = SpotReload::Show;
            postSpotReloadStep();
            throw;
        }
        if (spotReload_ != SpotReload::Read || !spotReadBegun_)
            return;  // ended, or begun again with its own step posted, meanwhile
        if (!first) {
            spotWaiting_ = true;
            postSpotReloadStep(true);
            return;
        }
        spotReload_ = SpotReload::Show;
        spotPart_ = std::move(*first);
        spotPartAt_ = static_cast<int32_t>(spotPart_.size());
        postSpotReloadStep();
        return;
    }
    case SpotReload::Show: {
        // The map emptied and redrawn; the spots made on the map since the reading began go back
        // with the first part.
        Spots part = std::move(spotList_);
        part.insert(part.end(), spotPart_.begin(), spotPart_.end());
        spotList_.clear();
        spotPart_.clear();
        // Idle while the map is emptied and redrawn: these updates are the reload's own.
        spotReload_ = SpotReload::Idle;
        updateSelf({MapViewHint::ClearSpots, MapViewHint::Redraw});
        updateOthers({MapViewHint::ClearSpots, MapViewHint::Redraw});
        if (!spotRetired_.empty())
            postSpotReloadStep();
        if (spotPartAt_ == 0) {
            showSpotPart(part);
            endSpotReload();
            return;
        }
        spotReload_ = SpotReload::More;
        postSpotReloadStep();
        showSpotPart(part);
        return;
    }
    case SpotReload::More: {
        const Clock::time_point begun = Clock::now();
        try {
            do {
                const Clock::time_point partBegun = Clock::now();
                const std::optional<Spots> read = readSpotPart(spotPartAt_, spotPartSize_);
                if (spotReload_ != SpotReload::More)
                    return;  // the list changed while it was read: that reload is posted
                if (!read) {
                    spotWaiting_ = true;
                    postSpotReloadStep(true);
                    return;
                }
                const Spots& part = *read;
                if (part.empty()) {
                    endSpotReload();
                    return;
                }
                spotPartAt_ += static_cast<int32_t>(part.size());
                showSpotPart(part);
                // The next part as large as half a step takes at this part's pace.
                const int64_t took =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - partBegun).count();
                const int64_t each = std::max<int64_t>(1, took / static_cast<int64_t>(part.size()));
                spotPartSize_ = static_cast<int32_t>(
                    std::clamp<int64_t>(int64_t{kSpotReloadStepMs} * 1000 / 2 / each, kSpotPartAtLeast, kSpotPartAtMost));
            } while (Clock::now() - begun < std::chrono::milliseconds(kSpotReloadStepMs / 2));
        } catch (...) {
            // A list that cannot be read further shows what was read.
            endSpotReload();
            throw;
        }
        postSpotReloadStep();
        return;
    }
    }
}

std::optional<Spots> CTorvekMapView::readSpotPart(int32_t start, int32_t count) {
    com::Variant spots;
    if (spotDatabase_.bandSpotPart) {
        spots = spotDatabase_.bandSpotPart(start, count);
    } else if (spotDatabase_.bandSpots) {
        // Read whole: it is all one part.
        if (start == 0)
            spots = spotDatabase_.bandSpots();
    } else if (ViewHost* host = Host()) {
        spots = host->Databases().GetDatabaseBandSpotPart(start, count);
    }
    if (spots.vt == com::VT_NULL)
        return std::nullopt;
    return spotsOf(spots);
}

void CTorvekMapView::showSpotPart(const Spots& part) {
    com::IDispatch* map = GetControl().get();
    spotList_.insert(spotList_.end(), part.begin(), part.end());
    if (!map)
        return;
    Spots added;
    added.reserve(part.size());
    for (const auto& spot : part) {
        if (com::call(map, L::AddSpotObject, com::Variant(spot)).toInt32() != 0)
            added.push_back(spot);
    }
    for (const auto& spot : added)
        ApplyLabelLayout(spot.get());
}

void CTorvekMapView::endSpotReload() {
    spotReload_ = SpotReload::Idle;
    spotPart_.clear();
    OnResetUndo();
    dropRouteWhoseRecordIsGone();
    // The document's other views take the list as a whole, once it is read.
    updateOthers({MapViewHint::AddSpots, MapViewHint::LayOutLabels});
    com::IDispatch* map = GetControl().get();
    if (map && ui::testReportAsked())
        ui::reportTestEvent(std::string(kEventMapSpots) + " " +
                            std::to_string(com::call(map, L::GetSpotObjectCount).toInt32()));
}

void CTorvekMapView::FinishSpotReload() {
    while (spotReload_ != SpotReload::Idle) {
        spotWaiting_ = false;
        runSpotReloadStep();
        if (spotWaiting_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the list still reads its part
    }
}

void CTorvekMapView::OnUpdate(docview::View* sender, long hint, QObject* object) {
    // Whatever changes the spots on the map starts from the database's spots, never a set the
    // reload is about to replace.
    if (touchesSpots(static_cast<MapViewHint>(hint)) && IsReloadingSpots())
        ui::guarded([this] { FinishSpotReload(); });
    CTKMapView::OnUpdate(sender, hint, object);
    com::IDispatch* map = GetControl().get();
    if (!map)
        return;
    ui::guarded([&] {
        switch (static_cast<MapViewHint>(hint)) {
        case MapViewHint::Everything:
            updateSelf(
                {MapViewHint::ClearSpots, MapViewHint::AddSpots, MapViewHint::LayOutLabels, MapViewHint::Redraw});
            break;
        case MapViewHint::Redraw:
            com::call(map, L::Refresh);
            UpdateDocumentTitle();
            break;
        case MapViewHint::ClearSpots:
            if (com::call(map, L::GetSpotObjectCount).toInt32() > 0)
                com::call(map, L::DeleteSpotAll);
            break;
        case MapViewHint::AddSpots:
            for (const auto& spot : spotList_)
                com::call(map, L::AddSpotObject, com::Variant(spot));
            OnResetUndo();
            break;
        case MapViewHint::LayOutLabels:
            for (const auto& spot : spotsOf(com::call(map, L::GetSpotObject, com::Variant::missing(),
                                                      com::Variant::missing())))
                ApplyLabelLayout(spot.get());
            break;
        default:
            break;
        }
    });
}

void CTorvekMapView::ApplyLabelLayout(com::IDispatch* spot) {
    const bool locked = com::getProperty(spot, S::Lock).toBool();
    com::putProperty(spot, S::Lock, false);
    if (com::getProperty(spot, S::Type).toInt32() != chartview::lumvixObjectNone) {
        com::putProperty(spot, S::Picture, com::Variant());
        com::putProperty(spot, S::IconVisible, false);
        com::putProperty(spot, S::LabelVisible, false);
    } else {
        const com::Ptr<com::IDispatch> picture = objectOf(com::getProperty(spot, S::Picture));
        int32_t offset = geostore::mulDivOrMinusOne(kLabelOffsetWithoutIcon, kHimetricPerInch, kLayoutDpi);
        if (picture) {
            const int32_t height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT).toInt32();
            const int32_t pixels = height / 2 * kLayoutDpi / kHimetricPerInch;
            offset = geostore::mulDivOrMinusOne(pixels + kLabelGap, kHimetricPerInch, kLayoutDpi);
        }
        com::putProperty(spot, S::OffsetY, offset);
    }
    if (com::IFontDisp* font = LabelFont(labelFontIndex_))
        com::putProperty(spot, S::Font, com::Variant(com::Ptr<com::IDispatch>(font)));
    com::putProperty(spot, S::Lock, locked);
}

void CTorvekMapView::SetLabelFontIndex(int32_t index) {
    if (index < 0 || index >= kLabelFontCount || index == labelFontIndex_)
        return;
    labelFontIndex_ = index;
    updateSelf({MapViewHint::Everything});
}

std::string CTorvekMapView::MakeUniqueSpotLabel(com::IDispatch* spot) {
    FinishSpotReload();
    std::string base = com::getProperty(spot, S::Label).toString();
    if (base.empty())
        base =
            com::getProperty(spot, S::Type).toInt32() == chartview::lumvixObjectRoute ? kNewRouteLabel : kNewSpotLabel;
    // The labels on the map are read once: the candidates are tried against that set.
    std::unordered_set<std::string> taken;
    if (com::IDispatch* map = GetControl().get()) {
        for (const auto& onMap :
             spotsOf(com::call(map, L::GetSpotObject, com::Variant::missing(), com::Variant::missing())))
            taken.insert(com::getProperty(onMap.get(), S::Label).toString());
    }
    std::string candidate;
    for (int n = 0; n < kLabelCandidates; ++n) {
        candidate = n == 0 ? base : base + "(" + std::to_string(n + 1) + ")";
        if (!taken.count(candidate))
            break;
    }
    return candidate;
}

void CTorvekMapView::prepareNewSpot(com::IDispatch* spot) {
    com::putProperty(spot, S::Code, kSpotOfDatabase);
    const bool point = com::getProperty(spot, S::Type).toInt32() == chartview::lumvixObjectNone;
    const com::Ptr<com::IDispatch> engine = spotEngine();
    if (!engine)
        throw com::OleException(com::E_POINTER);
    const int32_t kind = point ? com::getProperty(engine.get(), G::DefaultAttrib).toInt32() : 0;
    com::SafeArray userData(com::VT_VARIANT, 1);
    userData.set(0, com::Variant(kind));
    com::putProperty(spot, S::UserData, com::Variant(std::move(userData)));
    com::Variant picture;
    if (point) {
        if (const com::Ptr<com::IDispatch> icon = objectOf(com::call(engine.get(), G::GetAttribIcon, kind)))
            picture = com::Variant(icon);
    }
    com::putProperty(spot, S::Picture, picture);
}

void CTorvekMapView::OnSpotsCreated(com::VARIANT* spots) {
    if (!spots)
        return;
    refuseWhenReadOnly();
    const Spots made = spotsOf(*spots);
    for (const auto& spot : made) {
        prepareNewSpot(spot.get());
        spotList_.push_back(spot);
    }
    // The map shows only what the database holds: a spot the engine gave no row goes again.
    const auto forgetUnstored = [&] {
        size_t kept = 0;
        for (const auto& spot : made) {
            const bool stored = !com::getProperty(spot.get(), S::ID).toString().empty();
            kept += stored ? 1 : 0;
            if (stored)
                continue;
            const auto at = std::find_if(spotList_.begin(), spotList_.end(),
                                         [&](const com::Ptr<com::IDispatch>& held) { return held.get() == spot.get(); });
            if (at != spotList_.end())
                spotList_.erase(at);
        }
        return kept;
    };
    bool stored = false;
    try {
        stored = com::call(spotEngine().get(), G::CreateSpotObject, copyOf(*spots)).toBool();
    } catch (...) {
        forgetUnstored();
        throw;
    }
    if (!stored) {
        if (forgetUnstored() > 0)
            updateSelf({MapViewHint::ClearSpots, MapViewHint::Redraw, MapViewHint::AddSpots, MapViewHint::LayOutLabels});
        throw std::runtime_error(SpotNotStoredMessage(kSpotNotStoredMessage, spotEngine().get()));
    }
    ResetSpotsUserData(*spots, false);
    updateSelf({MapViewHint::ClearSpots, MapViewHint::Redraw, MapViewHint::AddSpots, MapViewHint::LayOutLabels});
}

bool CTorvekMapView::storeSpotChanges(com::VARIANT* spots) {
    return com::call(spotEngine().get(), G::UpdateSpotObject, copyOf(*spots)).toBool();
}

void CTorvekMapView::showWhatIsStored() {
    // A change the database did not take stays on the spot objects only: the lists read their rows
    // again, and the map takes its spots from them.
    com::call(spotEngine().get(), G::OnUpdateCard, com::Variant(com::Ptr<com::IDispatch>()));
    DatabaseRefresh();
}

void CTorvekMapView::OnSpotsChanged(com::VARIANT* spots) {
    if (!spots)
        return;
    if (isDatabaseReadOnly()) {
        showWhatIsStored();
        throw std::runtime_error(DatabaseNotEditableMessage(spotEngine().get()));
    }
    if (!storeSpotChanges(spots)) {
        showWhatIsStored();
        throw std::runtime_error(SpotChangeNotStoredMessage(*spots, spotEngine().get()));
    }
    updateSelf({MapViewHint::Redraw});
}

void CTorvekMapView::OnSpotsDeleting(com::VARIANT* spots) {
    if (!spots)
        return;
    // The spots leave the list and the map only once the database let them go: a delete it refused
    // keeps them on the control (an emptied variant) and shows what the database holds.
    if (!com::call(spotEngine().get(), G::DeleteSpotObject, copyOf(*spots)).toBool()) {
        com::VariantClear(spots);
        showWhatIsStored();
        throw std::runtime_error(SpotNotStoredMessage(kSpotNotDeletedMessage, spotEngine().get()));
    }
    for (const auto& spot : spotsOf(*spots)) {
        const com::Variant id = com::getProperty(spot.get(), S::ID);
        for (auto it = spotList_.begin(); it != spotList_.end(); ++it) {
            if (com::getProperty(it->get(), S::ID) == id) {
                spotList_.erase(it);
                break;
            }
        }
    }
    updateSelf({MapViewHint::ClearSpots, MapViewHint::Redraw, MapViewHint::AddSpots});
    dropDeletedRoute(*spots);
}

com::Ptr<com::IDispatch> CTorvekMapView::routeInBar() const {
    const com::Ptr<com::IDispatch> list = routeList();
    return list ? objectOf(com::getProperty(list.get(), R::SpotObject)) : com::Ptr<com::IDispatch>();
}

void CTorvekMapView::dropRouteFromBar() {
    if (const com::Ptr<com::IDispatch> list = routeList())
        com::putProperty(list.get(), R::SpotObject, com::Ptr<com::IDispatch>());
}

void CTorvekMapView::dropDeletedRoute(const com::VARIANT& deleted) {
    const com::Ptr<com::IDispatch> route = routeInBar();
    if (!route) return;
    const com::Ptr<com::IUnknown> routeIdentity = route.query<com::IUnknown>();
    const com::Variant id = com::getProperty(route.get(), S::ID);
    const com::Variant type = com::getProperty(route.get(), S::Type);
    const bool stored = !id.toString().empty();
    for (const auto& spot : spotsOf(deleted)) {
        if (spot.query<com::IUnknown>() == routeIdentity ||
            (stored && com::getProperty(spot.get(), S::ID) == id && com::getProperty(spot.get(), S::Type) == type)) {
            dropRouteFromBar();
            return;
        }
    }
}

void CTorvekMapView::dropRouteWhoseRecordIsGone() {
    const com::Ptr<com::IDispatch> route = routeInBar();
    if (!route) return;
    // A route drawn with no database to store it in has no record to lose.
    const std::string id = com::getProperty(route.get(), S::ID).toString();
    int32_t record = 0;
    if (id.empty() || std::from_chars(id.data(), id.data() + id.size(), record).ec != std::errc()) return;
    // A route is not on the map while the database band lists other kinds: it goes only with its
    // record (deleted in the band, or its database closed).
    const bool kept = isDatabaseOpen() && objectOf(com::call(spotEngine().get(), G::GetCardSpotObject,
                                                             int16_t{recgrid::kKindObject}, record));
    if (!kept) dropRouteFromBar();
}

void CTorvekMapView::ResetSpotsUserData(const com::VARIANT& spots, bool allFields) {
    const com::Ptr<com::IDispatch> engine = spotEngine();
    if (!engine)
        throw com::OleException(com::E_POINTER);
    for (const auto& spot : spotsOf(spots))
        com::call(engine.get(), G::ResetUserData, allFields, com::Variant(spot));
}

void CTorvekMapView::OnResetUndo() {
    com::IDispatch* map = GetControl().get();
    if (!map)
        return;
    com::putProperty(map, L::MaxUndoBufferCount, int16_t{0});
    com::call(map, L::ClearUndoBuffer);
}

void CTorvekMapView::OnBeforeSpotChange(com::IDispatch* spot) {
    if (com::IDispatch* map = GetControl().get())
        com::call(map, L::SetUndoSource, com::Variant(com::Ptr<com::IDispatch>(spot)));
}

void CTorvekMapView::OnAfterSpotChange(com::IDispatch* spot) {
    if (com::IDispatch* map = GetControl().get())
        com::call(map, L::SetUndoDestination, com::Variant(com::Ptr<com::IDispatch>(spot)),
                  int32_t{chartview::lumvixUndoModify});
}

void CTorvekMapView::OnCancelSpotChange() {
    if (com::IDispatch* map = GetControl().get())
        com::call(map, L::SetUndoSource, com::Variant());
}

void CTorvekMapView::CreateSpotAt(int32_t longitude, int32_t latitude) {
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    const auto spot = com::createInstance<com::IDispatch>(
        chartview::kSpotObjectProgId, com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER);
    com::Variant spots = com::dispatchArray(std::span(&spot, 1));
    const int32_t prefCode = com::call(map, L::GetPrefCode, longitude, latitude).toInt32();
    const std::string label = MakeUniqueSpotLabel(spot.get());
    com::putProperty(spot.get(), S::Longitude, longitude);
    com::putProperty(spot.get(), S::Latitude, latitude);
    com::putProperty(spot.get(), S::PrefCode, prefCode);
    com::putProperty(spot.get(), S::Label, label);
    OnSpotsCreated(&spots);
    com::call(map, L::DeSelectSpotObject, com::Variant());
    com::call(map, L::SelectSpotObject, spots);
}

void CTorvekMapView::CopySelectedSpots(bool cut) {
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    if (!com::call(map, cut ? L::QueryEditCut : L::QueryEditCopy).toBool())
        return;
    ResetSpotsUserData(com::call(map, L::GetSelectedSpotObject), true);
    com::call(map, cut ? L::EditCut : L::EditCopy);
}

void CTorvekMapView::OnMapAfterCreateSpotObject(com::VARIANT* spots) {
    if (!spots || spots->vt == com::VT_EMPTY)
        return;
    ui::guarded([&] {
        if (!isDatabaseOpen()) {
            // The control keeps none of the new spots: without a database there is nowhere to store them.
            com::VariantClear(spots);
            return;
        }
        ChangeDrawTool(chartview::lumvixToolBrowse);
        for (const auto& spot : spotsOf(*spots))
            com::putProperty(spot.get(), S::Label, MakeUniqueSpotLabel(spot.get()));
        try {
            OnSpotsCreated(spots);
        } catch (...) {
            // The control keeps none of them: those stored are the view's, the rest are nowhere.
            com::VariantClear(spots);
            throw;
        }
        com::IDispatch* map = GetControl().get();
        com::call(map, L::DeSelectSpotObject, com::Variant());
        com::call(map, L::SelectSpotObject, copyOf(*spots));
    });
}

// While the database is read-only the control is refused what it asks (an emptied variant keeps
// the spots as they are), so that the map never shows a change the database does not hold.
void CTorvekMapView::OnMapBeforeDeleteSpotObject(com::VARIANT* spots) {
    if (!holdsSpots(spots)) return;
    ui::guarded([&] {
        if (isDatabaseReadOnly()) {
            com::VariantClear(spots);
            throw std::runtime_error(DatabaseNotEditableMessage(spotEngine().get()));
        }
        OnSpotsDeleting(spots);
    });
}

void CTorvekMapView::OnMapBeforeModifySpotObject(com::VARIANT* spots) {
    if (!holdsSpots(spots)) return;
    ui::guarded([&] {
        if (isDatabaseReadOnly()) {
            com::VariantClear(spots);
            throw std::runtime_error(DatabaseNotEditableMessage(spotEngine().get()));
        }
    });
}

void CTorvekMapView::OnMapAfterModifySpotObject(com::VARIANT* spots) {
    if (holdsSpots(spots))
        ui::guarded([&] { OnSpotsChanged(spots); });
}

void CTorvekMapView::OnMapQueryCreateNewSpot(com::VARIANT* enable) {
    if (!enable) return;
    ui::guarded([&] {
        if (isDatabaseReadOnly()) {
            com::VariantClear(enable);
            com::Variant(false).detach(enable);
            throw std::runtime_error(DatabaseNotEditableMessage(spotEngine().get()));
        }
    });
}

void CTorvekMapView::OnMapOLEStartDrag(com::VARIANT* data, int32_t) {
    if (!data)
        return;
    const com::Ptr<com::IDispatch> object = objectOf(com::Variant(*data));
    const com::Ptr<chartview::ISpotDataObject> dataObject =
        object ? object.query<chartview::ISpotDataObject>() : com::Ptr<chartview::ISpotDataObject>();
    if (!dataObject || dataObject->QueryGetData(chartview::kIgnoreFormat) == com::S_OK)
        return;
    if (dataObject->QueryGetData(chartview::kSpotObjectFormat) != com::S_OK)
        return;
    ui::guarded([&] {
        com::Variant spots;
        if (com::SUCCEEDED(dataObject->GetSpotObjects(spots.put())))
            ResetSpotsUserData(spots, true);
    });
}

}  // namespace torvek
