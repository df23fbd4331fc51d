/*
 * Builds the main map view on top of the base's control and ties its settings to its lifetime.
 * Creation runs in a fixed order: base control, map library, route bar, control properties, stored
 * settings, last position. Only a run that reaches the end sets created_, and the destructor saves
 * settings only when that flag is set. The draw callbacks keep the flag that IsDrawing() reports.
 */
#include "torvek/app/torvek_map_view.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/ui/test_report.h"
#include "torvek/app/main_frame.h"
#include "torvek/app/map_control_library.h"
#include "torvek/app/route_bar.h"
#include "torvek/app/torvek_app.h"
#include "torvek/app/view_set.h"

#include <cstdlib>

namespace torvek {

namespace {
namespace L = chartview::lumvix;
constexpr int32_t kMapHost = 1;  // the map program
}  // namespace

CTorvekMapView::CTorvekMapView() = default;

CTorvekMapView::~CTorvekMapView() {
    // The settings outlive the window: they are read back at the next start.
    if (created_ && GetControl()) {
        // An exception leaving a destructor would end the program, so a failed save is dropped and
        // teardown goes on.
        try {
            SaveSettings();
        } catch (const std::exception&) {
        }
    }
    // The bar's links capture this view, so it goes first, while the view's other members and its
    // base still exist.
    routeBar_.reset();
}

void CTorvekMapView::Register() {
    CMainFrame::RegisterViewClass(kViewKindMap, {[] { return std::make_unique<CTorvekMapDoc>(); },
                                                 []() -> docview::View* { return new CTorvekMapView; }});
}

bool CTorvekMapView::OnCreate(const docview::CreateContext& context) {
    if (!CTKMapView::OnCreate(context))
        return false;
    if (!LoadMapControlLibrary(kMapControlModuleName))
        return false;
    MapControlSetHost(kMapHost);

    routeBar_ = std::make_unique<CRouteBar>();
    CRouteBar::Links links;
    links.navigate = [](const CTKUrl& url, int addHistory) {
        // Looked up on each call, so navigation simply reports false while there is no frame.
        CMainFrame* frame = CMainFrame::Instance();
        return frame && frame->Navigate(&url, addHistory);
    };
    links.mapView = [this]() -> CTKMapView* { return this; };
    if (!routeBar_->Create(this, links))
        return false;

    com::IDispatch* map = GetControl().get();
    // created_ stays false on this path, so the destructor won't save settings that were never
    // loaded.
    if (!map)
        return true;  // the view lives on without a map, as its base does
    // Needs the bar created above, since the control is given its route list.
    com::putProperty(map, L::RouteControl, com::Variant(routeBar_->GetRouteList().get()));
    com::putProperty(map, L::EditMode, int32_t{chartview::lumvixEditNormal});
    com::putProperty(map, L::bDrawInterrupt, true);
    com::putProperty(map, L::OLEDragMode, int32_t{chartview::lumvixOLEDragAutomatic});
    com::putProperty(map, L::OLEDropMode, int32_t{chartview::lumvixOLEDropAutomatic});
    com::putProperty(map, L::bAutoRedirectScale, true);
    com::putProperty(map, L::bContainerMenu, true);
    com::putProperty(map, L::ScrollBars, false);
    LoadSettings();
    restoreLastPosition();
    created_ = true;
    return true;
}

void CTorvekMapView::restoreLastPosition() {
    CMainFrame* frame = CMainFrame::Instance();
    appservices::ICommonSettings* settings = frame ? frame->CommonSettings() : nullptr;
    if (!settings)
        return;
    com::Variant longitude, latitude;
    int32_t scale = 0;
    // Both reads must succeed before the map is touched; otherwise it keeps its current scale and
    // centre.
    if (com::FAILED(settings->GetLastPosition(&longitude, &latitude)) || com::FAILED(settings->get_LastScale(&scale)))
        return;
    com::IDispatch* map = GetControl().get();
    com::putProperty(map, L::nRealScale, scale);
    com::call(map, L::SetCenter, longitude.toInt32(), latitude.toInt32());
}

void CTorvekMapView::OnMapDrawBegin() { drawing_ = true; }

void CTorvekMapView::OnMapDrawComplete() {
    // Cleared before the report, so a listener reacting to the event finds IsDrawing() false.
    drawing_ = false;
    if (std::getenv("TORVEK_TEST_REPORT"))
        ui::reportTestEvent(kEventMapDrawn, window());
}

}  // namespace torvek
