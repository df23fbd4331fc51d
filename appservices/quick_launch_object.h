#pragma once
// QuickLaunchObject: how the suite's programs start one another (program_start.h). Every member
// answers VARIANT_TRUE when the start was accepted and VARIANT_FALSE (with S_OK) when not.
//   Launch            a file with a command-line text, split into arguments as Windows does
//   LaunchHelp        <Web folder>/help/<AppName>.html through the desktop's opener; answers
//                     VARIANT_TRUE also when the page is missing. An AppName naming another folder
//                     ("/", "\" or "..") is refused with E_INVALIDARG and opens nothing.
//   LaunchTorvekWeb   the web map link through the desktop's opener
//   LaunchChartSetupPZ  starts nothing: the message "対応していません", VARIANT_FALSE
//   the others        the named program, with the map link where the member takes a position
// Starting any file is a program's right, not a web page's: the class is not marked safe for
// scripting.
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <string>

namespace appservices {

inline constexpr const char* kNotSupportedMessage = "対応していません";
inline constexpr const char* kFolderObjectFailedMessage = "TorvekFolderObjectの作成に失敗した";

class QuickLaunchObject : public com::Object<QuickLaunchObject, IQuickLaunch> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_QuickLaunchObject,
        .name = "QuickLaunchObject",
        .interfaceName = "IQuickLaunch",
        .progId = kQuickLaunchProgId,
        .versionIndependentProgId = "qRC.Torvek.QuickLaunchObject",
        .description = "qRC QuickLaunchObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    bool launch(const std::string& fileName, const std::string& param);
    bool launchHelp(const com::Bstr& appName, const com::Bstr& topic);
    bool launchTorvek(int32_t longitude, int32_t latitude, int32_t realScale);
    bool launchTorvekWeb(int32_t longitude, int32_t latitude, int32_t realScale);
    bool launchGlance();
    bool launchContentSetup();
    bool launchChartSetup();
    bool launchChartSetupCE(int32_t longitude, int32_t latitude, int32_t realScale);
    bool launchChartSetupPZ(int32_t longitude, int32_t latitude, int32_t realScale);
    bool launchDevSync();
    bool launchNavPilot(int32_t longitude, int32_t latitude, int32_t realScale);
    bool launchDocsmith(int32_t longitude, int32_t latitude, int32_t realScale);
    bool launchFormCrafter(const std::string& fileName);

    static constexpr auto members = com::members(
        com::method(1, "Launch", &QuickLaunchObject::launch),
        com::method(2, "LaunchHelp", &QuickLaunchObject::launchHelp),
        com::method(3, "LaunchTorvek", &QuickLaunchObject::launchTorvek),
        com::method(4, "LaunchTorvekWeb", &QuickLaunchObject::launchTorvekWeb),
        com::method(5, "LaunchGlance", &QuickLaunchObject::launchGlance),
        com::method(6, "LaunchContentSetup", &QuickLaunchObject::launchContentSetup),
        com::method(7, "LaunchChartSetup", &QuickLaunchObject::launchChartSetup),
        com::method(8, "LaunchChartSetupCE", &QuickLaunchObject::launchChartSetupCE),
        com::method(9, "LaunchChartSetupPZ", &QuickLaunchObject::launchChartSetupPZ),
        com::method(10, "LaunchDevSync", &QuickLaunchObject::launchDevSync),
        com::method(11, "LaunchNavPilot", &QuickLaunchObject::launchNavPilot),
        com::method(12, "LaunchFormCrafter", &QuickLaunchObject::launchFormCrafter),
        com::method(13, "LaunchDocsmith", &QuickLaunchObject::launchDocsmith));

    com::HRESULT Launch(com::BSTR fileName, com::BSTR param, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchHelp(com::BSTR appName, com::BSTR topic, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchTorvek(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchTorvekWeb(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchGlance(com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchContentSetup(com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchChartSetup(com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchChartSetupCE(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchChartSetupPZ(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchDevSync(com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchNavPilot(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchDocsmith(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override;
    com::HRESULT LaunchFormCrafter(com::BSTR fileName, com::VARIANT_BOOL* out) override;
};

}  // namespace appservices
