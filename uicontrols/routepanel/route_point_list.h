#pragma once
// RoutePanel2 "qRC.Cartix.Route.RoutePanel2.5": the editable list of route points (start, via
// points, goal) before a route is searched. It works on copies: SetCurrentContainer copies the
// host's points into spot objects of a working collection of its own, the host edits through the
// members and the user reorders by dragging rows, and GetCurrentContainer hands the rows' points
// back in a new collection. The host's collection is never changed.
//
// Rows are the route order: one per point, then an empty end row that is never drawn, dragged,
// removed or moved. The members name rows by opaque row ids of this control (0 is none); a row
// put back by a move or a drop gets a new id, which the selection reports.
//
// Members that call a collection or a point end with the failing call's HRESULT; rows already
// changed stay changed. The drag runs from the view's own press, move and release, without a
// nested loop; a release outside the control ends it with the order unchanged. While it runs the
// dragged row's image follows the pointer over the view, held where the row was taken, and the
// insert mark shows where the row would go.
#include "corebag/corebag_interfaces.h"
#include "platform/com/control/control.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QPixmap>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QObject;
class QTreeWidgetItem;

namespace routepanel {

class RowView;

struct DRoutePanel2 : com::IDispatch {
    static constexpr com::IID iid = DIID__DRoutePanel2;
};
struct DRoutePanel2Events : com::IDispatch {
    static constexpr com::IID iid = DIID__DRoutePanel2Events;
};

class RoutePanel2 : public control::Control<RoutePanel2, DRoutePanel2, DRoutePanel2Events> {
public:
    RoutePanel2();
    ~RoutePanel2() override;

    bool dragDrop() const { return dragDrop_; }
    void setDragDrop(bool on);
    // Copies the points of `input` (IObjectCollection2 of property bags) into a new working
    // collection with the host's five route conditions, and lists them; nothing selected. No such
    // collection: E_POINTER; a point that cannot be copied: its error. On failure the previous
    // working collection and rows stay. `current` is not used.
    bool SetCurrentContainer(const com::Ptr<com::IUnknown>& input, int32_t current);
    // A new collection of the rows' own points, top to bottom (no route conditions). Answers true
    // even when no collection could be made; `modified` is then left as it was.
    bool GetCurrentContainer(com::Ptr<com::IUnknown>& modified);
    int32_t GetSelectedIndex() const { return selected_; }
    void MoveUp(int32_t row);
    void MoveDown(int32_t row);
    // A copy of the point, at the top of the list and at the end of the working collection.
    void Add(int32_t position, const com::Ptr<com::IUnknown>& input);
    void Remove(int32_t row);
    com::Ptr<com::IUnknown> GetItem(int32_t row);
    void aboutBox() override;
    void setPanelAppearance(int16_t value);

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_RoutePanel2,
                                              .name = "RoutePanel2",
                                              .interfaceName = "_DRoutePanel2",
                                              .eventInterface = DIID__DRoutePanel2Events,
                                              .eventInterfaceName = "_DRoutePanel2Events",
                                              .progId = kRoutePanel2ProgId,
                                              .versionIndependentProgId = "qRC.Cartix.Route.RoutePanel2",
                                              .description = "qRC RoutePanel2 Control",
                                              .threadingModel = "Apartment",
                                              .typeLib = LIBID_RoutePanelLib,
                                              .version = "5.0"};
    static const control::ControlInfo controlInfo;
    static constexpr auto members = com::members(
        com::property(route_panel2::DragDrop, "DragDrop", &RoutePanel2::dragDrop, &RoutePanel2::setDragDrop),
        com::method(route_panel2::SetCurrentContainer, "SetCurrentContainer", &RoutePanel2::SetCurrentContainer),
        com::method(route_panel2::GetCurrentContainer, "GetCurrentContainer", &RoutePanel2::GetCurrentContainer),
        com::method(route_panel2::GetSelectedIndex, "GetSelectedIndex", &RoutePanel2::GetSelectedIndex),
        com::method(route_panel2::MoveUp, "MoveUp", &RoutePanel2::MoveUp),
        com::method(route_panel2::MoveDown, "MoveDown", &RoutePanel2::MoveDown),
        com::method(route_panel2::Add, "Add", &RoutePanel2::Add),
        com::method(route_panel2::Remove, "Remove", &RoutePanel2::Remove),
        com::method(route_panel2::GetItem, "GetItem", &RoutePanel2::GetItem), control::stockAboutBox(),
        com::property(control::DISPID_APPEARANCE, "Appearance", &ControlCore::appearance,
                      &RoutePanel2::setPanelAppearance));

    // ---- the drag, as the view's events drive it (viewport coordinates); moveTo answers whether
    // the move belonged to a drag
    void pressAt(const QPoint& point);
    bool moveTo(const QPoint& point);
    void releaseAt(const QPoint& point);

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;

private:
    struct Row {
        int32_t id = 0;
        com::Ptr<corebag::ICoreBag> point;  // null for the end row
        std::string name;
    };

    int32_t newId() { return nextId_++; }
    // Index in rows_ of a row id; -1 when there is none.
    int indexOf(int32_t id) const;
    int32_t rowIdAt(const QPoint& point) const;
    void select(int32_t id);
    void showRows();
    void paintRow(QPainter& painter, const QRect& rect, QTreeWidgetItem* item, bool selected);
    void applyAppearance();
    // Shows the row's picture with its hot spot at `dragPoint`; ends it (endDragImage).
    void beginDragImage(int32_t id, const QPoint& dragPoint);
    void endDragImage();

    std::vector<Row> rows_;  // the end row last, once there is a working collection
    com::Ptr<corebag::IObjectCollection2> working_;
    int32_t nextId_ = 1;
    int32_t selected_ = 0;
    bool dragDrop_ = false;

    // The drag: the row pressed, the row being dragged, the row the insert mark stands before.
    int32_t pressed_ = 0;
    QPoint pressPoint_;
    int32_t dragged_ = 0;
    int32_t insertMark_ = 0;
    // The dragged row's picture over the viewport ("DragImage") and where the pointer holds it.
    QPointer<QWidget> dragImage_;
    QPoint dragHotSpot_;

    QPointer<RowView> view_;
    std::unique_ptr<QObject> mouseFilter_;
    bool showing_ = false;  // the view is being refilled: its selection signals are not the user's
    QPixmap marks_[3];
};

}  // namespace routepanel
