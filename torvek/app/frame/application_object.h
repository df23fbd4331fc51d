#pragma once
// The frame's object model: the application interface the frame hands its views, bands, helper
// objects and extensions as their site, and the command target through which they run the frame's
// commands. Its IDispatch publishes nothing: clients call the interface's slots. The object outlives
// nothing of the frame: once the frame is gone every member answers E_FAIL.
#include "appservices/application_interface.h"
#include "platform/com/command_target.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "torvek/app/viewhost/frame_commands.h"

namespace torvek {

class CMainFrame;

// Frame commands the object model reaches.
inline constexpr unsigned kCmdSearchBand = 32808;
inline constexpr unsigned kCmdAppExit = 57665;
inline constexpr unsigned kCmdHelp = 57670;

// The frame command of a command target's command; 0 for one the frame does not know.
unsigned FrameCommandOf(const com::GUID* group, uint32_t command);

class CApplicationObject
    : public com::Object<CApplicationObject, appservices::IApplication, com::IOleCommandTarget> {
public:
    explicit CApplicationObject(CMainFrame* frame) : frame_(frame) {}
    void Detach() { frame_ = nullptr; }

    static constexpr auto members = com::members();

    // IApplication
    com::HRESULT GoBack() override;
    com::HRESULT GoForward() override;
    com::HRESULT GoHome() override;
    com::HRESULT GoSearch() override;
    com::HRESULT Refresh() override;
    com::HRESULT Stop() override;
    com::HRESULT get_LocationName(com::BSTR* out) override;
    com::HRESULT get_LocationURL(com::BSTR* out) override;
    com::HRESULT get_Busy(com::VARIANT_BOOL* out) override;
    com::HRESULT Quit() override;
    com::HRESULT get_Name(com::BSTR* out) override;
    com::HRESULT get_HWND(int32_t* out) override;
    com::HRESULT Navigate(com::IUnknown* spotObject, int32_t viewType) override;
    com::HRESULT get_CommonSettingsObject(com::IUnknown** out) override;
    com::HRESULT get_DatabaseEngine(com::IUnknown** out) override;
    com::HRESULT get_TorvekFolder(com::IUnknown** out) override;
    com::HRESULT get_INetConnectObject(com::IUnknown** out) override;
    com::HRESULT get_CurrentView(com::IUnknown** out) override;
    com::HRESULT get_CurrentExplorerBand(com::IUnknown** out) override;
    com::HRESULT UILock(int32_t hwnd) override;
    com::HRESULT UIUnlock() override;
    com::HRESULT DatabaseRefresh() override;

    // IOleCommandTarget
    com::HRESULT QueryStatus(const com::GUID* group, uint32_t count, com::OLECMD* commands,
                             com::OLECMDTEXT* text) override;
    com::HRESULT Exec(const com::GUID* group, uint32_t command, uint32_t option, com::VARIANT* in,
                      com::VARIANT* out) override;

private:
    template <class F>
    com::HRESULT guarded(F&& f) noexcept;
    com::HRESULT objectOut(com::IUnknown* object, com::IUnknown** out);

    CMainFrame* frame_;
};

}  // namespace torvek
