#pragma once
// The base document and view of the map: the view's whole client area is the hosted map control.
// The base creates and sizes the control, scrolls and zooms it from the keyboard, switches the
// drawing tool and expands the print and status templates; the application's map view derives
// from it and overrides the spot hooks.
#include "platform/com/unknown.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace control {
class ControlSite;
}  // namespace control

namespace com {
struct IDispatch;
struct VARIANT;
}  // namespace com

namespace torvek {

// The map document holds no data of its own: the control keeps the map and its spots.
class CTKMapDoc : public docview::Document {};

// The framework's edit commands the map view forwards to the control.
inline constexpr unsigned kCmdEditDelete = 57632, kCmdEditCopy = 57634, kCmdEditCut = 57635, kCmdEditPaste = 57637,
                          kCmdEditSelectAll = 57642, kCmdEditUndo = 57643;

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

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Hooks around restyling spots; empty here.
    virtual void OnResetUndo() {}
    virtual void OnBeforeSpotChange(com::IDispatch* /*spot*/) {}
    virtual void OnAfterSpotChange(com::IDispatch* /*spot*/) {}
    virtual void OnCancelSpotChange() {}
    virtual void OnSpotsCreated(com::VARIANT* /*spots*/) {}
    virtual void OnSpotsChanged(com::VARIANT* /*spots*/) {}
    virtual void OnSpotsDeleting(com::VARIANT* /*spots*/) {}

private:
    com::IDispatch* needControl() const;
    void placeControl();
    void addEditCommands();

    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> control_;
};

}  // namespace torvek
