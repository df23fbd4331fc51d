#include "installers/chartsetupce/app/chartsetce_doc.h"

#include "installers/chartsetupce/app/chartsetce_app.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/range_rules.h"
#include "platform/ui/message_box.h"

#include <QString>

#include <cerrno>
#include <cstdio>

namespace chartsetupce {
namespace {

ui::Icon iconOf(DocumentMessage::Icon icon) {
    switch (icon) {
    case DocumentMessage::Icon::Stop: return ui::Icon::Error;
    case DocumentMessage::Icon::Information: return ui::Icon::Information;
    case DocumentMessage::Icon::None: break;
    }
    return ui::Icon::None;
}

}  // namespace

CChartSetCEDoc::CChartSetCEDoc(CChartSetCEApp& app) : app_(app) {}

bool CChartSetCEDoc::OnNewDocument() {
    if (!docview::Document::OnNewDocument()) return false;
    const PackageDefaults defaults = app_.Defaults();
    state_ = {};
    state_.title = QString::fromStdString(GetTitle()).toStdU16String();
    state_.colorMode = app_.Settings().color == -1 ? 1 : app_.Settings().color == 1 ? 1 : 8;
    int32_t longitude = 0, latitude = 0, scale = 0;
    app_.GetHomePosition(longitude, latitude, scale);
    state_.centerLongitude = longitude;
    state_.centerLatitude = latitude;
    state_.viewLevel = RealScaleToLevel(scale);
    state_.realScale = PackageRealScale(state_.viewLevel);
    state_.levelMask = static_cast<uint16_t>(1u << state_.viewLevel);
    state_.display = defaults.display;
    state_.palette = defaults.palette;
    // The annotation font is made from the face and size: without them there is no font.
    if (state_.display.faceName[0] == 0 || state_.display.fontSize == 0) {
        ui::messageBox(kLoadFontFailed, ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, kHintAll);
    return true;
}

bool CChartSetCEDoc::OnOpenDocument(const std::string& path) {
    PackageDocument loaded;
    if (LoadDocumentPackage(loaded, app_.Defaults(), path, message_) != 0) {
        ui::messageBox(message_.text, ui::Buttons::Ok, iconOf(message_.icon));
        return false;
    }
    state_ = loaded;
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, kHintAll);
    return true;
}

bool CChartSetCEDoc::OnSaveDocument(const std::string& path) {
    if (SaveDocumentPackage(state_, app_.Defaults(), path, nullptr, message_) != 0) {
        ui::messageBox(message_.text, ui::Buttons::Ok, iconOf(message_.icon));
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

std::vector<std::string> CChartSetCEDoc::KeepModified(const std::string& folder) {
    if (!IsModified() || !CanSave()) return {};
    const std::string path = docview::keptFilePath(folder, GetTitle(), "mmp");
    PackageDocument copy = state_;
    DocumentMessage message;
    if (SaveDocumentPackage(copy, app_.Defaults(), path, nullptr, message) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), message.text.c_str());
        // Nobody is there to read it now: the next start tells which file and why.
        docview::noteNotKept(path, message.systemError != 0 ? message.systemError : EIO);
        return {};
    }
    return {path};
}

bool CChartSetCEDoc::DoFileSave() {
    std::string path = GetPathName();
    if (path.empty() && askSavePath) path = askSavePath();
    if (path.empty() || !OnSaveDocument(path)) return false;
    SetPathName(path);
    return true;
}

void CChartSetCEDoc::SetTitle(const std::string& title) {
    docview::Document::SetTitle(title);
    state_.title = QString::fromStdString(title).toStdU16String();
}

void CChartSetCEDoc::SetPathName(const std::string& path) {
    const std::u16string title = state_.title;
    docview::Document::SetPathName(path);
    if (!title.empty()) SetTitle(QString::fromStdU16String(title).toStdString());
}

void CChartSetCEDoc::SetRangeTitle(const std::string& title) {
    SetTitle(title);
    if (CanSave()) SetModifiedFlag(true);
}

void CChartSetCEDoc::SetMapRange(const MapRange& range) {
    state_.range = range;
    // The load's centre of a package is the range's; a new range moves nothing on screen.
    if (range.east > range.west && range.north > range.south) {
        state_.hasRange = true;
        SetModifiedFlag(true);
    } else {
        state_.hasRange = false;
        SetModifiedFlag(false);
    }
    UpdateAllViews(nullptr, kHintRange);
}

bool CChartSetCEDoc::SetCenter(int32_t longitude, int32_t latitude) {
    if (state_.centerLongitude == longitude && state_.centerLatitude == latitude) return false;
    state_.centerLongitude = longitude;
    state_.centerLatitude = latitude;
    return true;
}

bool CChartSetCEDoc::SetRealScale(int32_t realScale) {
    const int level = RealScaleToLevel(realScale);
    const bool changed = level != state_.viewLevel;
    state_.realScale = realScale;
    state_.viewLevel = level;
    return changed;
}

void CChartSetCEDoc::SetViewLevel(int level) {
    state_.viewLevel = level;
    state_.realScale = PackageRealScale(level);
}

std::string CChartSetCEDoc::InformationText(const std::function<std::string(int32_t)>& formatLongitude,
                                            const std::function<std::string(int32_t)>& formatLatitude) const {
    std::string text = state_.colorMode < 3 ? "白黒\n" : "カラー\n";
    text += " 東 :" + formatLongitude(state_.range.east) + "\n";
    text += " 西 :" + formatLongitude(state_.range.west) + "\n";
    text += " 南 :" + formatLatitude(state_.range.south) + "\n";
    text += " 北 :" + formatLatitude(state_.range.north) + "\n\n";
    return text;
}

}  // namespace chartsetupce
