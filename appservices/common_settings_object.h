#pragma once
// CommonSettingsObject: the settings every program of the suite shares for the current user, read
// and written straight through to HKEY_CURRENT_USER <product key>\Common (nothing cached):
//   "Home.Longitude" / "Home.Latitude"  REG_DWORD, 1/256 arc-second   default 128812288 / 32880512
//   "Home.Scale"                        REG_DWORD                     default 3125
//   "Last.Longitude" / "Last.Latitude" / "Last.Scale"                 the same defaults
//   "ThemeColor" / "ThemeColor2"        REG_SZ "#RRGGBB"              default "#EE9C00" / "#FFD992"
// A number missing or stored as 0, and a text missing or empty, read as the default; nothing is
// written when a default is answered. Writes store what they are given, unchecked.
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <string>

namespace appservices {

inline constexpr int32_t kDefaultLongitude = 128812288;
inline constexpr int32_t kDefaultLatitude = 32880512;
inline constexpr int32_t kDefaultScale = 3125;
inline constexpr const char* kDefaultThemeColor = "#EE9C00";
inline constexpr const char* kDefaultThemeColor2 = "#FFD992";

class CommonSettingsObject : public com::Object<CommonSettingsObject, ICommonSettings> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_CommonSettingsObject,
        .name = "CommonSettingsObject",
        .interfaceName = "ICommonSettings",
        .progId = kCommonSettingsProgId,
        .versionIndependentProgId = "qRC.Torvek.CommonSettingsObject",
        .description = "qRC CommonSettingsObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    void getHomePosition(com::Variant& longitude, com::Variant& latitude) const;
    void setHomePosition(int32_t longitude, int32_t latitude);
    int32_t homeScale() const;
    void setHomeScale(int32_t scale);
    void getLastPosition(com::Variant& longitude, com::Variant& latitude) const;
    void setLastPosition(int32_t longitude, int32_t latitude);
    int32_t lastScale() const;
    void setLastScale(int32_t scale);
    std::string themeColor() const;
    void setThemeColor(const std::string& colour);
    std::string themeColor2() const;
    void setThemeColor2(const std::string& colour);

    static constexpr auto members = com::members(
        com::method(1, "GetHomePosition", &CommonSettingsObject::getHomePosition),
        com::method(2, "SetHomePosition", &CommonSettingsObject::setHomePosition),
        com::property(3, "HomeScale", &CommonSettingsObject::homeScale, &CommonSettingsObject::setHomeScale),
        com::method(4, "GetLastPosition", &CommonSettingsObject::getLastPosition),
        com::method(5, "SetLastPosition", &CommonSettingsObject::setLastPosition),
        com::property(6, "LastScale", &CommonSettingsObject::lastScale, &CommonSettingsObject::setLastScale),
        com::property(7, "ThemeColor", &CommonSettingsObject::themeColor, &CommonSettingsObject::setThemeColor),
        com::property(8, "ThemeColor2", &CommonSettingsObject::themeColor2, &CommonSettingsObject::setThemeColor2));

    com::HRESULT GetHomePosition(com::VARIANT* longitude, com::VARIANT* latitude) override;
    com::HRESULT SetHomePosition(int32_t longitude, int32_t latitude) override;
    com::HRESULT get_HomeScale(int32_t* out) override;
    com::HRESULT put_HomeScale(int32_t value) override;
    com::HRESULT GetLastPosition(com::VARIANT* longitude, com::VARIANT* latitude) override;
    com::HRESULT SetLastPosition(int32_t longitude, int32_t latitude) override;
    com::HRESULT get_LastScale(int32_t* out) override;
    com::HRESULT put_LastScale(int32_t value) override;
    com::HRESULT get_ThemeColor(com::BSTR* out) override;
    com::HRESULT put_ThemeColor(com::BSTR value) override;
    com::HRESULT get_ThemeColor2(com::BSTR* out) override;
    com::HRESULT put_ThemeColor2(com::BSTR value) override;
};

}  // namespace appservices
