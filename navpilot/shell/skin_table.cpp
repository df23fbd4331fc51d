#include "navpilot/shell/skin_table.h"

#include "appservices/appservices_interfaces.h"
#include "geostore/gdi/colorref.h"
#include "navpilot/shell/loaded_picture.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_picture.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

#include <filesystem>
#include <system_error>

namespace navpilot {

namespace {


// Every text of a scheme stays readable on what lies under it: the page texts on each background
// (its picture and the fill that continues it), the button texts on their faces, a disabled
// button's text too, on a grey face of its own (the contrast table in the tests).
// Button faces by state: normal, pressed, focused, hot, disabled.
constexpr COLORREF kButtonFaces[5] = {0x757A00, 0x9E5F5F, 0x005CA3, 0x005CA3, 0xA0A0A0};

void fillDay(SkinScheme& s) {
    s.textColors = {0x000000, 0x000000};
    s.buttonColors = {kButtonFaces[0], kButtonFaces[1], kButtonFaces[2], kButtonFaces[3], kButtonFaces[4],  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x303030,  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x737373};
    s.backgroundNames = {"npbk11", "npbk12", "npbk13", "npbk14"};
    s.frameNames = {"npbk121", "npbk00"};
    s.backgroundFills = {0x29A129, 0xA0A0A0, 0x2C6AA6, 0x8EB2B2};
    s.schemeCode = 6;
}

void fillNight(SkinScheme& s) {
    // The values of the driving screen (colour 1) lie on the dark page like every other text.
    s.textColors = {0xFFFFFF, 0xFFFFFF};
    s.buttonColors = {kButtonFaces[0], kButtonFaces[1], kButtonFaces[2], kButtonFaces[3], kButtonFaces[4],  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x303030,  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x737373};
    s.backgroundNames = {"npbk21", "npbk22", "npbk23", "npbk24"};
    s.frameNames = {"npbk221", "npbk00"};
    s.backgroundFills = {0x247500, 0x632A1E, 0x004A74, 0x3A5555};
    s.schemeCode = 7;
    s.ownWindowColors = true;
    s.windowColors = {0x303030, 0xFFFFFF, 0x202020, 0xFFFFFF};
}

QColor colorOf(COLORREF c) {
    return QColor(geostore::gdi::redOf(c), geostore::gdi::greenOf(c), geostore::gdi::blueOf(c));
}

// The product's web folder through the folder object; "" when the object cannot be made.
bool webFolder(std::string* folder) {
    com::Ptr<appservices::ITorvekFolder> folders;
    try {
        folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    } catch (const framework::Exception&) {
        return false;
    }
    if (!folders) return false;
    com::Bstr web;
    if (com::FAILED(folders->get_WebFolder(web.put()))) return false;
    *folder = web.str();
    return true;
}

}  // namespace

CSkinTable::CSkinTable() {
    // A profile may name scheme 0; it looks like the day until it gets a look of its own.
    fillDay(schemes_[0]);
    fillDay(schemes_[kDayScheme]);
    fillNight(schemes_[kNightScheme]);
}

CSkinTable::~CSkinTable() = default;

CLoadedPicture* CSkinTable::cached(std::unique_ptr<CLoadedPicture>& slot, const std::string& name) {
    if (slot) return slot.get();
    std::string folder;
    if (!webFolder(&folder)) return nullptr;
    slot = LoadSkinPicture(folder + "/NavPilot/" + name);
    return slot.get();
}

CLoadedPicture* CSkinTable::GetBackgroundBitmap(int i) {
    SkinScheme& s = schemes_[currentScheme];
    return cached(s.backgroundPictures[i], s.backgroundNames[i]);
}

CLoadedPicture* CSkinTable::GetFrameBitmap(int i) {
    SkinScheme& s = schemes_[currentScheme];
    return cached(s.framePictures[i], s.frameNames[i]);
}

void ApplyWindowColors(const CSkinTable& skin, QWidget* window) {
    if (!window) return;
    const SkinScheme& scheme = skin.GetScheme(skin.currentScheme);
    if (!scheme.ownWindowColors) {
        window->setPalette(QPalette());  // the desktop's again
        return;
    }
    const QColor face = colorOf(scheme.windowColors[0]), faceText = colorOf(scheme.windowColors[1]);
    const QColor inside = colorOf(scheme.windowColors[2]), insideText = colorOf(scheme.windowColors[3]);
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, face);
        palette.setColor(group, QPalette::WindowText, faceText);
        palette.setColor(group, QPalette::Button, face);
        palette.setColor(group, QPalette::ButtonText, faceText);
        palette.setColor(group, QPalette::Base, inside);
        palette.setColor(group, QPalette::AlternateBase, inside.lighter(130));
        palette.setColor(group, QPalette::Text, insideText);
    }
    // Greyed texts stay apart from enabled ones, on the dark faces too.
    palette.setColor(QPalette::Disabled, QPalette::Window, face);
    palette.setColor(QPalette::Disabled, QPalette::Button, face);
    palette.setColor(QPalette::Disabled, QPalette::Base, inside);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    window->setPalette(palette);
}

std::unique_ptr<CLoadedPicture> CSkinTable::LoadSkinPicture(const std::string& path) {
    for (const char* extension : {".bmp", ".gif", ".jpg"}) {
        const std::filesystem::path file = path + extension;
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        auto picture = std::make_unique<CLoadedPicture>();
        if (!picture->LoadFromFile(file)) return nullptr;
        return picture;
    }
    return nullptr;
}

}  // namespace navpilot
