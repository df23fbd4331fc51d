#pragma once
// The program's application object: the settings it reads at start and writes at exit, the screen
// zoom, the common settings (home position and scale) and the defaults new documents take.
#include "appservices/appservices_interfaces.h"
#include "installers/chartsetupce/package_document.h"
#include "platform/com/unknown.h"

#include <array>
#include <cstdint>
#include <string>

namespace torvek {
struct WindowPlacementRecord;
}  // namespace torvek

namespace chartsetupce {

struct AppSettings {
    int color = 8;  // 8 colour, 1 two-colour, -1 the colour command off (new documents 1)
    int maximaize = 1;
    std::string guide, address;  // kept and written back
    int field = 0, type = 2;      // kept and written back
    std::string dscRoot;
    std::string windowPos;
    std::array<uint32_t, 256> palette{};  // 0x00RRGGBB
    std::u16string fontName = u"ＭＳ Ｐゴシック";
    std::array<uint16_t, 16> charFlags{}, markFlags{}, vectorFlags{};
    std::string fontStyle = "100000:0:400:128:0:0:0";
    std::string mapStyle = "0:0:0:0:0:1:1:1";
};

// Reads "WindowPos" ("%i:%i:...", ten numbers: flags, show command, minimised x and y, maximised x
// and y, normal left, top, right, bottom) into `record`; false (record untouched) unless all ten
// are there.
bool ParseWindowPos(const std::string& text, torvek::WindowPlacementRecord& record);
std::string FormatWindowPos(const torvek::WindowPlacementRecord& record);

// The palette resource's 256 colours (0x00RRGGBB); all black when it cannot be read.
std::array<uint32_t, 256> ReadPaletteResource();

// The document settings the profile's "FontStyle" and "MapStyle" texts and masks stand for, and back.
PackageSettings SettingsFromProfile(const AppSettings& s);
void SettingsToProfile(const PackageSettings& d, AppSettings& s);

class CChartSetCEApp {
public:
    CChartSetCEApp();
    ~CChartSetCEApp();

    // The profile key, then every value with its default.
    void LoadSettings();
    void SaveSettings() const;
    AppSettings& Settings() { return settings_; }
    const AppSettings& Settings() const { return settings_; }

    // Creates the common settings and the special folder object; shows the failure and answers
    // false when one cannot be made.
    bool CreateServiceObjects();
    void ReleaseServiceObjects();
    appservices::ICommonSettings* CommonSettings() const { return commonSettings_.get(); }
    // The common settings' home; the default home (Tokyo Station, 1:3,125) without them.
    void GetHomePosition(int32_t& longitude, int32_t& latitude, int32_t& scale) const;
    void SetHomePosition(int32_t longitude, int32_t latitude);

    // 100, or 9600 / the screen's horizontal dots per inch when that is neither 0 nor 96.
    int Zoom() const { return zoom_; }
    void SetZoomFromDpi(int dpi) { zoom_ = ZoomForDpi(dpi); }
    static int ZoomForDpi(int dpi) { return dpi == 0 || dpi == 96 ? 100 : 9600 / dpi; }

    // What a new or loaded document starts from.
    PackageDefaults Defaults() const;
    // A display setting changed by the user becomes the default of later documents.
    void TakeDefaults(const PackageSettings& display, const std::array<uint32_t, 256>& palette);

    static CChartSetCEApp* instance();

private:
    AppSettings settings_;
    com::Ptr<appservices::ICommonSettings> commonSettings_;
    int zoom_ = 100;
};

}  // namespace chartsetupce
