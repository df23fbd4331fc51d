#pragma once
// RoutePanel "qRC.Cartix.Route.RoutePanel.5": one computed route as a column of sections. Each row
// shows the name of the point where its section starts and, but for the last, a bar with the
// length of the leg to the next section start (sections starting at one point share a row, see
// RouteDistanceTable); a marker moves down the rows as the host reports
// where the vehicle is (SetPoint). The control only reads the host's route: it keeps one reference
// to the container, reads the nodes once when it is set, and reads the section names as it paints.
//
// Members that call the route end with the failing call's HRESULT; what they did before it stays.
// A node index outside the route belongs to no section: no orange bar, no marker, nothing
// scrolled. A section name without a text form shows as an unnamed one.
#include "corebag/corebag_interfaces.h"
#include "platform/com/control/control.h"
#include "uicontrols/routepanel/route_distance.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QPixmap>
#include <QPointer>

#include <string>

namespace routepanel {

class RowView;

struct DRoutePanel : com::IDispatch {
    static constexpr com::IID iid = DIID__DRoutePanel;
};
struct DRoutePanelEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DRoutePanelEvents;
};

// What a section without a name shows.
inline constexpr const char* kUnnamedSection = "（名称なし）";

class RoutePanel : public control::Control<RoutePanel, DRoutePanel, DRoutePanelEvents> {
public:
    RoutePanel();
    ~RoutePanel() override;

    // Takes the route (any object with IObjectCollection2 over sections with INodeCollection),
    // rebuilds the distance table and the rows. No route: E_POINTER, with the table emptied and the
    // rows gone.
    void SetCurrentContainer(const com::Ptr<com::IUnknown>& input);
    // The vehicle is `distance` planar units beyond global node `nodeIndex`: the marker moves, the
    // section's row is scrolled into view; the selection stays.
    void SetPoint(int32_t nodeIndex, int32_t distance);
    // The section that names the selected row (the route's item at that section + 1), or none.
    com::Ptr<com::IUnknown> GetSelectedItem();
    void aboutBox() override;
    void setPanelAppearance(int16_t value);

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_RoutePanel,
                                              .name = "RoutePanel",
                                              .interfaceName = "_DRoutePanel",
                                              .eventInterface = DIID__DRoutePanelEvents,
                                              .eventInterfaceName = "_DRoutePanelEvents",
                                              .progId = kRoutePanelProgId,
                                              .versionIndependentProgId = "qRC.Cartix.Route.RoutePanel",
                                              .description = "qRC RoutePanel Control",
                                              .threadingModel = "Apartment",
                                              .typeLib = LIBID_RoutePanelLib,
                                              .version = "5.0"};
    static const control::ControlInfo controlInfo;
    static constexpr auto members = com::members(
        com::method(route_panel::SetCurrentContainer, "SetCurrentContainer", &RoutePanel::SetCurrentContainer),
        com::method(route_panel::SetPoint, "SetPoint", &RoutePanel::SetPoint),
        com::method(route_panel::GetSelectedItem, "GetSelectedItem", &RoutePanel::GetSelectedItem),
        control::stockAboutBox(),
        com::property(control::DISPID_APPEARANCE, "Appearance", &ControlCore::appearance,
                      &RoutePanel::setPanelAppearance));

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;

private:
    void fillRows();
    void paintRow(QPainter& painter, const QRect& row, int32_t section, bool selected);
    std::string sectionName(int32_t section) const;
    void applyAppearance();

    com::Ptr<corebag::IObjectCollection2> container_;
    RouteDistanceTable table_;
    RoutePosition current_;  // only node and offset are ever set
    QPointer<RowView> view_;
    QPixmap icon_;
};

}  // namespace routepanel
