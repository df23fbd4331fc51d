#include "navpilot/shell/skin_table.h"

#include "appservices/appservices_interfaces.h"
#include "navpilot/shell/loaded_picture.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/exceptions.h"

#include <filesystem>
#include <system_error>

namespace navpilot {

namespace {


void fillDay(SkinScheme& s) {
    s.textColors = {0x000000, 0x000000};
    s.buttonColors = {0x9EA400, 0xC69595, 0x009CEE, 0x009CEE, 0xA0A0A0,  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x737373,  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    s.backgroundNames = {"npbk11", "npbk12", "npbk13", "npbk14"};
    s.frameNames = {"npbk121", "npbk00"};
    s.backgroundFills = {0x29A129, 0xA0A0A0, 0x2966A1, 0x8EB2B2};
    s.schemeCode = 6;
}

void fillNight(SkinScheme& s) {
    s.textColors = {0xFFFFFF, 0x000000};
    s.buttonColors = {0x9EA400, 0xC69595, 0x009CEE, 0x009CEE, 0xA0A0A0,  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x737373};
    s.backgroundNames = {"npbk21", "npbk22", "npbk23", "npbk24"};
    s.frameNames = {"npbk221", "npbk00"};
    s.backgroundFills = {0x247500, 0x632A1E, 0x004A74, 0x71A9A9};
    s.schemeCode = 7;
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
