#include "chartview/routelist/route_list.h"

#include "chartview/routelist/route_conditions_dialog.h"
#include "chartview/routelist/route_memory.h"
#include "chartview/spot_object.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "platform/com/safearray.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <new>

namespace chartview {

namespace {

using MapLock = std::lock_guard<std::recursive_mutex>;
using routelist::RouteSearchJob;
using routelist::RouteSearchOutcome;

// Map data is asked at the scale the route engine searches at.
constexpr int32_t kSearchScale = geostore::kDefaultRealScale;

CMomRoute* routeOfSpot(com::IDispatch* spot) {
    if (!spot) return nullptr;
    com::Ptr<ISpotObjectAccess> access;
    if (spot->QueryInterface(ISpotObjectAccess::iid, access.putVoid()) != com::S_OK || !access) return nullptr;
    return dynamic_cast<CMomRoute*>(access->mapObject());
}

CMomRouteNode* nodeAt(CMomRoute& route, int32_t i) { return dynamic_cast<CMomRouteNode*>(route[i]); }

com::Variant oneSpotArray(com::IDispatch* spot) {
    com::SafeArray array(com::VT_DISPATCH, 1);
    array.set(0, com::Variant(spot));
    return com::Variant(std::move(array));
}

// The in/out events carry a one-element array; the handler refuses the change by leaving
// anything else (an emptied variant above all).
bool stillAnArray(const com::VARIANT& v) { return v.vt == (com::VT_ARRAY | com::VT_DISPATCH) && v.parray != nullptr; }

}  // namespace

const control::ControlInfo RouteList::controlInfo{};

RouteList::RouteList() : receiver_(std::make_unique<QObject>()) {}

RouteList::~RouteList() { search_.cancelAndWait(); }

// ---- the shown route ----------------------------------------------------------------------------

CMomRoute* RouteList::shownRoute() const { return routeOfSpot(spot_.get()); }

int RouteList::nodeCount() const {
    MapLock lock(*GetGlobalSyncObject());
    CMomRoute* route = shownRoute();
    if (!route) return 0;
    int count = 0;
    for (int32_t i = 0; i < route->GetPointCount(); ++i) {
        if (CMomRouteNode* n = nodeAt(*route, i); n && n->IsNode()) ++count;
    }
    return count;
}

std::vector<RouteListNode> RouteList::nodes() const {
    std::vector<RouteListNode> out;
    MapLock lock(*GetGlobalSyncObject());
    CMomRoute* route = shownRoute();
    if (!route) return out;
    bool lastFixed = false;
    for (int32_t i = 0; i < route->GetPointCount(); ++i) {
        CMomRouteNode* n = nodeAt(*route, i);
        if (!n || !n->IsNode()) continue;
        // A searched node at the very point of the node listed before it is no step of the route:
        // a route whose start lies on a road's node begins with the start and the road's node, both
        // there. One row stands for the place, the user's own point when one is there.
        const bool fixed = n->IsFixed();
        if (!out.empty() && out.back().longitude == n->GetX() && out.back().latitude == n->GetY() &&
            !(fixed && lastFixed)) {
            if (!fixed) continue;
            out.pop_back();
        }
        lastFixed = fixed;
        RouteListNode node;
        node.index = i;
        node.longitude = n->GetX();
        node.latitude = n->GetY();
        if (const char* name = n->GetName()) node.name = name;
        out.push_back(std::move(node));
    }
    return out;
}

void RouteList::dropSearch() {
    ++serial_;  // an outcome already on its way is not taken
    search_.cancelAndWait();
    showSearching(false);
}

void RouteList::cancelSearch() {
    if (!search_.running()) return;
    if (const com::Ptr<pathfinder::IRouteSearching> searching = search_.searching()) searching->Abort();
    // The outcome, marked cancelled, comes back as any other; until then there is nothing to cancel.
    if (cancel_) cancel_->setEnabled(false);
}

void RouteList::setSpotObject(const com::Ptr<com::IDispatch>& spot) {
    if (search_.running()) dropSearch();
    spot_ = spot;
    fillList();
}

bool RouteList::QueryCalcRoute() { return !search_.running() && nodeCount() >= 2; }

// ---- the search ---------------------------------------------------------------------------------

int16_t RouteList::CalcRoute() {
    if (search_.running() || nodeCount() < 2) return kCalcUnknown;
    search_.reap();

    RouteSearchJob job;
    int32_t x = 0, y = 0;
    {
        // The lock is held only while the route is copied; the search works on the copy.
        MapLock lock(*GetGlobalSyncObject());
        CMomRoute* route = shownRoute();
        if (!route) return kCalcUnknown;
        job.route = com::Ptr<CMomRoute>::adopt(dynamic_cast<CMomRoute*>(route->Clone()));
        if (!job.route) return kCalcUnknown;
        const auto* first = dynamic_cast<const CMomLongPoint*>((*job.route)[0]);
        if (!first) return kCalcUnknown;
        x = first->GetX();
        y = first->GetY();
    }

    // The search's own map data, so its readers are never the drawing worker's.
    try {
        job.sources = std::make_unique<CMomIOWrap>();
        if (!job.sources->Init()) return kCalcNoLink;
        if (job.sources->GetExistScale(x, y) == 0) return kCalcNoLink;
        job.control = job.sources->GetTKControl(kSearchScale, x, y);
    } catch (...) {
        return kCalcNoLink;
    }
    if (!job.control) return kCalcNoLink;

    job.bufferSize = routelist::routeMemorySize();
    job.buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(job.bufferSize)]);
    if (!job.buffer) return kCalcShortBuffer;
    job.serial = ++serial_;

    QObject* receiver = receiver_.get();
    const uint64_t serial = job.serial;
    const bool started = search_.start(
        std::move(job),
        [this, receiver](std::unique_ptr<RouteSearchOutcome> out) {
            // Back on the receiver's (GUI) thread; a control gone by then takes its receiver with
            // it, and the outcome is released with the call.
            std::shared_ptr<RouteSearchOutcome> outcome(std::move(out));
            QMetaObject::invokeMethod(
                receiver, [this, outcome] { finishSearch(*outcome); }, Qt::QueuedConnection);
        },
        [this, receiver, serial](uint32_t phase, uint32_t percent) {
            QMetaObject::invokeMethod(
                receiver, [this, serial, phase, percent] { showProgress(serial, phase, percent); },
                Qt::QueuedConnection);
        });
    if (!started) return kCalcUnknown;
    showSearching(true);
    return kCalcStarted;
}

QWidget* RouteList::searchStatus() const { return status_; }
QProgressBar* RouteList::searchProgress() const { return progress_; }
QPushButton* RouteList::cancelButton() const { return cancel_; }

void RouteList::showSearching(bool on) {
    if (!status_) return;
    if (on) {
        progress_->setValue(0);
        cancel_->setEnabled(true);
    }
    status_->setVisible(on);
}

void RouteList::showProgress(uint64_t serial, uint32_t, uint32_t percent) {
    // A report can still be queued behind the outcome of its search, or of a search dropped since.
    if (serial != serial_ || !search_.running() || !progress_) return;
    progress_->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
}

void RouteList::finishSearch(RouteSearchOutcome& outcome) {
    search_.reap();
    if (outcome.serial != serial_) return;
    showSearching(false);
    if (outcome.cancelled) {
        // Cancelled by the user: the route stays as it was, and the codes say why.
        lastCodes_ = outcome.codes;
        return;
    }
    if (!spot_) return;
    lastCodes_ = outcome.codes;
    const com::Ptr<com::IDispatch> spot = spot_;
    if (com::Ptr<CMomRoute> route = outcome.takeRoute()) {
        modifySpot([&](CMomRoute&) {
            com::Ptr<ISpotObjectAccess> access = spot.query<ISpotObjectAccess>();
            // The spot takes the reference over when it accepts the route.
            if (access && access->setMapObject(lumvixObjectRoute, route.get()) == com::S_OK) route.detach();
        });
    }
    fillList();
    if (spot_.get() != spot.get()) return;  // a handler showed another spot meanwhile
    com::Variant value(spot.get());
    com::Variant arg = com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &value);
    fireEvent(route_list_events::vRouteCalcDone, &arg, 1);
}

// ---- changes of the spot ------------------------------------------------------------------------

void RouteList::fireWithSpotArray(com::DISPID id, com::Variant& spots) {
    com::Variant arg = com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &spots);
    fireEvent(id, &arg, 1);
}

bool RouteList::modifySpot(const std::function<void(CMomRoute&)>& change) {
    const com::Ptr<com::IDispatch> spot = spot_;
    if (!spot) return false;
    {
        com::Variant before = oneSpotArray(spot.get());
        fireWithSpotArray(route_list_events::BeforeModifySpotObject, before);
        if (!stillAnArray(before)) return false;
    }
    if (spot_.get() != spot.get()) return false;
    {
        MapLock lock(*GetGlobalSyncObject());
        CMomRoute* route = shownRoute();
        if (!route) return false;
        change(*route);
    }
    // What the handler leaves in the array (or nothing, when it took it out) is freed here once.
    com::Variant after = oneSpotArray(spot.get());
    fireWithSpotArray(route_list_events::AfterModifySpotObject, after);
    return true;
}

void RouteList::ResetRoute() {
    if (search_.running()) dropSearch();
    if (!shownRoute()) return;
    modifySpot([](CMomRoute& route) {
        route.RemoveExceptFixed();
        for (int32_t i = 0; i < route.GetPointCount(); ++i) {
            if (CMomRouteNode* n = nodeAt(route, i)) {
                n->SetIsNode(1);
                n->SetIsFixed(1);
                n->SetToBeCalcToNextNode(1);
                n->SetModified(true);
            }
        }
        route.SetTotalBill(com::CY{});
    });
    fillList();
}

// ---- the conditions dialog ----------------------------------------------------------------------

void RouteList::DoPropertySheet() {
    // The dialog needs the GUI thread of a running application.
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return;

    TKPathCond current = remembered_.value_or(TKPathCond{});
    {
        MapLock lock(*GetGlobalSyncObject());
        if (CMomRoute* route = shownRoute()) current = route->GetPathCond();
    }
    routelist::RouteConditionsDialog dialog(current, widget());
    if (ui::runDialog(dialog) != QDialog::Accepted) return;
    const TKPathCond chosen = dialog.conditions();
    remembered_ = chosen;
    if (!shownRoute()) return;
    modifySpot([&](CMomRoute& route) {
        TKPathCond& c = route.GetPathCond();
        c.roadMode = chosen.roadMode;
        c.highwayMode = chosen.highwayMode;
        c.ferryMode = chosen.ferryMode;
        c.hierarchyMode = chosen.hierarchyMode;
        c.SetLowValue(chosen.GetLowValue());
    });
}

// ---- the window ---------------------------------------------------------------------------------

QWidget* RouteList::createWidget(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* list = new QTreeWidget(box);
    layout->addWidget(list, 1);

    // The progress of a running search and its Cancel button, under the list.
    auto* status = new QWidget(box);
    status->setObjectName(QStringLiteral("searchStatus"));
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(2, 0, 2, 2);
    auto* progress = new QProgressBar(status);
    progress->setObjectName(QStringLiteral("searchProgress"));
    progress->setRange(0, 100);
    progress->setFormat(QString::fromUtf8(kRouteSearchingText) + QStringLiteral(" %p%"));
    auto* cancel = new QPushButton(QString::fromUtf8(kRouteSearchCancelText), status);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    row->addWidget(progress, 1);
    row->addWidget(cancel);
    layout->addWidget(status);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { cancelSearch(); });
    status_ = status;
    progress_ = progress;
    cancel_ = cancel;
    status->setVisible(search_.running());

    list->setColumnCount(2);
    list->setHeaderLabels({QString::fromUtf8("No."), QString::fromUtf8("地点")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(list, &QTreeWidget::currentItemChanged, list, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!item || filling_) return;
        const int32_t lon = item->data(0, Qt::UserRole).toInt();
        const int32_t lat = item->data(0, Qt::UserRole + 1).toInt();
        fire(route_list_events::SelChange, lon, lat);
    });
    list_ = list;
    return box;
}

void RouteList::onWindowCreated() {
    applyAppearance();
    fillList();
}

void RouteList::setListAppearance(int16_t value) {
    setAppearance(value);
    applyAppearance();
}

void RouteList::applyAppearance() {
    if (!list_) return;
    list_->setFrameShape(appearance() == 1 ? QFrame::StyledPanel : QFrame::NoFrame);
    list_->setFrameShadow(appearance() == 1 ? QFrame::Sunken : QFrame::Plain);
}

void RouteList::fillList() {
    if (!list_) return;
    const std::vector<RouteListNode> shown = nodes();
    filling_ = true;
    list_->clear();
    int number = 1;
    for (const RouteListNode& n : shown) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::number(number++));
        item->setText(1, n.name.empty() ? QString::fromUtf8("(名前なし)") : QString::fromStdString(n.name));
        item->setData(0, Qt::UserRole, n.longitude);
        item->setData(0, Qt::UserRole + 1, n.latitude);
    }
    list_->setCurrentItem(nullptr);
    filling_ = false;
}

// ---- closing ------------------------------------------------------------------------------------

com::HRESULT RouteList::Close() {
    dropSearch();
    return CSafetyOleControl::Close();
}

void RouteList::finalRelease() {
    dropSearch();
    CSafetyOleControl::finalRelease();
}

}  // namespace chartview
