/*
 * Offers the launch functions of program_start.h as a COM object in two layers. The lower-case
 * methods do the work, answer a bool and are the ones entered in the members table. The
 * capitalised interface methods turn BSTRs into strings and run the lower-case ones through
 * answer, which gets the caller's out pointer. Help pages are the exception to plain forwarding:
 * their folder comes from a separately created folder object. The object has no fields of its own,
 * so calls need no order.
 */
#include "appservices/quick_launch_object.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/method_guard.h"
#include "appservices/program_start.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/url_opener.h"

namespace appservices {
namespace {

std::string textOf(com::BSTR b) { return std::string(com::bstrView(b)); }

// A help page is named after a program; a name that reaches into another folder is refused.
com::HRESULT checkHelpName(const com::Bstr& appName) {
    // Null is sorted out before the text is viewed and searched.
    if (appName.isNull()) return com::E_INVALIDARG;
    const std::string_view name = appName.view();
    // The marks are looked for anywhere in the name, not just at its start: "a/b", "a\b" and
    // "a..b" are refused, while "a.b" passes.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return com::E_INVALIDARG;
    return com::S_OK;
}

}  // namespace

bool QuickLaunchObject::launch(const std::string& fileName, const std::string& param) {
    return ShellOpen(fileName, param);
}

// The topic has no name here because it does not take part in choosing the page: with folder "F",
// the name "Glance" opens "F/help/Glance.html" for every topic.
bool QuickLaunchObject::launchHelp(const com::Bstr& appName, const com::Bstr&) {
    // A bool cannot carry the error code, so a refused name leaves as an exception. LaunchHelp has
    // checked the name already; this check serves callers that come here directly, as through the
    // members table.
    if (com::HRESULT hr = checkHelpName(appName); com::FAILED(hr)) throw com::OleException(hr);
    com::CLSID clsid;
    com::Ptr<ITorvekFolder> folders;
    // The order matters: the class id must be filled in before CoCreateInstance uses it, and the
    // pointer is tested last in case creation reports success without an object. Each of the three
    // failures ends in the same message and false.
    if (com::FAILED(com::CLSIDFromProgIDOrString(kTorvekFolderProgId, &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, ITorvekFolder::iid, folders.putVoid())) ||
        !folders) {
        ui::messageBox(kFolderObjectFailedMessage);
        return false;
    }
    com::Bstr helpFolder;
    com::check(folders->get_HelpFolder(helpFolder.put()));
    // Without a known web folder there is no page to open; whether a page is there otherwise is
    // the browser's to show.
    if (!helpFolder.empty()) ui::openUrl(helpFolder.str() + "/help/" + appName.str() + ".html");
    // True also when the folder was empty and nothing was opened; the opener's own answer is not
    // passed on. False comes only from the missing folder object above.
    return true;
}

// Longitude comes first, then latitude, then scale, here and in the functions below. All three are
// int32_t, so the compiler would not notice a swap.
bool QuickLaunchObject::launchTorvek(int32_t lon, int32_t lat, int32_t scale) {
    return LaunchTorvekProgram(lon, lat, scale);
}
// The scale is passed along for the common signature but has no effect on the link, whose ZM is
// fixed.
bool QuickLaunchObject::launchTorvekWeb(int32_t lon, int32_t lat, int32_t scale) {
    return LaunchWebMap(lon, lat, scale);
}
bool QuickLaunchObject::launchGlance() { return LaunchGlanceProgram(); }
bool QuickLaunchObject::launchContentSetup() { return LaunchContentSetupProgram(); }
bool QuickLaunchObject::launchChartSetup() { return LaunchChartSetupProgram(); }
bool QuickLaunchObject::launchChartSetupCE(int32_t lon, int32_t lat, int32_t scale) {
    return LaunchChartSetupCEProgram(lon, lat, scale);
}
// The member keeps its place as number 9 in the members table, so callers get the message and
// false rather than an unknown member.
bool QuickLaunchObject::launchChartSetupPZ(int32_t, int32_t, int32_t) {
    ui::messageBox(kNotSupportedMessage);
    return false;
}
bool QuickLaunchObject::launchDevSync() { return LaunchDevSyncProgram(); }
bool QuickLaunchObject::launchNavPilot(int32_t lon, int32_t lat, int32_t scale) {
    return LaunchNavPilotProgram(lon, lat, scale);
}
bool QuickLaunchObject::launchDocsmith(int32_t lon, int32_t lat, int32_t scale) {
    return LaunchDocsmithProgram(lon, lat, scale);
}
// Despite its name the parameter is a command line that gets split: a b.txt without quotes becomes
// two arguments, "a b.txt" in quotes stays one.
bool QuickLaunchObject::launchFormCrafter(const std::string& fileName) { return LaunchFormCrafterProgram(fileName); }

com::HRESULT QuickLaunchObject::Launch(com::BSTR file, com::BSTR param, com::VARIANT_BOOL* out) {
    // The strings are made inside the lambda, so the conversion runs under answer together with
    // the launch. The other members with text or position follow the same pattern.
    return answer(out, [&] { return launch(textOf(file), textOf(param)); });
}
com::HRESULT QuickLaunchObject::LaunchHelp(com::BSTR appName, com::BSTR topic, com::VARIANT_BOOL* out) {
    // Checked here because the name check below can return before answer ever sees the pointer. A
    // null out therefore gives E_POINTER even when the name is bad as well.
    if (!out) return com::E_POINTER;
    const com::Bstr name = com::Bstr::copyOf(appName);
    // Returns the refusal directly as an HRESULT, without the exception launchHelp would throw;
    // out is not written in that case.
    if (com::HRESULT hr = checkHelpName(name); com::FAILED(hr)) return hr;
    return answer(out, [&] { return launchHelp(name, com::Bstr::copyOf(topic)); });
}
com::HRESULT QuickLaunchObject::LaunchTorvek(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchTorvek(lon, lat, scale); });
}
com::HRESULT QuickLaunchObject::LaunchTorvekWeb(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchTorvekWeb(lon, lat, scale); });
}
com::HRESULT QuickLaunchObject::LaunchGlance(com::VARIANT_BOOL* out) { return answer(out, [&] { return launchGlance(); }); }
com::HRESULT QuickLaunchObject::LaunchContentSetup(com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchContentSetup(); });
}
com::HRESULT QuickLaunchObject::LaunchChartSetup(com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchChartSetup(); });
}
com::HRESULT QuickLaunchObject::LaunchChartSetupCE(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchChartSetupCE(lon, lat, scale); });
}
com::HRESULT QuickLaunchObject::LaunchChartSetupPZ(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchChartSetupPZ(lon, lat, scale); });
}
com::HRESULT QuickLaunchObject::LaunchDevSync(com::VARIANT_BOOL* out) { return answer(out, [&] { return launchDevSync(); }); }
com::HRESULT QuickLaunchObject::LaunchNavPilot(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchNavPilot(lon, lat, scale); });
}
com::HRESULT QuickLaunchObject::LaunchDocsmith(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return launchDocsmith(lon, lat, scale); });
}
com::HRESULT QuickLaunchObject::LaunchFormCrafter(com::BSTR file, com::VARIANT_BOOL* out) {
    // The text goes on unsplit; LaunchFormCrafterProgram does the splitting.
    return answer(out, [&] { return launchFormCrafter(textOf(file)); });
}

}  // namespace appservices
