#pragma once
// AppCommand: gives the main map application the browser keys of keyboards and mice. The main
// application creates every object listed under its "Browser Helper Objects" key (registered
// here) and hands it its IApplication as the site. The object then watches the events of the
// widgets inside the application's main window (found by IApplication::HWND in the widget-id
// table) and calls the matching navigation method:
//   Qt::Key_Back, Qt::BackButton        GoBack
//   Qt::Key_Forward, Qt::ForwardButton  GoForward
//   Qt::Key_Refresh                     Refresh
//   Qt::Key_Stop                        Stop
//   Qt::Key_Search                      GoSearch
//   Qt::Key_HomePage                    GoHome
//   Qt::Key_Favorites                   nothing, but taken
// Every other key and button passes on to the window (media and volume keys keep working).
// The press calls the method; press and release of a taken key or button go no further.
// Errors of the called methods never leave the handler. SetSite(null) stops watching. Lives on
// the GUI thread.
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"

#include <memory>
#include <string>

namespace appservices {

class BrowserKeyFilter;

class AppCommand : public com::Object<AppCommand, com::IObjectWithSite> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_AppCommand,
        .name = "AppCommand",
        .progId = "qRC.Torvek.BHOs.AppCommand.5",
        .versionIndependentProgId = "qRC.Torvek.BHOs.AppCommand",
        .description = "AppCommand Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };
    // The empty key <product key>\Torvek\Browser Helper Objects\{clsid} in HKEY_LOCAL_MACHINE;
    // unregistration removes that key only, never its parents.
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);
    static std::string browserHelperKeyPath();

    AppCommand();
    ~AppCommand() override;

    com::HRESULT SetSite(com::IUnknown* site) override;
    com::HRESULT GetSite(const com::IID& riid, void** out) override;

    // What the filter calls for a taken event: the method named by the key, on the site's
    // IApplication when it has one.
    enum class Command { None, Back, Forward, Refresh, Stop, Search, Home };
    void run(Command command);

protected:
    void finalRelease() override;

private:
    void stopWatching();

    com::Ptr<com::IUnknown> site_;
    std::unique_ptr<BrowserKeyFilter> filter_;
};

}  // namespace appservices
