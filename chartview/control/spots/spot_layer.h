#pragma once
// The map control's spot part: its automation members over the spot list (spot_list.h), the events
// fired through the control, the spots drawn over the map drawn, and the control's defaults for the
// spots it makes.
#include "chartview/control/map_core.h"
#include "chartview/control/spots/spot_list.h"
#include "chartview/control/spots/spot_painting.h"
#include "chartview/control/spots/spot_tools.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/control/property_exchange.h"
#include "platform/com/members.h"

#include <QRect>

#include <QPointer>

#include <functional>
#include <optional>
#include <tuple>

class QPainter;
class QWidget;
class QObject;

namespace chartview {
class LumvixHost;
}

namespace chartview::spots {

class SpotLayer : public SpotListHost, public SpotToolHost {
public:
    // A new control browses until its host asks for editing.
    explicit SpotLayer(LumvixHost& host) : host_(host), list_(*this), tools_(list_, *this, *this) {
        tools_.setEditMode(lumvixEditBrowse);
    }
    ~SpotLayer() override;
    SpotLayer(const SpotLayer&) = delete;
    SpotLayer& operator=(const SpotLayer&) = delete;

    SpotList& spotList() { return list_; }
    SpotTools& tools() { return tools_; }
    // Who shows the routes drawn with the router tool (the control's RouteControl link).
    void setRouteMadeHandler(std::function<void(com::IDispatch* route)> handler) { routeMade_ = std::move(handler); }
    // The cutter's last area in window pixels (EditCopyMap copies it), while there is one.
    std::optional<QRect> cutterArea() const { return tools_.cutArea(); }

    // Tests drive the spot property sheet through this instead of a modal run: it gets the spot and
    // answers whether the sheet was confirmed.
    static void setSheetRunnerForTests(std::function<bool(com::IDispatch* spot)> runner);

    // ---- properties: display switches and the defaults of new spots (a put of a default marks
    // the control modified)
    bool dispSpot() const { return list_.dispSpot(); }
    void setDispSpot(bool on) { list_.setDispSpot(on); }
    bool dispSpotLabel() const { return list_.dispSpotLabel(); }
    void setDispSpotLabel(bool on) { list_.setDispSpotLabel(on); }
    int32_t dispSpotObjectMask() const { return list_.dispSpotObjectMask(); }
    void setDispSpotObjectMask(int32_t mask) { list_.setDispSpotObjectMask(mask); }
    int16_t lineWidth() const { return list_.defaults().lineWidth; }
    void setLineWidth(int16_t pixels);
    // Colours are taken from any integer type (system colours are negative numbers in automation).
    int32_t lineColor() const { return list_.defaults().lineColor; }
    void setLineColor(int64_t colour);
    int32_t textColor() const { return list_.defaults().textColor; }
    void setTextColor(int64_t colour);
    int16_t textAlign() const { return list_.defaults().textAlign; }
    void setTextAlign(int16_t align);
    int16_t maxUndoBufferCount() const { return list_.maxUndoBufferCount(); }
    void setMaxUndoBufferCount(int16_t count) { list_.setMaxUndoBufferCount(count); }
    int32_t editMode() const { return tools_.editMode(); }
    void setEditMode(int32_t mode) { tools_.setEditMode(mode); }
    int16_t drawTool() const { return tools_.drawTool(); }
    void setDrawTool(int16_t tool) { tools_.setDrawTool(tool); }
    bool containerMenuOn() const { return containerMenu_; }
    void setContainerMenu(bool on) { containerMenu_ = on; }

    // ---- methods
    bool DeleteSpotAt(int32_t handle) { return list_.deleteSpotAt(handle); }
    bool DeleteSpotAll() { return list_.deleteSpotAll(); }
    // 0 for anything but a spot object of this module.
    int32_t AddSpotObject(const com::Variant& spot);
    int32_t GetSpotObjectCount() { return list_.count(); }
    com::Variant GetSpotObject(const com::Variant& start, const com::Variant& count) {
        return list_.spotObjects(start, count);
    }
    int32_t GetSelectedSpotObjectCount() { return list_.selectedCount(); }
    com::Variant GetSelectedSpotObject() { return list_.selectedSpotObjects(); }
    com::Ptr<com::IDispatch> GetSpotObjectFromHandle(int32_t handle) { return list_.spotFromHandle(handle); }
    // Centres the map on the spot; FitInScale TRUE also picks the most detailed available level at
    // which a figure fits the window (a point spot keeps the level). FALSE for null or a foreign object.
    bool SetSpotObjectCenter(const com::Variant& spot, const com::Variant& fitInScale);
    bool SelectSpotObject(com::Variant* which) { return list_.selectSpotObject(which); }
    bool DeSelectSpotObject(com::Variant* which) { return list_.deSelectSpotObject(which); }
    void EditUndo() { list_.editUndo(); }
    void EditDelete() { list_.editDelete(); }
    int16_t QueryEditUndo() { return list_.queryEditUndo(); }
    bool QueryEditDelete() { return list_.queryEditDelete(); }
    int32_t AddRectangle(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
        return list_.addRectangle(lon1, lat1, lon2, lat2);
    }
    void ClearUndoBuffer() { list_.clearUndoBuffer(); }
    void SetUndoSource(com::Variant* source) { list_.setUndoSource(source); }
    void SetUndoDestination(com::Variant* destination, com::Variant* type) {
        list_.setUndoDestination(destination, type);
    }
    void ZOrder(int16_t how) { list_.zOrder(how); }

    // ---- drawing
    // The spots over a picture of the map drawn with the model (GUI thread: after a pass, and in
    // Picture and IViewObject::Draw).
    // Routes lie under the map's names: with `routesApart` the route spots are left out here and
    // drawRouteSpots draws them alone, before the names (true when it drew any).
    void drawSpots(QPainter& painter, const QRect& bounds, const PixelModel& model, const control::ContinueDraw& more,
                   bool routesApart = false);
    bool drawRouteSpots(QPainter& painter, const QRect& bounds, const PixelModel& model);
    // The window's picture takes them a part at a time: those from position from of the drawing
    // order, until more stops it; answers the position reached (spotCount() once all are drawn),
    // below which the spots stay drawn until drawGeneration() moves.
    size_t drawSpotsFrom(QPainter& painter, const QRect& bounds, const PixelModel& model, size_t from,
                         const control::ContinueDraw& more, bool routesApart = false);
    size_t spotCount() const { return list_.orderSize(); }
    // Moves at every change of the spots but spots put on top (what is drawn must be drawn again).
    uint64_t drawGeneration() const { return drawGeneration_; }
    // The spot switches and the defaults of new spots, kept with the control's other properties.
    void exchangeProperties(control::PropertyExchange& px);
    // The tools take the window's mouse (an event filter) and show their rubber band over it.
    void onWindowCreated();
    void onClose();

    // clang-format off
    static auto rows() {
        namespace L = lumvix;
        using S = SpotLayer;
        return std::make_tuple(
            com::property(L::bDispSpot, "bDispSpot", &S::dispSpot, &S::setDispSpot),
            com::property(L::LineWidth, "LineWidth", &S::lineWidth, &S::setLineWidth),
            com::property(L::LineColor, "LineColor", &S::lineColor, &S::setLineColor),
            com::method(L::DeleteSpotAt, "DeleteSpotAt", &S::DeleteSpotAt),
            com::method(L::DeleteSpotAll, "DeleteSpotAll", &S::DeleteSpotAll),
            com::property(L::bDispSpotLabel, "bDispSpotLabel", &S::dispSpotLabel, &S::setDispSpotLabel),
            com::property(L::DispSpotObjectMask, "DispSpotObjectMask", &S::dispSpotObjectMask,
                          &S::setDispSpotObjectMask),
            com::property(L::MaxUndoBufferCount, "MaxUndoBufferCount", &S::maxUndoBufferCount,
                          &S::setMaxUndoBufferCount),
            com::property(L::TextColor, "TextColor", &S::textColor, &S::setTextColor),
            com::property(L::TextAlign, "TextAlign", &S::textAlign, &S::setTextAlign),
            com::method(L::AddSpotObject, "AddSpotObject", &S::AddSpotObject),
            com::method(L::GetSpotObjectCount, "GetSpotObjectCount", &S::GetSpotObjectCount),
            com::method(L::GetSpotObject, "GetSpotObject", &S::GetSpotObject),
            com::method(L::GetSelectedSpotObjectCount, "GetSelectedSpotObjectCount", &S::GetSelectedSpotObjectCount),
            com::method(L::GetSelectedSpotObject, "GetSelectedSpotObject", &S::GetSelectedSpotObject),
            com::method(L::GetSpotObjectFromHandle, "GetSpotObjectFromHandle", &S::GetSpotObjectFromHandle),
            com::method(L::SetSpotObjectCenter, "SetSpotObjectCenter", &S::SetSpotObjectCenter),
            com::method(L::SelectSpotObject, "SelectSpotObject", &S::SelectSpotObject),
            com::method(L::DeSelectSpotObject, "DeSelectSpotObject", &S::DeSelectSpotObject),
            com::method(L::EditUndo, "EditUndo", &S::EditUndo),
            com::method(L::EditDelete, "EditDelete", &S::EditDelete),
            com::method(L::QueryEditUndo, "QueryEditUndo", &S::QueryEditUndo),
            com::method(L::QueryEditDelete, "QueryEditDelete", &S::QueryEditDelete),
            com::method(L::AddRectangle, "AddRectangle", &S::AddRectangle),
            com::method(L::ClearUndoBuffer, "ClearUndoBuffer", &S::ClearUndoBuffer),
            com::method(L::SetUndoSource, "SetUndoSource", &S::SetUndoSource),
            com::method(L::SetUndoDestination, "SetUndoDestination", &S::SetUndoDestination),
            com::method(L::ZOrder, "ZOrder", &S::ZOrder),
            com::property(L::EditMode, "EditMode", &S::editMode, &S::setEditMode),
            com::property(L::DrawTool, "DrawTool", &S::drawTool, &S::setDrawTool),
            com::property(L::bContainerMenu, "bContainerMenu", &S::containerMenuOn, &S::setContainerMenu));
    }
    // clang-format on

protected:
    // ---- SpotListHost
    void fireSpotEvent(com::DISPID id, const com::Variant* args, uint32_t count) override;
    void spotsChanged() override;
    void spotsAppended() override;
    com::Ptr<com::IDispatch> newSpot() override;
    com::Ptr<com::IDispatch> defaultTextFont() override;
    int32_t prefCodeAt(int32_t longitude, int32_t latitude) override;
    void stockSpotStyle(NewSpotStyle& style) override;
    // ---- SpotToolHost
    SpotViewPlacement placement() override;
    void toMap(QPoint pixel, int32_t& longitude, int32_t& latitude) override;
    void zoomAt(int32_t longitude, int32_t latitude, int steps) override;
    bool containerMenu() override { return containerMenu_; }
    void overlayChanged() override;
    bool openSheet(com::IDispatch* spot) override;
    void routeMade(com::IDispatch* route) override {
        if (routeMade_) routeMade_(route);
    }

private:
    void defaultChanged();
    void drawSpots(QPainter& painter, const QRect& bounds, const PixelModel& model, const control::ContinueDraw& more,
                   const std::vector<SpotList::Shown>& shown);

    LumvixHost& host_;
    SpotList list_;
    SpotTools tools_;
    bool containerMenu_ = false;
    uint64_t drawGeneration_ = 0;
    std::function<void(com::IDispatch*)> routeMade_;
    QPointer<QObject> input_;     // the window's event filter
    QPointer<QWidget> overlay_;  // the rubber band's layer
};

}  // namespace chartview::spots
