// The RoutePanel module: the route column (RoutePanel), the route point list (RoutePanel2) and
// their property pages, which have nothing to set.
#include "platform/com/control/property_sheet.h"
#include "platform/com/server.h"
#include "uicontrols/routepanel/route_panel.h"
#include "uicontrols/routepanel/route_point_list.h"

#include <QWidget>

namespace routepanel {
namespace {

// The library id and version repeat what RoutePanel2::classInfo gives as typeLib and version, so a
// change to either has to be made in both places.
constexpr com::TypeLibInfo kTypeLib{.libid = LIBID_RoutePanelLib, .name = "RoutePanelLib", .version = "5.0"};

class RoutePanelPropPage : public control::PropertyPage<RoutePanelPropPage> {
public:
    // The widget is bare, and a non-null parent deletes it as its Qt child.
    QWidget* createPage(QWidget* parent) override { return new QWidget(parent); }
    // With no input on the page there is no value to carry over to the control.
    void apply() override {}
    std::string title() const override { return "General"; }
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_RoutePanelPropPage,
                                              .name = "RoutePanelPropPage",
                                              .progId = "qRC.Cartix.Route.RoutePanelPropPage.5",
                                              .description = "qRC RoutePanel Property Page"};
};

// Separate from RoutePanelPropPage because classInfo is static: one class can carry just one CLSID
// and ProgID.
class RoutePanel2PropPage : public control::PropertyPage<RoutePanel2PropPage> {
public:
    QWidget* createPage(QWidget* parent) override { return new QWidget(parent); }
    void apply() override {}
    std::string title() const override { return "General"; }
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_RoutePanel2PropPage,
                                              .name = "RoutePanel2PropPage",
                                              .progId = "qRC.Cartix.Route.RoutePanel2PropPage.5",
                                              .description = "qRC RoutePanel2 Property Page"};
};

}  // namespace
}  // namespace routepanel

// Stands at global scope, so the names are qualified; kTypeLib and the page classes can be reached
// through routepanel:: despite their unnamed namespace because this is the same translation unit.
TORVEK_COM_SERVER(&routepanel::kTypeLib, routepanel::RoutePanel, routepanel::RoutePanel2,
                  routepanel::RoutePanelPropPage, routepanel::RoutePanel2PropPage)
