/*
 * Declares the identities and abstract interfaces through which clients create and call the
 * server's objects; it holds no code that runs. A client turns a class id or program id into an
 * object, asks it for an interface by iid, and calls through the table of virtual functions. Ids,
 * signatures and member order are therefore a binary contract, and both sides must be built from
 * the same declarations. Every member returns an HRESULT and delivers its values through pointer
 * arguments. AboutDialogObject shows the usual path: it creates the application info object by
 * name, then queries the returned object for the bag.
 */
#pragma once
// The interfaces of the AppServices server as clients see them: slots in the order of the type
// library, dispatch ids in the comments (every one is dual, so the same members are reached
// through IDispatch). Strings are BSTRs the caller frees; Boolean results are VARIANT_BOOL.
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstdint>

namespace appservices {

// The class infos of the server's objects name this id as their type library, so it must stay the
// same for all of them.
inline constexpr com::GUID LIBID_APPSERVICESLib = com::guid("{E3595552-03DB-48E0-9B92-E7351103F187}");

// Being inline constexpr, these constants can be included by many source files and still count as
// one definition each.
inline constexpr com::CLSID CLSID_ProductInfoObject = com::guid("{1CDAD75A-71B5-4E3A-A8BA-2D02BE4F6728}");
inline constexpr com::CLSID CLSID_SpecialFolderObject = com::guid("{9E825404-24D2-4A28-BA46-19EA34282DA4}");
inline constexpr com::CLSID CLSID_SharedFolderObject = com::guid("{E2D92CA9-A33D-40CA-9DD5-2A63639997D6}");
inline constexpr com::CLSID CLSID_TorvekFolderObject = com::guid("{5FC9B508-C569-4540-BE3C-059EB0E017C1}");
// The product folder object is made by this name everywhere (the suite's folders come from it).
inline constexpr const char* kTorvekFolderProgId = "qRC.Torvek.TorvekFolderObject.5";
inline constexpr const char* kSpecialFolderProgId = "qRC.Torvek.SpecialFolderObject.5";
inline constexpr com::CLSID CLSID_QuickLaunchObject = com::guid("{8B842E1A-6609-40ED-A496-E349F2862306}");
inline constexpr const char* kQuickLaunchProgId = "qRC.Torvek.QuickLaunchObject.5";
inline constexpr com::CLSID CLSID_ApplicationInfoObject = com::guid("{03355CF6-43CD-48A1-90C0-EC854A186146}");
// Used both by the object's class info and by the About box when it creates the object, so the
// registered and the requested name cannot drift apart. The class info also registers a name
// without the trailing number.
inline constexpr const char* kApplicationInfoProgId = "qRC.Torvek.ApplicationInfoObject.5";
// No program id constant accompanies this class; its class info spells the name out itself.
inline constexpr com::CLSID CLSID_AboutDialogObject = com::guid("{AF8FB5BA-58DE-4C0E-A518-82B91FAE5C3A}");
inline constexpr com::CLSID CLSID_CommonSettingsObject = com::guid("{32918FEA-D976-420C-9624-8C9CDFAAEBAC}");
inline constexpr const char* kCommonSettingsProgId = "qRC.Torvek.CommonSettingsObject.5";
inline constexpr com::CLSID CLSID_HistoryHelper = com::guid("{6491A020-3F1E-4FAB-AEC7-63B34E5C9A01}");
// Its text form is also the last part of the registry key that AppCommand creates and deletes.
// With another id, unregistering would look for a different key and leave the old one behind.
inline constexpr com::CLSID CLSID_AppCommand = com::guid("{BEEF8A1B-6F33-4627-AFBA-530A3F61AB89}");

// Getter and setter of a property share one dispatch id, and the kind of call tells them apart.
// The ids run 1, 2, 4, 5, 6, so they cannot be worked out from a member's position.
struct IProductInfo : com::IDispatch {
    static constexpr com::IID iid = com::guid("{5C16A1C0-DF64-4BA7-9E00-692CCADD201B}");
    virtual com::HRESULT get_Name(com::BSTR* out) = 0;                          // 1
    // By the COM rule for input arguments, the string still belongs to the caller after the call;
    // an object that wants to keep it has to copy it.
    virtual com::HRESULT put_Name(com::BSTR value) = 0;                         // 1
    virtual com::HRESULT get_Description(com::BSTR* out) = 0;                   // 2
    virtual com::HRESULT put_Description(com::BSTR value) = 0;                  // 2
    virtual com::HRESULT get_RegisteredAddress(com::BSTR* out) = 0;             // 4
    virtual com::HRESULT put_RegisteredAddress(com::BSTR value) = 0;            // 4
    // The About box reads this and the owner, and stores them in its bag under the property names
    // without the prefix.
    virtual com::HRESULT get_RegisteredOrganization(com::BSTR* out) = 0;        // 5
    virtual com::HRESULT put_RegisteredOrganization(com::BSTR value) = 0;       // 5
    virtual com::HRESULT get_RegisteredOwner(com::BSTR* out) = 0;               // 6
    virtual com::HRESULT put_RegisteredOwner(com::BSTR value) = 0;              // 6
};

// Adds its members behind the inherited ones, so a pointer to it also serves as an IProductInfo
// and older clients notice nothing. New members belong in a derived interface like this one,
// because inserting them above would shift the existing slots.
struct IProductInfo2 : IProductInfo {
    static constexpr com::IID iid = com::guid("{39B77B89-E5BF-11D3-BC2D-0090274E68C4}");
    using base_interface = IProductInfo;
    // The About box treats 0 and below as no service pack.
    virtual com::HRESULT get_ServicePack(int32_t* out) = 0;                     // 7
    virtual com::HRESULT put_ServicePack(int32_t value) = 0;                    // 7
    // In the version line level 1 appears as a bare "Option Pack", while level 2 appears as
    // "Option Pack 2".
    virtual com::HRESULT get_OptionPack(int32_t* out) = 0;                      // 8
    virtual com::HRESULT put_OptionPack(int32_t value) = 0;                     // 8
};

// Folders can only be read through this interface, as it has no setters. Each call hands out a
// string of its own, which the caller has to free even when asking for the same folder again.
struct ITorvekFolder : com::IDispatch {
    static constexpr com::IID iid = com::guid("{53C60A54-09E7-42FC-BD64-0D007CBE83CC}");
    // Dispatch id 0 marks the default member, so a script that uses the object as a plain value
    // gets this folder.
    virtual com::HRESULT get_BaseFolder(com::BSTR* out) = 0;                    // 0
    virtual com::HRESULT get_SystemFolder(com::BSTR* out) = 0;                  // 1
    virtual com::HRESULT get_FavoritesFolder(com::BSTR* out) = 0;               // 2
    virtual com::HRESULT get_DatabasesFolder(com::BSTR* out) = 0;               // 3
    virtual com::HRESULT get_PicturesFolder(com::BSTR* out) = 0;                // 4
    virtual com::HRESULT get_FormsFolder(com::BSTR* out) = 0;                   // 5
    virtual com::HRESULT get_PalettesFolder(com::BSTR* out) = 0;                // 6
    virtual com::HRESULT get_WebFolder(com::BSTR* out) = 0;                     // 7
    virtual com::HRESULT get_HelpFolder(com::BSTR* out) = 0;                    // 8
    virtual com::HRESULT get_LocalMapFolder(com::BSTR* out) = 0;                // 9
    virtual com::HRESULT get_LocalDataFolder(com::BSTR* out) = 0;               // 10
    virtual com::HRESULT get_HistoryFolder(com::BSTR* out) = 0;                 // 11
    virtual com::HRESULT get_RouteFolder(com::BSTR* out) = 0;                   // 12
    virtual com::HRESULT get_TrackFolder(com::BSTR* out) = 0;                   // 13
};

// Its first member has the same name, id and signature as the one in ITorvekFolder, yet the iid
// differs; the interface asked for decides which object answers.
struct ISharedFolder : com::IDispatch {
    static constexpr com::IID iid = com::guid("{AE76BF61-D22A-423B-94AC-480CA2B22E28}");
    virtual com::HRESULT get_BaseFolder(com::BSTR* out) = 0;                    // 0
    virtual com::HRESULT get_SDsFolder(com::BSTR* out) = 0;                     // 1
    virtual com::HRESULT get_PosDevFolder(com::BSTR* out) = 0;                  // 2
    virtual com::HRESULT get_CartixFolder(com::BSTR* out) = 0;                  // 3
};

struct ISpecialFolder : com::IDispatch {
    static constexpr com::IID iid = com::guid("{F45341DF-3F3B-11D3-9679-0090CCA04B0E}");
    // The default member takes an argument, so a script can index the object directly with a
    // folder number. The getters after it need no number.
    virtual com::HRESULT get_SpecialFolder(int32_t folder, com::BSTR* out) = 0;  // 0
    virtual com::HRESULT get_WindowsFolder(com::BSTR* out) = 0;                 // 1
    virtual com::HRESULT get_SystemFolder(com::BSTR* out) = 0;                  // 2
    virtual com::HRESULT get_DeviceFolder(com::BSTR* out) = 0;                  // 3
    virtual com::HRESULT get_MediaFolder(com::BSTR* out) = 0;                   // 4
    virtual com::HRESULT get_WallPaperFolder(com::BSTR* out) = 0;               // 5
    virtual com::HRESULT get_ProgramFilesFolder(com::BSTR* out) = 0;            // 6
    virtual com::HRESULT get_CommonFilesFolder(com::BSTR* out) = 0;             // 7
    virtual com::HRESULT get_MyDocumentsFolder(com::BSTR* out) = 0;             // 8
    virtual com::HRESULT get_TempFolder(com::BSTR* out) = 0;                    // 9
};

struct ICommonSettings : com::IDispatch {
    static constexpr com::IID iid = com::guid("{2C182E28-1219-4277-A424-D4A170B15D84}");
    // Two results come back through variants, since script languages pass by-reference arguments
    // in that form. The matching setter takes plain integers.
    virtual com::HRESULT GetHomePosition(com::VARIANT* longitude, com::VARIANT* latitude) = 0;  // 1
    // Longitude comes first here and in the other position calls. Both arguments have the same
    // type, so the compiler does not notice when they are swapped.
    virtual com::HRESULT SetHomePosition(int32_t longitude, int32_t latitude) = 0;              // 2
    virtual com::HRESULT get_HomeScale(int32_t* out) = 0;                                       // 3
    virtual com::HRESULT put_HomeScale(int32_t value) = 0;                                      // 3
    virtual com::HRESULT GetLastPosition(com::VARIANT* longitude, com::VARIANT* latitude) = 0;  // 4
    virtual com::HRESULT SetLastPosition(int32_t longitude, int32_t latitude) = 0;              // 5
    virtual com::HRESULT get_LastScale(int32_t* out) = 0;                                       // 6
    virtual com::HRESULT put_LastScale(int32_t value) = 0;                                      // 6
    virtual com::HRESULT get_ThemeColor(com::BSTR* out) = 0;                                    // 7
    virtual com::HRESULT put_ThemeColor(com::BSTR value) = 0;                                   // 7
    virtual com::HRESULT get_ThemeColor2(com::BSTR* out) = 0;                                   // 8
    virtual com::HRESULT put_ThemeColor2(com::BSTR value) = 0;                                  // 8
};

}  // namespace appservices

namespace appservices {

// Every member answers, through its last argument, whether the program was started.
struct IQuickLaunch : com::IDispatch {
    // The HRESULT reports on the call and the flag on the start, so a client has to look at both.
    // In Automation the true value is -1 and not 1; compare the flag with VARIANT_FALSE or
    // VARIANT_TRUE.
    static constexpr com::IID iid = com::guid("{D7E1EBCE-E9E5-433D-B7B5-18ABA7C08B1F}");
    virtual com::HRESULT Launch(com::BSTR fileName, com::BSTR param, com::VARIANT_BOOL* out) = 0;           // 1
    virtual com::HRESULT LaunchHelp(com::BSTR appName, com::BSTR topic, com::VARIANT_BOOL* out) = 0;        // 2
    // The order longitude, latitude, scale is the same in every launcher that takes a position.
    virtual com::HRESULT LaunchTorvek(int32_t longitude, int32_t latitude, int32_t realScale,
                                      com::VARIANT_BOOL* out) = 0;                                          // 3
    virtual com::HRESULT LaunchTorvekWeb(int32_t longitude, int32_t latitude, int32_t realScale,
                                         com::VARIANT_BOOL* out) = 0;                                       // 4
    virtual com::HRESULT LaunchGlance(com::VARIANT_BOOL* out) = 0;                                          // 5
    virtual com::HRESULT LaunchContentSetup(com::VARIANT_BOOL* out) = 0;                                    // 6
    virtual com::HRESULT LaunchChartSetup(com::VARIANT_BOOL* out) = 0;                                      // 7
    virtual com::HRESULT LaunchChartSetupCE(int32_t longitude, int32_t latitude, int32_t realScale,
                                            com::VARIANT_BOOL* out) = 0;                                    // 8
    // Its signature equals that of the member before it. If the two changed places, existing
    // clients would start the wrong one without any error.
    virtual com::HRESULT LaunchChartSetupPZ(int32_t longitude, int32_t latitude, int32_t realScale,
                                            com::VARIANT_BOOL* out) = 0;                                    // 9
    virtual com::HRESULT LaunchDevSync(com::VARIANT_BOOL* out) = 0;                                         // 10
    virtual com::HRESULT LaunchNavPilot(int32_t longitude, int32_t latitude, int32_t realScale,
                                        com::VARIANT_BOOL* out) = 0;                                        // 11
    virtual com::HRESULT LaunchDocsmith(int32_t longitude, int32_t latitude, int32_t realScale,
                                        com::VARIANT_BOOL* out) = 0;                                        // 13
    // Id 12 stands after id 13 because slots and ids are numbered independently; sorting these
    // members by id would break clients that call through the table.
    virtual com::HRESULT LaunchFormCrafter(com::BSTR fileName, com::VARIANT_BOOL* out) = 0;                 // 12
};

}  // namespace appservices

namespace appservices {

struct IApplicationInfo : com::IDispatch {
    static constexpr com::IID iid = com::guid("{E23F5E80-1A9D-42E6-933D-D6B1498DD4A1}");
    // A default property with an argument: the program name acts as the index.
    virtual com::HRESULT get_FileName(com::BSTR appName, com::BSTR* out) = 0;           // 0
    virtual com::HRESULT IsExist(com::BSTR fileName, com::VARIANT_BOOL* out) = 0;       // 1
    // A new property bag (ICoreBag) of the file's version facts, owned by the caller.
    virtual com::HRESULT GetAppInfo(com::BSTR fileName, com::IUnknown** out) = 0;       // 2
};

struct IAboutDialog : com::IDispatch {
    // The dispatch id given for Show must agree with the one in AboutDialogObject's members table.
    // Through dispatch the module id arrives as a signed number and is cast back, so -1 stands for
    // 0xFFFFFFFF; 0 is refused on both routes.
    static constexpr com::IID iid = com::guid("{D77BDC43-FBB8-4045-8CAC-74F52DA860E5}");
    // hWnd is not used; hModule is an id of the module-id table (platform/com/module_ids.h).
    virtual com::HRESULT Show(uint32_t hWnd, uint32_t hModule, com::VARIANT_BOOL* out) = 0;  // 0x60020000
};

}  // namespace appservices

namespace appservices {

struct IHistoryHelper : com::IDispatch {
    static constexpr com::IID iid = com::guid("{9E80108D-193A-4D88-AA84-70D479F9A945}");
    // Object: a spot container (ISpotContainer). Answers the new history file's path; S_FALSE and
    // an empty text when no file was written.
    virtual com::HRESULT AddHistory(com::IUnknown* object, com::BSTR* pVal) = 0;  // 1
};

}  // namespace appservices
