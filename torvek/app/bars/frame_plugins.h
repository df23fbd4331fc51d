#pragma once
// What the registry adds to the main frame: the explorer bars (side panes, one visible at a time),
// the helper objects and the toolbar extensions, read once while the frame is created and sited
// with the frame's application object until the frame goes. The frame's members that load, show,
// route to and release them are in main_frame_bands.cpp; this holds their state and the pieces
// that need no frame.
//
// Registry contract, below "<product key>\Torvek":
//   "Explorer Bars"           HKLM: a subkey per band's ProgID, DWORD "BarSize" the default width;
//                             HKCU: the same names, "BarSize" the user's width (written at close)
//   "Browser Helper Objects"  HKLM, then HKCU: a subkey per object, its "{class id}" or ProgID
//   "Extensions"              HKLM: a subkey per extension with the texts "ButtonText", "Icon",
//                             "HotIcon", "MenuText", "MenuStatusBar", "ToolTip", "ClsidExtension"
//                             and "Exec"
// The display name of a band is "DisplayName" of HKEY_CLASSES_ROOT\<ProgID>.
#include "platform/com/unknown.h"
#include "platform/docview/command.h"
#include "platform/registry/registry.h"
#include "torvek/app/viewhost/edit_commands.h"

#include <QIcon>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace torvek {

class CExplorerBar;

inline constexpr const char* kSearchBandProgId = "qRC.Torvek.Bands.SearchBand.5";
inline constexpr const char* kFolderBandProgId = "qRC.Torvek.Bands.FolderBand.5";
inline constexpr const char* kDatabaseBandProgId = "qRC.Torvek.Bands.DatabaseBand.5";
inline constexpr const char* kFavoritesBandProgId = "qRC.Torvek.Bands.FavoritesBand.5";

inline constexpr const char* kExplorerBarsKey = "Explorer Bars";
inline constexpr const char* kHelperObjectsKey = "Browser Helper Objects";
inline constexpr const char* kExtensionsKey = "Extensions";
inline constexpr const char* kBarSizeValue = "BarSize";
inline constexpr int kDefaultBarWidth = 240;
inline constexpr int kBarHeight = 70;

// Window ids of the bars and of their band controls, by the bar's place in the list.
inline constexpr int kFirstExplorerBarId = 59405;
inline constexpr int kFirstBandControlId = 59452;

// Band commands: the built-in bands, the favourites band, and the other bands in bar order.
inline constexpr unsigned kCmdFolderBand = 32809;
inline constexpr unsigned kCmdDatabaseBand = 32810;
inline constexpr unsigned kCmdFavoritesBand = 32938;
inline constexpr unsigned kCmdFirstOtherBand = 33000;
inline constexpr unsigned kOtherBandItems = 10;
// Extension i runs command 33010 + i; the Tools menu holds ten placeholders for them.
inline constexpr unsigned kCmdFirstExtension = 33010;
inline constexpr unsigned kExtensionItems = 10;


// The subkey path of the frame's plug-in lists ("Explorer Bars", ...).
std::string FramePluginKeyPath(std::string_view list);
// The subkey names of root's list key, which is created when missing; empty when it cannot be read.
std::vector<std::string> CollectSubkeyNames(registry::Root root, std::string_view listKeyPath);
// A plug-in object from its registry name: "{class id}" or a ProgID; null when it cannot be made.
com::Ptr<com::IUnknown> CreatePluginObject(const std::string& name);
// An extension's image: "file" or "file,index" (the index picks an image of an icon file); a null
// icon when the file cannot be read.
QIcon LoadImageFromModule(const std::string& specification);

struct CToolbarExtension {
    std::string menuText;
    std::string menuStatusBar;
    std::string buttonText;
    std::string icon;
    std::string hotIcon;
    std::string toolTip;
    com::Ptr<com::IUnknown> object;  // may be null
    std::string exec;
    unsigned command = 0;
    QPointer<QAction> button;  // on the main toolbar
};

// The OLE command of an edit command; 0 for any other command.
uint32_t BandEditCommandOf(unsigned command);

// The explorer band shown; null while none is.
using CurrentBand = std::function<com::Ptr<com::IUnknown>()>;

// Edit commands and their updates go to the focused band before the frame's own route.
class CBandCommandRouter : public docview::CommandTarget {
public:
    explicit CBandCommandRouter(CurrentBand currentBand) : currentBand_(std::move(currentBand)) {}
    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUi(docview::CommandUi& ui) override;

private:
    CurrentBand currentBand_;
};

struct CFramePlugins {
    explicit CFramePlugins(CurrentBand currentBand);
    ~CFramePlugins();

    std::vector<std::unique_ptr<CExplorerBar>> bars;
    std::map<std::string, com::Ptr<com::IUnknown>> helpers;  // by registry name
    std::vector<std::unique_ptr<CToolbarExtension>> extensions;
    CBandCommandRouter router;
    // View > Explorer Bar and the Tools menu's extension items; the menu bar takes them in.
    QPointer<QMenu> explorerBarMenu;
    QPointer<QMenu> extensionsMenu;
    QPointer<QToolBar> mainToolBar;
    std::unique_ptr<QObject> keyFilter;
};

}  // namespace torvek
