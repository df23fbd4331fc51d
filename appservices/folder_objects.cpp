/*
 * Offers the folder functions as properties of three COM-style objects. Each property has two
 * methods: a plain one that returns the path as a std::string, and a get_ one that hands the plain
 * one to answer() as a lambda, so both lead to the same path. Nothing is kept between calls. What
 * sets the objects apart is which folder functions they call and whether they ask for the folder
 * to be created: the suite's folders pass false, the shared subfolders true.
 */
#include "appservices/folder_objects.h"

#include "appservices/folders.h"
#include "appservices/install_registration.h"
#include "appservices/method_guard.h"

namespace appservices {

// ---- TorvekFolderObject ----------------------------------------------------------------------------

com::HRESULT TorvekFolderObject::updateRegistry(bool registering, const std::string&) {
    // Registering passes the suite's system folder on and returns the result of that call.
    // Unregistering does no work here and reports success, so this method leaves the install
    // root's entry alone. The module path plays no part, which is why the parameter has no name.
    return registering ? registerInstallRoot(suiteSystemFolder()) : com::S_OK;
}

// False keeps a mere property read from creating the folder. For the data folders below, it covers
// the last folder only: GetDataFolder still creates the registered root, unless the folder has a
// path of its own in the registry, in which case the root is not consulted.
std::string TorvekFolderObject::baseFolder() const { return GetInstallRoot(false); }
// This is the suite's own System folder, for example /opt/torvek/System under a root of
// /opt/torvek. SpecialFolderObject has a property of the same name that answers /usr/lib.
std::string TorvekFolderObject::systemFolder() const { return GetSystemFolder(false); }
std::string TorvekFolderObject::favoritesFolder() const { return GetFavoritesFolder(false); }
std::string TorvekFolderObject::databasesFolder() const { return GetDatabasesFolder(false); }
std::string TorvekFolderObject::picturesFolder() const { return GetPicturesFolder(false); }
std::string TorvekFolderObject::formsFolder() const { return GetFormsFolder(false); }
std::string TorvekFolderObject::palettesFolder() const { return GetPalettesFolder(false); }
std::string TorvekFolderObject::webFolder() const { return GetWebFolder(false); }
// Help has no folder of its own: GetHelpFolder passes on to the Web folder, so this equals
// webFolder().
std::string TorvekFolderObject::helpFolder() const { return GetHelpFolder(false); }
std::string TorvekFolderObject::localMapFolder() const { return GetLocalMapFolder(false); }
std::string TorvekFolderObject::localDataFolder() const { return GetLocalDataFolder(false); }
std::string TorvekFolderObject::historyFolder() const { return GetHistoryFolder(false); }
std::string TorvekFolderObject::routeFolder() const { return GetRouteFolder(false); }
std::string TorvekFolderObject::trackFolder() const { return GetTrackFolder(false); }

// The path is computed inside answer(), not before it, so whatever goes wrong in the folder
// functions arises within that call and not in the getter itself.
com::HRESULT TorvekFolderObject::get_BaseFolder(com::BSTR* o) { return answer(o, [&] { return baseFolder(); }); }
com::HRESULT TorvekFolderObject::get_SystemFolder(com::BSTR* o) { return answer(o, [&] { return systemFolder(); }); }
com::HRESULT TorvekFolderObject::get_FavoritesFolder(com::BSTR* o) {
    return answer(o, [&] { return favoritesFolder(); });
}
com::HRESULT TorvekFolderObject::get_DatabasesFolder(com::BSTR* o) {
    return answer(o, [&] { return databasesFolder(); });
}
com::HRESULT TorvekFolderObject::get_PicturesFolder(com::BSTR* o) {
    return answer(o, [&] { return picturesFolder(); });
}
com::HRESULT TorvekFolderObject::get_FormsFolder(com::BSTR* o) { return answer(o, [&] { return formsFolder(); }); }
com::HRESULT TorvekFolderObject::get_PalettesFolder(com::BSTR* o) {
    return answer(o, [&] { return palettesFolder(); });
}
com::HRESULT TorvekFolderObject::get_WebFolder(com::BSTR* o) { return answer(o, [&] { return webFolder(); }); }
com::HRESULT TorvekFolderObject::get_HelpFolder(com::BSTR* o) { return answer(o, [&] { return helpFolder(); }); }
com::HRESULT TorvekFolderObject::get_LocalMapFolder(com::BSTR* o) {
    return answer(o, [&] { return localMapFolder(); });
}
com::HRESULT TorvekFolderObject::get_LocalDataFolder(com::BSTR* o) {
    return answer(o, [&] { return localDataFolder(); });
}
com::HRESULT TorvekFolderObject::get_HistoryFolder(com::BSTR* o) {
    return answer(o, [&] { return historyFolder(); });
}
com::HRESULT TorvekFolderObject::get_RouteFolder(com::BSTR* o) { return answer(o, [&] { return routeFolder(); }); }
com::HRESULT TorvekFolderObject::get_TrackFolder(com::BSTR* o) { return answer(o, [&] { return trackFolder(); }); }

// ---- SharedFolderObject ---------------------------------------------------------------------------

std::string SharedFolderObject::baseFolder() const { return GetSharedBaseFolder(); }
// The creation runs down the whole path, so a missing shared base folder is made on the way. Its
// outcome is not passed back: the path is returned even when the folder could not be made, so a
// filled answer is no proof that the folder exists.
std::string SharedFolderObject::sdsFolder() const { return GetSharedSubFolder(kSharedSpotDirectories, true); }
std::string SharedFolderObject::posDevFolder() const {
    return GetSharedSubFolder(kSharedPositioningDevices, true);
}
std::string SharedFolderObject::cartixFolder() const { return GetSharedSubFolder(kSharedCartix, true); }

// Unlike the three properties after it, this one leaves the disk as it is, since
// GetSharedBaseFolder asks for no creation.
com::HRESULT SharedFolderObject::get_BaseFolder(com::BSTR* o) { return answer(o, [&] { return baseFolder(); }); }
com::HRESULT SharedFolderObject::get_SDsFolder(com::BSTR* o) { return answer(o, [&] { return sdsFolder(); }); }
com::HRESULT SharedFolderObject::get_PosDevFolder(com::BSTR* o) { return answer(o, [&] { return posDevFolder(); }); }
com::HRESULT SharedFolderObject::get_CartixFolder(com::BSTR* o) { return answer(o, [&] { return cartixFolder(); }); }

// ---- SpecialFolderObject ---------------------------------------------------------------------------

std::string SpecialFolderObject::specialFolder(int32_t csidl) const { return GetSpecialFolderPath(csidl); }
// This and the system folder are constants. The device, media, wallpaper, program and common
// folders come from registry settings and fall back to a default when the setting is empty.
std::string SpecialFolderObject::windowsFolder() const { return GetWindowsFolder(); }
std::string SpecialFolderObject::systemFolder() const { return GetWindowsSystemFolder(); }
std::string SpecialFolderObject::deviceFolder() const { return GetDeviceFolder(); }
std::string SpecialFolderObject::mediaFolder() const { return GetMediaFolder(); }
std::string SpecialFolderObject::wallPaperFolder() const { return GetWallPaperFolder(); }
std::string SpecialFolderObject::programFilesFolder() const { return GetProgramFilesFolder(); }
std::string SpecialFolderObject::commonFilesFolder() const { return GetCommonFilesFolder(); }
std::string SpecialFolderObject::myDocumentsFolder() const { return GetMyDocumentsFolder(); }
// The same path that %TEMP% and %TMP% expand to in stored folder settings.
std::string SpecialFolderObject::tempFolder() const { return GetTempFolder(); }

// The number chooses the folder: 0x05 gives the documents folder, 0x26 the same path as
// programFilesFolder(). A number that GetSpecialFolderPath does not list gives an empty string and
// not an error from that function.
com::HRESULT SpecialFolderObject::get_SpecialFolder(int32_t folder, com::BSTR* o) {
    return answer(o, [&] { return specialFolder(folder); });
}
com::HRESULT SpecialFolderObject::get_WindowsFolder(com::BSTR* o) { return answer(o, [&] { return windowsFolder(); }); }
com::HRESULT SpecialFolderObject::get_SystemFolder(com::BSTR* o) { return answer(o, [&] { return systemFolder(); }); }
com::HRESULT SpecialFolderObject::get_DeviceFolder(com::BSTR* o) { return answer(o, [&] { return deviceFolder(); }); }
com::HRESULT SpecialFolderObject::get_MediaFolder(com::BSTR* o) { return answer(o, [&] { return mediaFolder(); }); }
com::HRESULT SpecialFolderObject::get_WallPaperFolder(com::BSTR* o) {
    return answer(o, [&] { return wallPaperFolder(); });
}
com::HRESULT SpecialFolderObject::get_ProgramFilesFolder(com::BSTR* o) {
    return answer(o, [&] { return programFilesFolder(); });
}
com::HRESULT SpecialFolderObject::get_CommonFilesFolder(com::BSTR* o) {
    return answer(o, [&] { return commonFilesFolder(); });
}
com::HRESULT SpecialFolderObject::get_MyDocumentsFolder(com::BSTR* o) {
    return answer(o, [&] { return myDocumentsFolder(); });
}
com::HRESULT SpecialFolderObject::get_TempFolder(com::BSTR* o) { return answer(o, [&] { return tempFolder(); }); }

}  // namespace appservices
