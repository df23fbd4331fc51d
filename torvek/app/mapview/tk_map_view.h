#pragma once
// The base document and view of the map: the view's whole client area is the hosted map control.
// The base creates and sizes the control, scrolls and zooms it from the keyboard, switches the
// drawing tool and expands the print and status templates; the application's map view derives
// from it and overrides the spot hooks.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "torvek/app/viewhost/edit_commands.h"

#include "platform/com/variant_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace control {
class ControlSite;
}  // namespace control

namespace com {
struct IDispatch;
struct IFontDisp;
}  // namespace com

namespace docview {
class CommandUi;
}  // namespace docview

namespace torvek {

// The map document holds no data of its own: the control keeps the map and its spots.
class CTKMapDoc : public docview::Document {};


// The profile section of the map's display settings; the application's view keeps its own keys there too.
inline constexpr const char* kMapSettingsSection = "View.Map";

// What restyling the selected spots changes: the mask names the fields that count.
struct SpotStyle {
    static constexpr uint32_t kTextColor = 0x01, kForeColor = 0x02, kLineColor = 0x04, kFillStyle = 0x08,
                              kDrawStyle = 0x10, kLineWidth = 0x20;
    uint32_t mask = 0;
    uint32_t textColor = 0;  // OLE colours
    uint32_t foreColor = 0;
    uint32_t lineColor = 0;
    int16_t fillStyle = 0;
    int16_t drawStyle = 0;
    int32_t lineWidth = 0;  // a spot's drawing width in HIMETRIC (0.01 mm)
    bool operator==(const SpotStyle&) const = default;
};

// A text style as the text-style dialog exchanges it: the mask names the values that are set (over
// a mixed selection, the values the spots share), the effects hold the flags themselves.
struct TextFormat {
    static constexpr uint32_t kBold = 0x1, kItalic = 0x2, kUnderline = 0x4, kFace = 0x20000000, kSize = 0x80000000;
    uint32_t mask = 0;
    uint32_t effects = 0;  // kBold, kItalic, kUnderline
    int32_t height = 0;    // whole points
    std::string face;
    bool operator==(const TextFormat&) const = default;
};

// A new font object for the map's texts (Shift-JIS character set); null when none can be made.
com::Ptr<com::IFontDisp> CreateFontObject(std::string_view face, int32_t points, int16_t weight, bool italic,
                                          bool underline, bool strikethrough);
// A HIMETRIC width in the device pixels of the window (its logical resolution), rounded.
int32_t HimetricWidthToPixels(const QWidget* view, int32_t width);

class CTKMapView : public docview::View {
public:
    // The child id of the control window (the frame's first-pane id).
    static constexpr int kControlId = 0xE900;

    CTKMapView();
    ~CTKMapView() override;

    // The control's dispatch interface; null when its creation failed.
    com::Ptr<com::IDispatch> GetControl() const { return control_; }
    control::ControlSite* GetControlSite() const { return site_.get(); }

    // Every operation below that needs the control throws com::OleException(E_POINTER) without one;
    // a failing call reaches the caller as its COM error.
    bool IsScaleLevelAvailable(int32_t level);
    void SetScaleLevel(int32_t level);
    void ScaleUp();
    void ScaleDown();
    // Directions 0 to 7 clockwise from up, one key step each; other directions do nothing.
    void ScrollByDirection(int32_t direction);
    int16_t GetDrawTool();
    // Choosing the current tool again returns to browsing; every spot is deselected either way.
    void ChangeDrawTool(int16_t tool);
    // The first selected spot with a reference for the caller; null without a selection.
    com::Ptr<com::IDispatch> GetFirstSelectedSpot();
    // %c, %s, %l, %d and %t filled from the control and the clock.
    std::string ExpandPrintTemplate(std::string_view templateText);
    // The control's own settings sheet over the main window; nothing for a control without one.
    void ShowDisplaySettings();

    // The style of the first selected spot, or the control's defaults for new spots without a
    // selection; the mask is left as it was.
    void GetSpotStyle(SpotStyle& style);
    // Restyles the selected spots (hooks around each) and the defaults for new spots, then redraws.
    void SetSpotStyle(const SpotStyle& style);
    // The text style the selected text spots share, or the map library's default text font.
    void GetTextStyle(TextFormat& format);
    void SetTextStyle(const TextFormat& format);
    void SetTextAlign(int16_t align);
    // Enables the alignment command when it has something to act on and checks it when it is in effect.
    void UpdateTextAlign(int16_t align, docview::CommandUi& ui);

    // The display settings of "View.Map": read and applied to the control, or read from it and written.
    virtual void SaveSettings();
    virtual void LoadSettings();

protected:
    // The route list bar tells the view of routes it calculated or changed.
    friend class CRouteBar;

    bool OnCreate(const docview::CreateContext& context) override;
    void resizeEvent(QResizeEvent* event) override;
    // The centre of a map control ("GetCenter"), in map coordinates.
    static void GetMapCentre(com::IDispatch* map, int32_t& longitude, int32_t& latitude);
    void keyPressEvent(QKeyEvent* event) override;

    // Hooks around restyling spots; empty here.
    virtual void OnResetUndo() {}
    virtual void OnBeforeSpotChange(com::IDispatch* /*spot*/) {}
    virtual void OnAfterSpotChange(com::IDispatch* /*spot*/) {}
    virtual void OnCancelSpotChange() {}
    virtual void OnSpotsCreated(com::VARIANT* /*spots*/) {}
    virtual void OnSpotsChanged(com::VARIANT* /*spots*/) {}
    virtual void OnSpotsDeleting(com::VARIANT* /*spots*/) {}

    // The control's events, one handler each; empty here. A by-reference argument may be written.
    virtual void OnMapClick() {}
    virtual void OnMapDblClick() {}
    virtual void OnMapMouseMove(int16_t /*button*/, int16_t /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnMapError(int16_t /*number*/, com::BSTR* /*description*/, int32_t /*scode*/,
                            const std::string& /*source*/, const std::string& /*helpFile*/, int32_t /*helpContext*/,
                            com::VARIANT_BOOL* /*cancelDisplay*/) {}
    virtual void OnMapDistanceFromHome(double /*distance*/) {}
    virtual void OnMapScaleChanged(int32_t /*scale*/) {}
    virtual void OnMapAfterCreateSpotObject(com::VARIANT* /*spots*/) {}
    virtual void OnMapBeforeDeleteSpotObject(com::VARIANT* /*spots*/) {}
    virtual void OnMapBeforeModifySpotObject(com::VARIANT* /*spots*/) {}
    virtual void OnMapAfterModifySpotObject(com::VARIANT* /*spots*/) {}
    virtual void OnMapBeforeOpenSpot(com::VARIANT* /*spots*/) {}
    virtual void OnMapAfterSelect(com::VARIANT* /*spots*/) {}
    virtual void OnMapAfterDeSelect(com::VARIANT* /*spots*/) {}
    virtual void OnMapQueryCreateNewSpot(com::VARIANT* /*enable*/) {}
    virtual void OnMapOLEDragDrop(com::VARIANT* /*data*/, int32_t /*effect*/, int16_t /*button*/, int16_t /*shift*/,
                                  float /*x*/, float /*y*/) {}
    virtual void OnMapOLEDragOver(com::VARIANT* /*data*/, int32_t /*effect*/, int16_t /*button*/, int16_t /*shift*/,
                                  float /*x*/, float /*y*/, int16_t /*state*/) {}
    virtual void OnMapOLEStartDrag(com::VARIANT* /*data*/, int32_t /*effect*/) {}
    virtual void OnMapOLECompleteDrag(int32_t /*effect*/) {}
    virtual void OnMapContextMenu(int32_t /*x*/, int32_t /*y*/, com::VARIANT* /*spot*/, int32_t /*hitResult*/,
                                  int32_t /*hitIndex*/) {}
    virtual void OnMapDrawComplete() {}
    virtual void OnMapCreatingDistance(double /*part*/, double /*all*/) {}
    virtual void OnMapCreatingSurface(double /*surface*/) {}
    virtual void OnMapBeforeGrouping(com::VARIANT* /*spots*/) {}
    virtual void OnMapBeforeUngrouping(com::VARIANT* /*spots*/) {}
    virtual void OnMapBeforeEditUndo(int32_t /*undoType*/, com::VARIANT* /*spot*/) {}
    virtual void OnMapAfterSelectionChanged() {}
    virtual void OnMapDrawBegin() {}
    virtual void OnMapAfterResetMap() {}
    virtual void OnMapAfterSetMapData() {}
    virtual void OnMapAfterSelectArea(int32_t /*left*/, int32_t /*top*/, int32_t /*width*/, int32_t /*height*/) {}
    virtual void OnMapClickedPosition(const std::string& /*longitude*/, const std::string& /*latitude*/) {}
    virtual void OnMapCenterPosition(const std::string& /*longitude*/, const std::string& /*latitude*/) {}
    virtual void OnMapMouseDown(int16_t /*button*/, int16_t /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnMapMouseUp(int16_t /*button*/, int16_t /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnMapMousePosition(const std::string& /*longitude*/, const std::string& /*latitude*/) {}

private:
    com::IDispatch* needControl() const;
    void placeControl();
    void addEditCommands();
    void sinkEvents();

    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> control_;
};

}  // namespace torvek
