#include "installers/chartsetupce/app/chartsetce_app.h"

#include "chartview/shared/riff_palette.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/palette_resource.h"
#include "platform/com/class_registry.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/message_box.h"
#include "programkit/product_identity.h"
#include "programkit/window_placement.h"

#include <QFile>

#include <cstdio>
#include <vector>

namespace chartsetupce {
namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kDefault = "Default";
constexpr uint32_t kServiceContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

CChartSetCEApp* g_app = nullptr;

template <class I>
bool createService(const char* progId, const char* failure, com::Ptr<I>& out) {
    com::CLSID clsid{};
    com::HRESULT hr = com::CLSIDFromProgIDOrString(progId, &clsid);
    if (com::SUCCEEDED(hr)) hr = com::CoCreateInstance(clsid, nullptr, kServiceContext, com::iidOf<I>(), out.putVoid());
    if (com::FAILED(hr) || !out) {
        out = nullptr;
        ui::messageBox(failure, ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    return true;
}

std::vector<uint8_t> wordsToBytes(const std::array<uint16_t, 16>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

void readMask(const char* entry, std::array<uint16_t, 16>& words) {
    words.fill(0xFFFF);
    std::vector<uint8_t> bytes;
    if (!profile::GetProfileBinary(kDefault, entry, bytes) || bytes.size() != 32) return;
    for (std::size_t i = 0; i < 16; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

std::vector<uint8_t> paletteBytes(const std::array<uint32_t, 256>& colours) {
    // The logical palette of the profile: the RIFF image's data chunk.
    const std::vector<uint8_t> image = RiffPaletteImage(colours);
    return std::vector<uint8_t>(image.begin() + 20, image.end());
}

bool paletteFromBytes(const std::vector<uint8_t>& bytes, std::array<uint32_t, 256>& colours) {
    if (bytes.size() != 1028 || bytes[0] != 0x00 || bytes[1] != 0x03 || bytes[2] != 0x00 || bytes[3] != 0x01) return false;
    for (std::size_t i = 0; i < 256; ++i) {
        const uint8_t* e = &bytes[4 + 4 * i];
        colours[i] = uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
    }
    return true;
}

}  // namespace

bool ParseWindowPos(const std::string& text, torvek::WindowPlacementRecord& record) {
    int v[10];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%i:%i:%i:%i:%i:%i:%i:%i:%i:%i%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7], &v[8], &v[9], &tail) != 10)
        return false;
    record.flags = static_cast<uint32_t>(v[0]);
    record.showCmd = v[1];
    record.ptMinPosition = {v[2], v[3]};
    record.ptMaxPosition = {v[4], v[5]};
    record.rcNormalPosition = {v[6], v[7], v[8], v[9]};
    return true;
}

std::string FormatWindowPos(const torvek::WindowPlacementRecord& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%i:%i:%i:%i:%i:%i:%i:%i:%i:%i", static_cast<int>(r.flags), r.showCmd,
                  r.ptMinPosition.x, r.ptMinPosition.y, r.ptMaxPosition.x, r.ptMaxPosition.y, r.rcNormalPosition.left,
                  r.rcNormalPosition.top, r.rcNormalPosition.right, r.rcNormalPosition.bottom);
    return text;
}

std::array<uint32_t, 256> ReadPaletteResource() {
    std::array<uint32_t, 256> colours{};
    QFile file(kPaletteResourcePath);
    if (!file.open(QIODevice::ReadOnly)) return colours;
    const QByteArray image = file.readAll();
    chartview::LogicalPalette palette;
    if (!chartview::ParseRiffPalette(image.constData(), static_cast<std::size_t>(image.size()), palette)) return colours;
    for (std::size_t i = 0; i < 256; ++i) {
        const chartview::PaletteEntry& e = palette.entries[i];
        colours[i] = uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
    }
    return colours;
}

PackageSettings SettingsFromProfile(const AppSettings& s) {
    PackageSettings d;
    d.flags = 0;
    long lo = 100000, hi = 0;
    int weight = 400, charset = 128, italic = 0, underline = 0, strike = 0;
    std::sscanf(s.fontStyle.c_str(), "%ld:%ld:%i:%i:%i:%i:%i", &lo, &hi, &weight, &charset, &italic, &underline, &strike);
    d.fontSize = static_cast<uint64_t>(static_cast<uint32_t>(lo)) | static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32;
    d.fontWeight = static_cast<uint16_t>(weight);
    d.fontCharSet = static_cast<uint16_t>(charset);
    if (italic) d.flags |= PackageSettings::kFontItalic;
    if (underline) d.flags |= PackageSettings::kFontUnderline;
    if (strike) d.flags |= PackageSettings::kFontStrikeOut;
    int m[8] = {0, 0, 0, 0, 0, 1, 1, 1};
    std::sscanf(s.mapStyle.c_str(), "%i:%i:%i:%i:%i:%i:%i:%i", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7]);
    d.dispKunsen = static_cast<int16_t>(m[0] != 0);
    d.printQuality = static_cast<uint16_t>(m[1]);
    d.ditherPattern = static_cast<int16_t>(m[2]);
    if (m[3]) d.flags |= PackageSettings::kInvertColor;
    if (m[4]) d.flags |= PackageSettings::kHasCharEdge;
    if (m[5]) d.flags |= PackageSettings::kDispChar;
    if (m[6]) d.flags |= PackageSettings::kDispMark;
    if (m[7]) d.flags |= PackageSettings::kDispSpot;
    d.charFlags = s.charFlags;
    d.markFlags = s.markFlags;
    d.vectorFlags = s.vectorFlags;
    for (std::size_t i = 0; i < d.faceName.size() - 1 && i < s.fontName.size(); ++i) d.faceName[i] = s.fontName[i];
    return d;
}

void SettingsToProfile(const PackageSettings& d, AppSettings& s) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld:%ld:%i:%i:%i:%i:%i", static_cast<long>(static_cast<int32_t>(d.fontSize & 0xFFFFFFFF)),
                  static_cast<long>(static_cast<int32_t>(d.fontSize >> 32)), int{d.fontWeight}, int{d.fontCharSet},
                  (d.flags & PackageSettings::kFontItalic) ? 1 : 0, (d.flags & PackageSettings::kFontUnderline) ? 1 : 0,
                  (d.flags & PackageSettings::kFontStrikeOut) ? 1 : 0);
    s.fontStyle = text;
    std::snprintf(text, sizeof text, "%i:%i:%i:%i:%i:%i:%i:%i", d.dispKunsen ? 1 : 0, int{d.printQuality},
                  int{d.ditherPattern}, (d.flags & PackageSettings::kInvertColor) ? 1 : 0,
                  (d.flags & PackageSettings::kHasCharEdge) ? 1 : 0, (d.flags & PackageSettings::kDispChar) ? 1 : 0,
                  (d.flags & PackageSettings::kDispMark) ? 1 : 0, (d.flags & PackageSettings::kDispSpot) ? 1 : 0);
    s.mapStyle = text;
    s.charFlags = d.charFlags;
    s.markFlags = d.markFlags;
    s.vectorFlags = d.vectorFlags;
    s.fontName.clear();
    for (char16_t c : d.faceName) {
        if (!c) break;
        s.fontName.push_back(c);
    }
}

CChartSetCEApp::CChartSetCEApp() { g_app = this; }

CChartSetCEApp::~CChartSetCEApp() {
    if (g_app == this) g_app = nullptr;
}

CChartSetCEApp* CChartSetCEApp::instance() { return g_app; }

void CChartSetCEApp::LoadSettings() {
    profile::SetProductRegistryKey(torvek::kMakerName, kProgramName, torvek::kProductName, torvek::kProductVersion);
    AppSettings& s = settings_;
    s.color = profile::GetProfileInt(kSettings, "Color", 8);
    s.maximaize = profile::GetProfileInt(kSettings, "Maximaize", 1);
    // Paths into the home are kept relative to it, so a copied home works on its own files.
    s.guide = paths::resolveStoredPath(profile::GetProfileString(kSettings, "Guide", ""));
    s.address = paths::resolveStoredPath(profile::GetProfileString(kSettings, "Address", ""));
    s.field = profile::GetProfileInt(kSettings, "Field", 0);
    s.type = profile::GetProfileInt(kSettings, "Type", 2);
    s.dscRoot = paths::resolveStoredPath(profile::GetProfileString(kSettings, "DSCRoot", ""));
    s.windowPos = profile::GetProfileString(kSettings, "WindowPos", "");
    std::vector<uint8_t> bytes;
    if (!profile::GetProfileBinary(kDefault, "Palette", bytes) || !paletteFromBytes(bytes, s.palette))
        s.palette = ReadPaletteResource();
    s.fontName = u"ＭＳ Ｐゴシック";
    if (profile::GetProfileBinary(kDefault, "FontName", bytes) && bytes.size() == 64) {
        std::u16string name;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
            if (!c) break;
            name.push_back(c);
        }
        if (!name.empty()) s.fontName = name;
    }
    readMask("CharFlag", s.charFlags);
    readMask("MarkFlag", s.markFlags);
    readMask("VectorFlag", s.vectorFlags);
    s.fontStyle = profile::GetProfileString(kDefault, "FontStyle", "100000:0:400:128:0:0:0");
    s.mapStyle = profile::GetProfileString(kDefault, "MapStyle", "0:0:0:0:0:1:1:1");
}

void CChartSetCEApp::SaveSettings() const {
    const AppSettings& s = settings_;
    profile::WriteProfileInt(kSettings, "Color", s.color);
    profile::WriteProfileInt(kSettings, "Maximaize", s.maximaize);
    profile::WriteProfileString(kSettings, "Guide", paths::storablePath(s.guide));
    profile::WriteProfileString(kSettings, "Address", paths::storablePath(s.address));
    profile::WriteProfileInt(kSettings, "Field", s.field);
    profile::WriteProfileInt(kSettings, "Type", s.type);
    profile::WriteProfileString(kSettings, "DSCRoot", paths::storablePath(s.dscRoot));
    profile::WriteProfileBinary(kDefault, "Palette", paletteBytes(s.palette));
    std::vector<uint8_t> name(64, 0);
    for (std::size_t i = 0; i < s.fontName.size() && i < 31; ++i) {
        name[2 * i] = static_cast<uint8_t>(s.fontName[i]);
        name[2 * i + 1] = static_cast<uint8_t>(s.fontName[i] >> 8);
    }
    profile::WriteProfileBinary(kDefault, "FontName", name);
    profile::WriteProfileBinary(kDefault, "CharFlag", wordsToBytes(s.charFlags));
    profile::WriteProfileBinary(kDefault, "MarkFlag", wordsToBytes(s.markFlags));
    profile::WriteProfileBinary(kDefault, "VectorFlag", wordsToBytes(s.vectorFlags));
    profile::WriteProfileString(kDefault, "FontStyle", s.fontStyle);
    profile::WriteProfileString(kDefault, "MapStyle", s.mapStyle);
}

bool CChartSetCEApp::CreateServiceObjects() {
    if (!createService(appservices::kCommonSettingsProgId, "CommonSettingsObjectの作成に失敗した", commonSettings_))
        return false;
    // The special folder object answered where the handheld link library lives; only its failure
    // is left to tell.
    com::Ptr<appservices::ISpecialFolder> folders;
    return createService(appservices::kSpecialFolderProgId, "SpecialFolderObjectの作成に失敗した", folders);
}

void CChartSetCEApp::ReleaseServiceObjects() { commonSettings_ = nullptr; }

void CChartSetCEApp::GetHomePosition(int32_t& longitude, int32_t& latitude, int32_t& scale) const {
    longitude = 128810982;
    latitude = 32883827;
    scale = 3125;
    if (!commonSettings_) return;
    com::Variant lon, lat;
    if (com::SUCCEEDED(commonSettings_->GetHomePosition(&lon, &lat))) {
        longitude = lon.toInt32();
        latitude = lat.toInt32();
    }
    int32_t s = 0;
    if (com::SUCCEEDED(commonSettings_->get_HomeScale(&s)) && s > 0) scale = s;
}

void CChartSetCEApp::SetHomePosition(int32_t longitude, int32_t latitude) {
    if (commonSettings_) commonSettings_->SetHomePosition(longitude, latitude);
}

PackageDefaults CChartSetCEApp::Defaults() const {
    PackageDefaults d;
    d.display = SettingsFromProfile(settings_);
    for (std::size_t i = 0; i < 256; ++i) {
        const uint32_t rgb = settings_.palette[i];
        d.palette[i] = 0x02000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    d.zoom = zoom_;
    return d;
}

void CChartSetCEApp::TakeDefaults(const PackageSettings& display, const std::array<uint32_t, 256>& palette) {
    SettingsToProfile(display, settings_);
    for (std::size_t i = 0; i < 256; ++i) {
        const uint32_t bgr = palette[i];
        settings_.palette[i] = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    }
}

}  // namespace chartsetupce
