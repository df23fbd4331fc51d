#pragma once
// The map display control "CARTIX32.Cartix32Ctrl.1" (`Lumvix`).
//
// The class is put together from parts, each a base class of `Lumvix`:
//   MapCore (map_core.h)        the windowless core: centre, scales, pixel model, coordinate texts,
//                               place names, switches, layer flags, colour sets, stored members.
//                               Its comment describes THE REQUEST HOOK (MapCore::requestPass) and
//                               THE VIEW STATE (MapCore::view(), MapViewState, PixelModel).
//   draw::MapDrawing            drawing passes, tile cache, Picture/IViewObject::Draw, the widget
//                               and mouse navigation: "chartview/control/draw/map_drawing.h".
//   spots::SpotLayer            the spot list, tools, selection, undo: "chartview/control/spots/spot_layer.h".
//   edit::EditLayer             clipboard, drag and drop: "chartview/control/edit/edit_layer.h".
// A part is compiled in when its folder has a CMakeLists.txt (which adds its sources to the
// ChartViewControl library): control/CMakeLists.txt then defines CHARTVIEW_WITH_DRAWING or
// CHARTVIEW_WITH_SPOTS and this header includes the part's header. A part's own headers include
// lumvix.h (LumvixHost, the interfaces), never this file.
//
// What a part class provides (everything but the constructor is optional; the control calls what
// exists, detected at compile time):
//   explicit Part(LumvixHost& host);        store the reference only: the control is still being built
//   static auto rows();                     a std::tuple of com::property/com::method rows over the
//                                           part's own member functions (they join the control's table;
//                                           a row with an id the core also lists replaces the core's)
//   void onPassRequested(uint32_t reasons); the request hook's answer (drawing part)
//   void drawContent(QPainter&, const QRect& bounds, const control::ContinueDraw& more);
//                                           a complete synchronous drawing (Picture, IViewObject::Draw);
//                                           the spot part draws its spots over the map:
//   void drawSpots(QPainter&, const QRect& bounds, const PixelModel&, const control::ContinueDraw& more);
//   QWidget* createWidget(QWidget* parent); the control's window (drawing part)
//   void onWindowCreated();
//   void exchangeProperties(control::PropertyExchange& px);   persisted properties of the part
//   void onClose();                         the control's widget and site go away
#include "chartview/chartview_ids.h"
#include "chartview/control/lumvix.h"
#include "chartview/control/map_core.h"
#include "chartview/control/route_link.h"
#include "chartview/shared/safety_ole_control.h"

#include <functional>
#include <tuple>

#if defined(CHARTVIEW_WITH_DRAWING) && __has_include("chartview/control/draw/map_drawing.h")
#include "chartview/control/draw/map_drawing.h"
namespace chartview::detail {
using DrawingPart = draw::MapDrawing;
}
#else
namespace chartview::detail {
struct DrawingPart {
    explicit DrawingPart(LumvixHost&) {}
};
}  // namespace chartview::detail
#endif

#if defined(CHARTVIEW_WITH_SPOTS) && __has_include("chartview/control/spots/spot_layer.h")
#include "chartview/control/spots/spot_layer.h"
namespace chartview::detail {
using SpotPart = spots::SpotLayer;
}
#else
namespace chartview::detail {
struct SpotPart {
    explicit SpotPart(LumvixHost&) {}
};
}  // namespace chartview::detail
#endif

// The clipboard and drag-and-drop part (edit/): it works on the spot part's list and the cutter's
// area, which the constructor links in.
#if defined(CHARTVIEW_WITH_EDIT) && __has_include("chartview/control/edit/edit_layer.h")
#include "chartview/control/edit/edit_layer.h"
namespace chartview::detail {
using EditPart = edit::EditLayer;
}
#else
namespace chartview::detail {
struct EditPart {
    explicit EditPart(LumvixHost&) {}
};
}  // namespace chartview::detail
#endif

namespace chartview {

class Lumvix : public CSafetyOleControl<Lumvix, DLumvix, DLumvixEvents>,
               public LumvixHost,
               public MapCore,
               public detail::DrawingPart,
               public detail::SpotPart,
               public detail::EditPart {
public:
    Lumvix();
    ~Lumvix() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_Lumvix,
                                              .name = "Lumvix",
                                              .interfaceName = "_DLumvix",
                                              .eventInterface = DIID__DLumvixEvents,
                                              .eventInterfaceName = "_DLumvixEvents",
                                              .progId = "CARTIX32.Cartix32Ctrl.1",
                                              .versionIndependentProgId = "CARTIX32.Cartix32Ctrl",
                                              .description = "Lumvix Control"};
    static const control::ControlInfo controlInfo;
    static auto members();

    // LumvixHost
    MapCore& mapCore() override { return *this; }
    control::ControlCore& controlCore() override { return *this; }
    com::IUnknown* controlIdentity() override { return this->identity(); }
    void paintSpots(QPainter& painter, const QRect& bounds, const PixelModel& model, const control::ContinueDraw& more,
                    bool routesApart = false) override;
    bool paintRouteSpots(QPainter& painter, const QRect& bounds, const PixelModel& model) override;
    size_t paintSpotsFrom(QPainter& painter, const QRect& bounds, const PixelModel& model, size_t from,
                          const control::ContinueDraw& more, bool routesApart = false) override;
    size_t spotsToDraw() override;
    uint64_t spotDrawGeneration() override;
    int16_t newSpotFillStyle() const override { return mapFillStyle_; }

    // ---- members of the control itself
    // The display-settings sheet (method 91 and the properties verb): TRUE on OK.
    bool DoPropertySheet();
    // Refresh (stock): asks for a pass.
    void refreshMap();
    // Font (stock): the control's own font object; a put takes a copy; both ask for a pass.
    void setMapFont(const com::Ptr<com::IDispatch>& font);
    // FillStyle (stock id): every one of lumvixFillStyles, past the stock property's eight hatch
    // styles; the stock value follows while the style is one of those.
    int16_t mapFillStyle() const { return mapFillStyle_; }
    void setMapFillStyle(int16_t style);
    com::HRESULT DoVerb(int32_t verb, control::IOleClientSite* site, QWidget* parent, const QRect& rect) override;
    // RouteControl: the route list control that shows the routes drawn with the router tool
    // (null when there is none). A put takes a route list or nothing (empty, null); anything else
    // is refused with CTL_E_INVALIDPROPERTYVALUE and keeps the current one.
    com::Ptr<com::IDispatch> routeControl() const { return routeLink_.routeControl(); }
    void setRouteControl(const com::Variant& value);

protected:
    // ControlCore
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) override;
    com::HRESULT colorSet(QList<QRgb>& colours) override { return customColorSet(colours); }
    void exchangeProperties(control::PropertyExchange& px) override;
    void finalRelease() override;

    // MapCore
    void fireCoreEvent(com::DISPID id, const com::Variant* args, uint32_t count) override {
        fireEvent(id, args, count);
    }
    void coreModified() override { setModified(); }
    // CSafetyOleControl: the container's palette changed; the map is drawn anew in it.
    void OnAmbientPaletteChanged() override { requestPass(kPassStyle); }
    QSize liveViewSize() const override;

private:
    bool runSettingsSheet(QWidget* parent);

    RouteControlLink routeLink_;
    int16_t mapFillStyle_ = lumvixFillStyleTransparent;  // the stock property's default
};

namespace detail {
template <class Part>
auto partRows() {
    if constexpr (requires { Part::rows(); })
        return Part::rows();
    else
        return std::tuple<>();
}
}  // namespace detail

// The control's member table: stock members, the core's members, then the parts' rows (a part's row
// replaces a row of the same id listed before it).
inline auto Lumvix::members() {
    namespace L = lumvix;
    return std::tuple_cat(
        std::make_tuple(
            control::stockBackColor(), control::stockForeColor(), control::stockEnabled(),
            control::stockAppearance(), control::stockDrawStyle(),
            com::property(L::FillStyle, "FillStyle", &Lumvix::mapFillStyle, &Lumvix::setMapFillStyle),
            control::stockScrollBars(), control::stockHWnd(), control::stockPicture(),
            com::property(L::Font, "Font", &ControlCore::font, &Lumvix::setMapFont),
            com::method(L::Refresh, "Refresh", &Lumvix::refreshMap),
            // centre and scales
            com::property(L::szLatitude, "szLatitude", &MapCore::latitudeText, &MapCore::setLatitudeText),
            com::property(L::szLongitude, "szLongitude", &MapCore::longitudeText, &MapCore::setLongitudeText),
            com::property(L::nScale, "nScale", &MapCore::level, &MapCore::setLevel),
            com::property(L::nRealScale, "nRealScale", &MapCore::realScale, &MapCore::setRealScale),
            com::property(L::bAutoRedirectScale, "bAutoRedirectScale", &MapCore::autoRedirectScale,
                          &MapCore::setAutoRedirectScale),
            com::method(L::GetCenter, "GetCenter", &MapCore::GetCenter),
            com::method(L::SetCenter, "SetCenter", &MapCore::SetCenter),
            com::method(L::GetScale, "GetScale", &MapCore::GetScale),
            com::method(L::GetScaleMask, "GetScaleMask", &MapCore::GetScaleMask),
            com::method(L::SetScale, "SetScale", &MapCore::SetScale),
            // pixels
            com::property(L::nZoomX, "nZoomX", &MapCore::zoomX, &MapCore::setZoomX),
            com::property(L::nZoomY, "nZoomY", &MapCore::zoomY, &MapCore::setZoomY),
            com::method(L::PixelScroll, "PixelScroll", &MapCore::PixelScroll),
            com::method(L::GetMapRect, "GetMapRect", &MapCore::GetMapRect),
            com::method(L::ExchangePoint, "ExchangePoint", &MapCore::ExchangePoint),
            com::method(L::ExchangeCoordinate, "ExchangeCoordinate", &MapCore::ExchangeCoordinate),
            // coordinate texts and place names
            com::method(L::FormatLongitude, "FormatLongitude", &MapCore::FormatLongitude),
            com::method(L::FormatLatitude, "FormatLatitude", &MapCore::FormatLatitude),
            com::method(L::ConvertLongitude, "ConvertLongitude", &MapCore::ConvertLongitude),
            com::method(L::ConvertLatitude, "ConvertLatitude", &MapCore::ConvertLatitude),
            com::method(L::ResetMap, "ResetMap", &MapCore::ResetMap),
            com::method(L::GetLandName, "GetLandName", &MapCore::GetLandName),
            com::method(L::GetLandNameEx, "GetLandNameEx", &MapCore::GetLandNameEx),
            com::method(L::GetPrefCode, "GetPrefCode", &MapCore::GetPrefCode),
            com::method(L::GetPrefName, "GetPrefName", &MapCore::GetPrefName),
            com::method(L::GetCityName, "GetCityName", &MapCore::GetCityName)),
        std::make_tuple(
            // display switches
            com::property(L::bDispChar, "bDispChar", &MapCore::dispChar, &MapCore::setDispChar),
            com::property(L::bDispMark, "bDispMark", &MapCore::dispMark, &MapCore::setDispMark),
            com::property(L::bDispMono, "bDispMono", &MapCore::dispMono, &MapCore::setDispMono),
            com::property(L::bDispKunsen, "bDispKunsen", &MapCore::dispKunsen, &MapCore::setDispKunsen),
            com::property(L::bInvertColor, "bInvertColor", &MapCore::invertColor, &MapCore::setInvertColor),
            com::property(L::bHasCharEdge, "bHasCharEdge", &MapCore::hasCharEdge, &MapCore::setHasCharEdge),
            com::property(L::bCursor, "bCursor", &MapCore::cursor, &MapCore::setCursor),
            com::property(L::bDrawInterrupt, "bDrawInterrupt", &MapCore::drawInterrupt, &MapCore::setDrawInterrupt),
            com::property(L::bLGage, "bLGage", &MapCore::lGage, &MapCore::setLGage),
            com::property(L::PrintQuality, "PrintQuality", &MapCore::printQuality, &MapCore::setPrintQuality),
            // layer flag blocks
            com::method(L::SetCharFlags, "SetCharFlags", &MapCore::SetCharFlags),
            com::method(L::SetMarkFlags, "SetMarkFlags", &MapCore::SetMarkFlags),
            com::method(L::SetVectorFlags, "SetVectorFlags", &MapCore::SetVectorFlags),
            com::method(L::GetCharFlags, "GetCharFlags", &MapCore::GetCharFlags),
            com::method(L::GetMarkFlags, "GetMarkFlags", &MapCore::GetMarkFlags),
            com::method(L::GetVectorFlags, "GetVectorFlags", &MapCore::GetVectorFlags),
            // colour sets
            com::method(L::SetColorSet, "SetColorSet", &MapCore::SetColorSet),
            com::property(L::nPaletteNumber, "nPaletteNumber", &MapCore::paletteNumber, &MapCore::setPaletteNumber),
            // stored and read back
            com::property(L::nCursorWidth, "nCursorWidth", &MapCore::cursorWidth, &MapCore::setCursorWidth),
            com::property(L::nCursorHeight, "nCursorHeight", &MapCore::cursorHeight, &MapCore::setCursorHeight),
            com::property(L::nCursorType, "nCursorType", &MapCore::cursorType, &MapCore::setCursorType),
            com::property(L::DitherPattern, "DitherPattern", &MapCore::ditherPattern, &MapCore::setDitherPattern),
            com::method(L::DoPropertySheet, "DoPropertySheet", &Lumvix::DoPropertySheet),
            com::property(L::RouteControl, "RouteControl", &Lumvix::routeControl, &Lumvix::setRouteControl)),
        detail::partRows<detail::DrawingPart>(), detail::partRows<detail::SpotPart>(),
        detail::partRows<detail::EditPart>());
}

}  // namespace chartview
