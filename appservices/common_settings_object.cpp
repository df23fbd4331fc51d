/*
 * Reads and writes the shared settings through four small helpers, which all address the one key
 * that GetCommonSettingsKeyPath() names. Each setting is reachable in two ways: the lower-case
 * methods, listed in the class's member table, do the work, and the COM interface methods run them
 * inside perform or answer. The position getters differ, because positionOut fills raw VARIANTs
 * and reads the values itself. The object holds no state, so a write through one instance shows in
 * the next read through another.
 */
#include "appservices/common_settings_object.h"

#include "appservices/method_guard.h"
#include "appservices/registry_values.h"

namespace appservices {
namespace {

using registry::HKEY_CURRENT_USER;

// The cast back to signed undoes the one in setNumber. Since 0 stands for "not set", a scale
// written as 0 reads back as 3125.
int32_t number(const char* name, int32_t fallback) {
    const auto v = static_cast<int32_t>(ReadRegistryDword(HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), name));
    return v == 0 ? fallback : v;
}
// For example, -256, one arc-second west, is stored as 0xFFFFFF00, and number() turns it into -256
// again.
void setNumber(const char* name, int32_t v) {
    // Two's complement: west and south positions come back as the same negative numbers.
    WriteRegistryDword(HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), name, static_cast<uint32_t>(v));
}
// Writing an empty colour therefore brings the default back at the next read.
std::string textValue(const char* name, const char* fallback) {
    std::string v = ReadRegistryString(HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), name);
    return v.empty() ? std::string(fallback) : v;
}
void setText(const char* name, const std::string& v) {
    WriteRegistryString(HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), name, v);
}

// Both pointers are checked first, so when one is null the other VARIANT is left untouched.
com::HRESULT positionOut(com::VARIANT* longitude, com::VARIANT* latitude, const char* lonName, const char* latName) {
    if (!longitude || !latitude) return com::E_POINTER;
    return perform([&] {
        // Both values are read before either output is changed, so a read that throws leaves the
        // caller's VARIANTs as they were.
        const int32_t lon = number(lonName, kDefaultLongitude);
        const int32_t lat = number(latName, kDefaultLatitude);
        // Out-parameters: whatever they held is not ours to free.
        com::VariantInit(longitude);
        longitude->vt = com::VT_I4;
        longitude->lVal = lon;
        com::VariantInit(latitude);
        latitude->vt = com::VT_I4;
        latitude->lVal = lat;
    });
}

}  // namespace

// The member-table counterpart of positionOut. The value names and defaults appear in both places
// and must stay the same, or the two ways of asking would answer different positions.
void CommonSettingsObject::getHomePosition(com::Variant& longitude, com::Variant& latitude) const {
    longitude = com::Variant(number("Home.Longitude", kDefaultLongitude));
    latitude = com::Variant(number("Home.Latitude", kDefaultLatitude));
}
void CommonSettingsObject::setHomePosition(int32_t longitude, int32_t latitude) {
    setNumber("Home.Longitude", longitude);
    setNumber("Home.Latitude", latitude);
}
int32_t CommonSettingsObject::homeScale() const { return number("Home.Scale", kDefaultScale); }
void CommonSettingsObject::setHomeScale(int32_t scale) { setNumber("Home.Scale", scale); }
// The Last values are independent of the Home values: they share only the defaults, and an unset
// last position does not fall back to the home position.
void CommonSettingsObject::getLastPosition(com::Variant& longitude, com::Variant& latitude) const {
    longitude = com::Variant(number("Last.Longitude", kDefaultLongitude));
    latitude = com::Variant(number("Last.Latitude", kDefaultLatitude));
}
void CommonSettingsObject::setLastPosition(int32_t longitude, int32_t latitude) {
    setNumber("Last.Longitude", longitude);
    setNumber("Last.Latitude", latitude);
}
int32_t CommonSettingsObject::lastScale() const { return number("Last.Scale", kDefaultScale); }
void CommonSettingsObject::setLastScale(int32_t scale) { setNumber("Last.Scale", scale); }
std::string CommonSettingsObject::themeColor() const { return textValue("ThemeColor", kDefaultThemeColor); }
void CommonSettingsObject::setThemeColor(const std::string& c) { setText("ThemeColor", c); }
std::string CommonSettingsObject::themeColor2() const { return textValue("ThemeColor2", kDefaultThemeColor2); }
void CommonSettingsObject::setThemeColor2(const std::string& c) { setText("ThemeColor2", c); }

com::HRESULT CommonSettingsObject::GetHomePosition(com::VARIANT* lon, com::VARIANT* lat) {
    return positionOut(lon, lat, "Home.Longitude", "Home.Latitude");
}
com::HRESULT CommonSettingsObject::SetHomePosition(int32_t lon, int32_t lat) {
    return perform([&] { setHomePosition(lon, lat); });
}
com::HRESULT CommonSettingsObject::get_HomeScale(int32_t* out) { return answer(out, [&] { return homeScale(); }); }
com::HRESULT CommonSettingsObject::put_HomeScale(int32_t v) { return perform([&] { setHomeScale(v); }); }
com::HRESULT CommonSettingsObject::GetLastPosition(com::VARIANT* lon, com::VARIANT* lat) {
    return positionOut(lon, lat, "Last.Longitude", "Last.Latitude");
}
com::HRESULT CommonSettingsObject::SetLastPosition(int32_t lon, int32_t lat) {
    return perform([&] { setLastPosition(lon, lat); });
}
com::HRESULT CommonSettingsObject::get_LastScale(int32_t* out) { return answer(out, [&] { return lastScale(); }); }
com::HRESULT CommonSettingsObject::put_LastScale(int32_t v) { return perform([&] { setLastScale(v); }); }
com::HRESULT CommonSettingsObject::get_ThemeColor(com::BSTR* out) { return answer(out, [&] { return themeColor(); }); }
com::HRESULT CommonSettingsObject::put_ThemeColor(com::BSTR v) {
    // The string is built inside the lambda, so an exception from the copy reaches perform just as
    // one from the write does.
    return perform([&] { setThemeColor(std::string(com::bstrView(v))); });
}
com::HRESULT CommonSettingsObject::get_ThemeColor2(com::BSTR* out) {
    return answer(out, [&] { return themeColor2(); });
}
com::HRESULT CommonSettingsObject::put_ThemeColor2(com::BSTR v) {
    return perform([&] { setThemeColor2(std::string(com::bstrView(v))); });
}

}  // namespace appservices
