/*
 * Declares three COM-style classes that answer folder paths. A caller can reach a path through the
 * get_ overrides of the interface, or through the members table, which ties a number and a name to
 * a plain string method; the overrides end in the same string methods. classInfo holds the
 * identity of each class. The classes have no data members of their own, so their properties can
 * be read in any order, and two instances agree as long as the registry and the environment stay
 * the same.
 */
#pragma once
// The three folder objects. Every property computes its path afresh (folders.h) and answers it as a
// new BSTR, "" when the folder is not known; they hold nothing between calls.
//   TorvekFolderObject   the install root and its data folders; nothing is created for the answered
//                        folder itself (a registered install root above a data folder is)
//   SharedFolderObject   "Quarrow Shared" in the common files folder; its three subfolders are
//                        created, with it, every time they are read
//   SpecialFolderObject  the system's folders; nothing is created but the temporary folder below $TORVEK_HOME
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <string>

namespace appservices {

// The class passes itself to com::Object, so the base can reach its static classInfo, members and
// updateRegistry at compile time. Of the three classes this is the only one that declares an
// updateRegistry.
class TorvekFolderObject : public com::Object<TorvekFolderObject, ITorvekFolder> {
public:
    // The versioned progId is the version-independent one with ".5" added, in step with version
    // "5.0". The three classes share the type library, threading model and version; they differ in
    // clsid, names and description.
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_TorvekFolderObject,
        .name = "TorvekFolderObject",
        .interfaceName = "ITorvekFolder",
        .progId = "qRC.Torvek.TorvekFolderObject.5",
        .versionIndependentProgId = "qRC.Torvek.TorvekFolderObject",
        .description = "qRC TorvekFolderObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };
    // The suite's install root goes with the class that answers it (install_registration.h).
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

    std::string baseFolder() const;
    // From here on each folder may have its own path in the registry and otherwise lies below the
    // install root. The answer is empty when neither is registered. Since the registry is read on
    // each call, two reads in a row can differ.
    std::string systemFolder() const;
    std::string favoritesFolder() const;
    std::string databasesFolder() const;
    std::string picturesFolder() const;
    std::string formsFolder() const;
    std::string palettesFolder() const;
    std::string webFolder() const;
    std::string helpFolder() const;
    std::string localMapFolder() const;
    std::string localDataFolder() const;
    std::string historyFolder() const;
    std::string routeFolder() const;
    std::string trackFolder() const;

    // The entries point to the string methods and not to the get_ overrides, so this table needs
    // no BSTR handling. The numbers are written out, so moving a line does not renumber a
    // property; they run from 0 to 13 without a gap.
    static constexpr auto members = com::members(
        com::property(0, "BaseFolder", &TorvekFolderObject::baseFolder),
        com::property(1, "SystemFolder", &TorvekFolderObject::systemFolder),
        com::property(2, "FavoritesFolder", &TorvekFolderObject::favoritesFolder),
        com::property(3, "DatabasesFolder", &TorvekFolderObject::databasesFolder),
        com::property(4, "PicturesFolder", &TorvekFolderObject::picturesFolder),
        com::property(5, "FormsFolder", &TorvekFolderObject::formsFolder),
        com::property(6, "PalettesFolder", &TorvekFolderObject::palettesFolder),
        com::property(7, "WebFolder", &TorvekFolderObject::webFolder),
        com::property(8, "HelpFolder", &TorvekFolderObject::helpFolder),
        com::property(9, "LocalMapFolder", &TorvekFolderObject::localMapFolder),
        com::property(10, "LocalDataFolder", &TorvekFolderObject::localDataFolder),
        com::property(11, "HistoryFolder", &TorvekFolderObject::historyFolder),
        com::property(12, "RouteFolder", &TorvekFolderObject::routeFolder),
        com::property(13, "TrackFolder", &TorvekFolderObject::trackFolder));

    // The slots these take are fixed by ITorvekFolder, not by the order here, and override makes
    // the compiler refuse a signature that the interface does not have.
    com::HRESULT get_BaseFolder(com::BSTR* out) override;
    com::HRESULT get_SystemFolder(com::BSTR* out) override;
    com::HRESULT get_FavoritesFolder(com::BSTR* out) override;
    com::HRESULT get_DatabasesFolder(com::BSTR* out) override;
    com::HRESULT get_PicturesFolder(com::BSTR* out) override;
    com::HRESULT get_FormsFolder(com::BSTR* out) override;
    com::HRESULT get_PalettesFolder(com::BSTR* out) override;
    com::HRESULT get_WebFolder(com::BSTR* out) override;
    com::HRESULT get_HelpFolder(com::BSTR* out) override;
    com::HRESULT get_LocalMapFolder(com::BSTR* out) override;
    com::HRESULT get_LocalDataFolder(com::BSTR* out) override;
    com::HRESULT get_HistoryFolder(com::BSTR* out) override;
    com::HRESULT get_RouteFolder(com::BSTR* out) override;
    com::HRESULT get_TrackFolder(com::BSTR* out) override;
};

// Reading is not free of side effects in this class: three of its four properties create folders
// on disk, even through a const method.
class SharedFolderObject : public com::Object<SharedFolderObject, ISharedFolder> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_SharedFolderObject,
        .name = "SharedFolderObject",
        .interfaceName = "ISharedFolder",
        .progId = "qRC.Torvek.SharedFolderObject.5",
        .versionIndependentProgId = "qRC.Torvek.SharedFolderObject",
        .description = "qRC SharedFolderObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    // Lies below the common files folder. When the CommonFilesDir setting is empty, that is the
    // suite's data directory, so the answer becomes "Quarrow Shared" inside it.
    std::string baseFolder() const;
    std::string sdsFolder() const;
    std::string posDevFolder() const;
    std::string cartixFolder() const;

    // Going through this table and reading every value creates the three subfolders, just as the
    // get_ overrides do.
    static constexpr auto members = com::members(
        com::property(0, "BaseFolder", &SharedFolderObject::baseFolder),
        com::property(1, "SDsFolder", &SharedFolderObject::sdsFolder),
        com::property(2, "PosDevFolder", &SharedFolderObject::posDevFolder),
        com::property(3, "CartixFolder", &SharedFolderObject::cartixFolder));

    com::HRESULT get_BaseFolder(com::BSTR* out) override;
    com::HRESULT get_SDsFolder(com::BSTR* out) override;
    com::HRESULT get_PosDevFolder(com::BSTR* out) override;
    com::HRESULT get_CartixFolder(com::BSTR* out) override;
};

// The property names are those of Windows, but the answers fit this platform, for example
// /usr/share for the Windows folder. Registry settings can replace the device, media, wallpaper,
// program files and common files folders.
class SpecialFolderObject : public com::Object<SpecialFolderObject, ISpecialFolder> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_SpecialFolderObject,
        .name = "SpecialFolderObject",
        .interfaceName = "ISpecialFolder",
        .progId = "qRC.Torvek.SpecialFolderObject.5",
        .versionIndependentProgId = "qRC.Torvek.SpecialFolderObject",
        .description = "qRC SpecialFolderObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    // Takes a Windows CSIDL number. Only the values listed in GetSpecialFolderPath are known, and
    // the number is compared whole, so an added flag bit leads to an empty answer.
    std::string specialFolder(int32_t csidl) const;
    std::string windowsFolder() const;
    // The platform's library folder, not the suite's System folder that TorvekFolderObject answers
    // under the same name.
    std::string systemFolder() const;
    std::string deviceFolder() const;
    std::string mediaFolder() const;
    std::string wallPaperFolder() const;
    std::string programFilesFolder() const;
    std::string commonFilesFolder() const;
    std::string myDocumentsFolder() const;
    std::string tempFolder() const;

    // SpecialFolder is the one entry whose method takes an argument, so reading it needs a number
    // from the caller; the nine others need none.
    static constexpr auto members = com::members(
        com::property(0, "SpecialFolder", &SpecialFolderObject::specialFolder),
        com::property(1, "WindowsFolder", &SpecialFolderObject::windowsFolder),
        com::property(2, "SystemFolder", &SpecialFolderObject::systemFolder),
        com::property(3, "DeviceFolder", &SpecialFolderObject::deviceFolder),
        com::property(4, "MediaFolder", &SpecialFolderObject::mediaFolder),
        com::property(5, "WallPaperFolder", &SpecialFolderObject::wallPaperFolder),
        com::property(6, "ProgramFilesFolder", &SpecialFolderObject::programFilesFolder),
        com::property(7, "CommonFilesFolder", &SpecialFolderObject::commonFilesFolder),
        com::property(8, "MyDocumentsFolder", &SpecialFolderObject::myDocumentsFolder),
        com::property(9, "TempFolder", &SpecialFolderObject::tempFolder));

    // The number is passed on unchanged as the csidl of specialFolder().
    com::HRESULT get_SpecialFolder(int32_t folder, com::BSTR* out) override;
    com::HRESULT get_WindowsFolder(com::BSTR* out) override;
    com::HRESULT get_SystemFolder(com::BSTR* out) override;
    com::HRESULT get_DeviceFolder(com::BSTR* out) override;
    com::HRESULT get_MediaFolder(com::BSTR* out) override;
    com::HRESULT get_WallPaperFolder(com::BSTR* out) override;
    com::HRESULT get_ProgramFilesFolder(com::BSTR* out) override;
    com::HRESULT get_CommonFilesFolder(com::BSTR* out) override;
    com::HRESULT get_MyDocumentsFolder(com::BSTR* out) override;
    com::HRESULT get_TempFolder(com::BSTR* out) override;
};

}  // namespace appservices
