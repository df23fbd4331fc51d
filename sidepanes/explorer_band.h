#pragma once
// The base of the bands: a windowed control that the main application sites (IObjectWithSite),
// moves the focus into and offers keys to (IInputObject), sends its menu and toolbar commands to
// (IOleCommandTarget, bridged to the band's command map) and asks for spots (ITKExplorerBand).
//
//   class FolderBand : public ExplorerBand<FolderBand> {
//       static constexpr com::ClassInfo classInfo{...};
//       static constexpr BandInfo bandInfo{.displayName = "フォルダ", .toolboxBitmap = 107};
//       void createChildren(BandWindow& window) override;   // the band's window was made
//       ...the ITKExplorerBand members
//   };
#include "appservices/application_interface.h"
#include "platform/com/command_target.h"
#include "platform/com/control/control.h"
#include "platform/com/input_object.h"
#include "platform/com/object_with_site.h"
#include "programkit/object_model.h"
#include "sidepanes/band_commands.h"
#include "sidepanes/sidepanes_ids.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QWidget>

#include <string>

namespace sidepanes {

struct DExplorerBand : com::IDispatch {
    static constexpr com::IID iid = DIID_DExplorerBand;
};
struct DExplorerBandEvents : com::IDispatch {
    static constexpr com::IID iid = DIID_DExplorerBandEvents;
};

// What a band registers besides the class's own entries.
struct BandInfo {
    const char* displayName = "";
    int toolboxBitmap = 0;
};

class BandCore;

// The band's window: it lays its children out when sized, and owns the context menus the band
// shows, so that their commands come back to the band's command map.
class BandWindow : public QWidget, public dirclient::ContextMenuOwner {
public:
    BandWindow(BandCore& band, QWidget* parent);
    void initMenuPopup(QMenu* popup, int popupIndex) override;
    void onMenuCommand(int commandId) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BandCore& band_;
};

// What every band has, whatever its class.
class BandCore {
public:
    BandCore();
    virtual ~BandCore();
    BandCore(const BandCore&) = delete;
    BandCore& operator=(const BandCore&) = delete;

    com::HRESULT setSite(com::IUnknown* site);
    com::HRESULT getSite(com::REFIID riid, void** out) const;
    // The main application, asked of the site each time; null without a site or when the site is
    // no application.
    com::Ptr<appservices::IApplication> application() const;

    // The command bridge of the host.
    com::HRESULT queryStatus(const com::GUID* group, uint32_t count, com::OLECMD* commands, com::OLECMDTEXT* text);
    com::HRESULT exec(const com::GUID* group, uint32_t command, uint32_t option);
    // S_OK while the focus is inside the band's window, else S_FALSE.
    com::HRESULT hasFocus() const;

    CommandMap& commands() { return commands_; }
    const CommandMap& commands() const { return commands_; }
    // A command from the band's own menus and children (the window's command message).
    void runCommand(int id) { commands_.run(id); }

    // The band's window; null while the host has not made it.
    QWidget* bandWindow() const { return window_; }
    // Is `widget` that window or one inside it?
    static bool within(const QWidget* widget, const QWidget* container);
    // The widget that has the keyboard focus in this application, if any.
    static QWidget* focusWidget();

    // ---- what a band overrides
    // The band's window was made: create the children.
    virtual void createChildren(BandWindow& window) {}
    virtual void layoutChildren(const QSize& size) {}
    // A key the host offers first: S_OK when the band took it.
    virtual com::HRESULT translateKey(QKeyEvent* key) { return com::S_FALSE; }

protected:
    BandWindow* makeWindow(QWidget* parent);

private:
    com::Ptr<com::IUnknown> site_;
    CommandMap commands_;
    QPointer<BandWindow> window_;
};

// Registry entries of a band besides the control's: its display name and description under its
// ProgID, and the band category's description. SELFREG_E_CLASS on failure.
com::HRESULT registerBand(const com::ClassInfo& info, const BandInfo& band);

// A band with interfaces of its own lists them after its class.
template <class Derived, class... More>
class ExplorerBand : public control::Control<Derived, DExplorerBand, DExplorerBandEvents, com::IObjectWithSite,
                                             com::IInputObject, com::IOleCommandTarget, torvek::ITKExplorerBand,
                                             More...>,
                     public BandCore {
public:
    // IObjectWithSite
    com::HRESULT SetSite(com::IUnknown* site) override { return setSite(site); }
    com::HRESULT GetSite(com::REFIID riid, void** out) override { return getSite(riid, out); }
    // IInputObject
    com::HRESULT UIActivateIO(bool, QKeyEvent*) override { return com::S_OK; }
    com::HRESULT HasFocusIO() override { return hasFocus(); }
    com::HRESULT TranslateAcceleratorIO(QKeyEvent* key) override {
        try {
            return translateKey(key);
        } catch (...) { return com::E_FAIL; }
    }
    // IOleCommandTarget
    com::HRESULT QueryStatus(const com::GUID* group, uint32_t count, com::OLECMD* commands,
                             com::OLECMDTEXT* text) override {
        return queryStatus(group, count, commands, text);
    }
    com::HRESULT Exec(const com::GUID* group, uint32_t command, uint32_t option, com::VARIANT*,
                      com::VARIANT*) override {
        return exec(group, command, option);
    }

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        if (!registering) return com::S_OK;  // the class's keys go with the class; the category stays
        com::HRESULT hr = control::registerControl(Derived::classInfo, Derived::controlInfo, modulePath);
        if (com::FAILED(hr)) return hr;
        return registerBand(Derived::classInfo, Derived::bandInfo);
    }

protected:
    QWidget* createWidget(QWidget* parent) override {
        BandWindow* window = makeWindow(parent);
        createChildren(*window);
        return window;
    }
    // A band has no properties to keep.
    void exchangeProperties(control::PropertyExchange&) override {}
    void finalRelease() override {
        setSite(nullptr);
        control::Control<Derived, DExplorerBand, DExplorerBandEvents, com::IObjectWithSite, com::IInputObject,
                         com::IOleCommandTarget, torvek::ITKExplorerBand, More...>::finalRelease();
    }
};

// The registry entries every band class shares.
inline constexpr com::CATID kBandCategories[] = {CATID_TorvekExplorerBand};
inline constexpr control::ControlInfo bandControlInfo(int toolboxBitmap) {
    control::ControlInfo info;
    info.toolboxBitmap = toolboxBitmap;
    info.insertable = true;
    return info;
}

}  // namespace sidepanes
