#pragma once
// How the program answers the host questions of the page surfaces it shows (the web views and the
// info-chip pane): which context menu to show, whether the surface has a border and scroll bars,
// and which external object its pages may reach. Each hosting window owns one CustomUIHandler and
// links it to its surface through a CustomControlSite; a surface without a handler keeps all its own
// behaviour.
#include "platform/com/hresult.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace com {
struct IDispatch;
struct IUnknown;
}  // namespace com

namespace torvek {

// The host flags a handler can give (the bits of the host information's flags).
inline constexpr uint32_t DOCHOSTUIFLAG_NO3DBORDER = 0x4;
inline constexpr uint32_t DOCHOSTUIFLAG_SCROLL_NO = 0x8;
inline constexpr uint32_t DOCHOSTUIDBLCLK_DEFAULT = 0;

// The context menu of the application web view: back, forward, add to favourites, the favourites
// list, copy, select all, print and refresh.
inline constexpr int kWebMenuResourceId = 170;

// The three-field host information a handler writes.
struct DocHostUIInfo {
    uint32_t cbSize = 0;
    uint32_t dwFlags = 0;
    uint32_t dwDoubleClick = 0;
};

// The host questions; each has its answer method of the same name.
enum class HostQuestion {
    ShowContextMenu, GetHostInfo, ShowUI, HideUI, UpdateUI, EnableModeless, OnDocWindowActivate,
    OnFrameWindowActivate, ResizeBorder, TranslateAccelerator, GetOptionKeyPath, GetDropTarget, GetExternal,
    TranslateUrl, FilterDataObject,
};
inline constexpr HostQuestion kHostQuestions[] = {
    HostQuestion::ShowContextMenu, HostQuestion::GetHostInfo, HostQuestion::ShowUI, HostQuestion::HideUI,
    HostQuestion::UpdateUI, HostQuestion::EnableModeless, HostQuestion::OnDocWindowActivate,
    HostQuestion::OnFrameWindowActivate, HostQuestion::ResizeBorder, HostQuestion::TranslateAccelerator,
    HostQuestion::GetOptionKeyPath, HostQuestion::GetDropTarget, HostQuestion::GetExternal,
    HostQuestion::TranslateUrl, HostQuestion::FilterDataObject,
};

// A plain object living inside its owner (a view or a pane): no reference counting of its own.
class CustomUIHandler {
public:
    virtual ~CustomUIHandler() = default;

    // 1: the surface shows its own menu; 0: the owner's menu (none without a menu id).
    int32_t contextMenuMode = 1;
    int32_t menuId = 0;
    int32_t subMenu = 0;
    uint32_t hostFlags = 0;
    uint32_t doubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    // Not referenced by the handler.
    com::IDispatch* external = nullptr;
    // The main window, which owns the popup so that the chosen command takes its routing; the
    // active window when none is set.
    QPointer<QWidget> menuOwner;

    // E_POINTER without a point; S_FALSE for the surface's own menu; S_OK otherwise, after showing
    // sub-menu subMenu of menu menuId for the menu's owner at the screen point ((-1, -1): beside the
    // owner's client corner) when there is a menu.
    virtual com::HRESULT ShowContextMenu(uint32_t id, const QPoint* point, com::IUnknown* commandTarget,
                                         com::IUnknown* object);
    virtual com::HRESULT GetHostInfo(DocHostUIInfo* info);
    // E_NOTIMPL without an external object; otherwise the object with a reference for the caller.
    virtual com::HRESULT GetExternal(com::IDispatch** out);
    // The questions no handler of this program answers: the surface keeps its own behaviour.
    virtual com::HRESULT ShowUI() { return com::E_NOTIMPL; }
    virtual com::HRESULT HideUI() { return com::E_NOTIMPL; }
    virtual com::HRESULT UpdateUI() { return com::E_NOTIMPL; }
    virtual com::HRESULT EnableModeless(bool) { return com::E_NOTIMPL; }
    virtual com::HRESULT OnDocWindowActivate(bool) { return com::E_NOTIMPL; }
    virtual com::HRESULT OnFrameWindowActivate(bool) { return com::E_NOTIMPL; }
    virtual com::HRESULT ResizeBorder() { return com::E_NOTIMPL; }
    virtual com::HRESULT TranslateAccelerator() { return com::E_NOTIMPL; }
    virtual com::HRESULT GetOptionKeyPath() { return com::E_NOTIMPL; }
    virtual com::HRESULT GetDropTarget() { return com::E_NOTIMPL; }
    virtual com::HRESULT TranslateUrl() { return com::E_NOTIMPL; }
    virtual com::HRESULT FilterDataObject() { return com::E_NOTIMPL; }

    // The set-ups of the program's surfaces.
    static void SetUpBaseWebView(CustomUIHandler& handler);
    static void SetUpApplicationWebView(CustomUIHandler& handler);
    static void SetUpInfoChipPane(CustomUIHandler& handler);
};

// The hosting side of one surface: the surface's host questions go to the linked handler; with none
// linked every question is answered E_NOTIMPL and the surface does as it would alone. The site
// watches the surface's context-menu requests and applies the handler's host information to it.
class CustomControlSite : public QObject {
public:
    explicit CustomControlSite(QWidget* surface);
    ~CustomControlSite() override;

    // Links the handler (not owned; it outlives the surface) and applies its host information.
    void SetHandler(CustomUIHandler* handler);
    CustomUIHandler* Handler() const { return handler_; }
    QWidget* Surface() const { return surface_.data(); }

    // Asks the linked handler one question; the three that take out-arguments are asked without
    // them (a handler answers E_POINTER). E_NOTIMPL without a handler.
    com::HRESULT Ask(HostQuestion question);
    com::HRESULT ShowContextMenu(uint32_t id, const QPoint* point);
    com::HRESULT GetHostInfo(DocHostUIInfo* info);
    com::HRESULT GetExternal(com::IDispatch** out);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyHostInfo();

    QPointer<QWidget> surface_;
    CustomUIHandler* handler_ = nullptr;
};

// The container of a window that hosts surfaces: one site per surface, each living as long as the
// container.
class CustomControlContainer {
public:
    CustomControlContainer();
    ~CustomControlContainer();
    CustomControlSite* CreateSite(QWidget* surface);
    CustomControlSite* SiteOf(const QWidget* surface) const;

private:
    std::vector<std::unique_ptr<CustomControlSite>> sites_;
};

// Registers menu 170 "WEB" for TrackResourceMenu.
void RegisterWebContextMenu();

}  // namespace torvek
