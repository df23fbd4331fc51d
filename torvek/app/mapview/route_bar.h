#pragma once
// The route list bar: a small tool window in which the user builds and calculates a route. It hosts
// the map library's route list control under a toolbar of four route commands. The bar lays out its
// two children, keeps the buttons up to date and passes three of the list's events on; the commands
// themselves travel the frame's routing to the map view. In a main window the bar sits in a dock of
// its own (docked at the right, or floating with the dock's title bar); showing or hiding the bar
// shows or hides its dock.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "programkit/state_toolbar.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QDockWidget;

namespace control {
class ControlSite;
}  // namespace control

namespace com {
struct IDispatch;
struct VARIANT;
}  // namespace com

namespace torvek {

class CTKMapView;
class CTKUrl;

inline constexpr unsigned kCmdRouteNew = 32919, kCmdRouteCalc = 32920, kCmdRouteConditions = 32921,
                          kCmdRouteReset = 32922;

class CRouteBar : public QDialog {
public:
    static constexpr int kToolBarId = 59392;
    static constexpr int kRouteListId = 59648;

    // Where the bar's events and commands go: the frame's command routing (the buttons), the frame's
    // navigation (a node chosen in the list) and the frame's map view (routes made or changed).
    struct Links {
        CommandChain chain;
        std::function<bool(const CTKUrl& url, int addHistory)> navigate;
        std::function<CTKMapView*()> mapView;
    };

    CRouteBar();
    ~CRouteBar() override;

    // Makes the bar, hidden: in a dock of parent's top-level window when that is a main window, else
    // as a tool window owned by it. Without a route list ("ルートリストの作成に失敗しました。") the bar
    // still exists; it answers true either way.
    bool Create(QWidget* parent, Links links);
    // The dock the bar sits in; null outside a main window.
    QDockWidget* GetDock() const;
    void setVisible(bool visible) override;
    // The bar's children are placed by hand: a dock opens it wide enough for every button of its
    // tool bar and the list's columns, and lets it be narrowed down to the tool bar.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The route list control's dispatch interface; null without a route list.
    com::Ptr<com::IDispatch> GetRouteList() const { return routeList_; }
    CStateToolBar* GetToolBar() const { return toolBar_; }
    // The route list's window; null without one.
    QWidget* GetRouteListWindow() const;

    // The idle update of the buttons through the routing.
    void OnIdleUpdateCmdUI() const;

    // The strings of the bar's commands ("status text\ntooltip"); none for other ids.
    static std::optional<std::string> CommandString(unsigned id);
    // A tooltip: the part after the first line feed, or the whole string without one, at most 79
    // characters.
    static std::string ToolTipOf(std::string_view commandString);

protected:
    void resizeEvent(QResizeEvent* event) override;

    // The route list's events.
    virtual void OnSelChange(int32_t longitude, int32_t latitude);
    virtual void OnRouteCalcDone(com::VARIANT* spot);
    virtual void OnAfterModifySpotObject(com::VARIANT* spots);

private:
    void buildToolBar();
    void createRouteList();
    void layoutChildren();

    Links links_;
    QPointer<QWidget> dock_;  // a QDockWidget
    CStateToolBar* toolBar_ = nullptr;
    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> routeList_;
};

}  // namespace torvek
