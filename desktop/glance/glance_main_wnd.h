#pragma once
// Glance's bar: the START button and the band collection on the application bar, its context
// menus, its settings, the input lock laid over it while a search runs, and the hot keys that
// search the text selected in whatever program is in front.
#include "desktop/glance/app_bar.h"
#include "desktop/glance/hot_key_service.h"
#include "desktop/glance/settings_section.h"
#include "platform/com/dispatch.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QAbstractButton>

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace appservices {
struct IQuickLaunch;
}
namespace torvek {
class CUIBarrierWnd;
}
namespace chartview {
class CLlsFavorites;
}
namespace ipc {
class Endpoint;
class EndpointNotifier;
}

namespace glance {

class CBandCollection;
struct CCmdUI;
class CDirectoryBar;

inline constexpr int ID_START = 10012;
inline constexpr int ID_TOGGLE_QUICK_LAUNCH = 201;
inline constexpr int ID_TOGGLE_QUICK_SEARCH = 202;
inline constexpr int ID_ALWAYS_ON_TOP = 10002;
inline constexpr int ID_AUTO_HIDE = 10004;
inline constexpr int ID_GLANCE_SETTINGS = 11049;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_FAVORITE_FIRST = 36001;
inline constexpr int kFavoriteCount = 1000;
inline constexpr int kStartMenu = 301;
// The launch position without the common settings.
inline constexpr int32_t kDefaultLongitude = 128761178;
inline constexpr int32_t kDefaultLatitude = 32836440;
inline constexpr const char* kNotifyPositionMessage = "Quarrow:Torvek:Glance:NotifyPosition";
inline constexpr const char* kGlanceWindowClass = "Glance";
inline constexpr const char* kLaunchFailedMessage = "プログラムの起動 に失敗した。";
inline constexpr int kStartMenuContext = 302;
inline constexpr int kBarMenuContext = 303;
inline constexpr int kStartButtonWidth = 58;
inline constexpr int kStartButtonHeight = 22;
inline constexpr const char* kStartButtonTip = "このボタンから始めます";
inline constexpr const char* kExitQuestion =
    "Glance を終了します。現在の設定では、デスクトップにログインするたびに Glance が自動的に表示されるようになっています。このままの設定でよろしいですか？";

// The START button: four pictures of its states (up, down, focused, disabled).
class CStartButton : public QAbstractButton {
public:
    explicit CStartButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kStartButtonWidth, kStartButtonHeight}; }
    // The picture of a state: 0 up, 1 down, 2 focused, 3 disabled.
    static QImage Picture(int state);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CGlanceMainWnd : public CAppBarDialog, public HotKeyOwner, public dirclient::ContextMenuOwner {
public:
    // Null services give the platform's.
    explicit CGlanceMainWnd(std::unique_ptr<AppBarService> bar = nullptr, std::unique_ptr<HotKeyService> keys = nullptr);
    ~CGlanceMainWnd() override;

    // The window's creation: launcher, key ids, barrier, START button, the bar's state, the bands,
    // and the hot keys. False only when the bar itself cannot be made; a missing part leaves the bar
    // without it (and says so).
    bool Initialize();

    CBandCollection* Bands() const { return bands_; }
    CDirectoryBar* QuickSearch() const;
    CStartButton* StartButton() const { return start_; }
    torvek::CUIBarrierWnd* Barrier() const { return barrier_.get(); }
    HotKeyService& Keys() { return *keys_; }
    const std::array<int, 4>& KeyIds() const { return keyIds_; }
    SettingsSection& Settings() { return settings_; }

    // Commands of the bar's menus and buttons; false for one the bar does not know.
    bool OnCommand(int id);
    // The check mark and enabled state of a command's menu item, as the bar's own handlers see them.
    bool IsChecked(int id) const;
    bool IsEnabled(int id) const;
    // An update request: offered to the band collection first; a band that answers decides, the
    // bar's own handlers (IsChecked, IsEnabled) otherwise.
    void UpdateCmdUI(CCmdUI& ui) const;

    // Lays the barrier over the bar (true) or takes it away.
    void LockUI(bool lock);
    // The bar's menu at a screen point; (-1, -1) from the keyboard.
    void ShowContextMenu(QPoint screenPoint);
    // Exit: settings saved, the autostart question unless switched off or Ctrl is held, the bar
    // hidden at once, the window closed. The question's No removes the autostart entry.
    void Exit(bool controlHeld);
    // The session is ending: saved and hidden.
    void SessionEnding();

    // Where a hot key's text comes from: the PRIMARY selection unless a test says otherwise.
    void SetSelectionSource(std::function<std::string()> source) { selection_ = std::move(source); }
    // Called with true when the user keeps the entry, false when it is to go (the question's No).
    // The remover answers the text for the user when the entry stays, else "".
    void SetAutostartRemover(std::function<std::string()> remover) { removeAutostart_ = std::move(remover); }

    // HotKeyOwner
    void HotKeyPressed(int id, uint32_t modifiers, uint32_t virtualKey) override;
    // ContextMenuOwner
    void initMenuPopup(QMenu* popup, int popupIndex) override;
    void onMenuCommand(int commandId) override;

    // The launch position (1/256 arc-second) and the launches from it.
    int32_t Longitude() const { return longitude_; }
    int32_t Latitude() const { return latitude_; }
    void SetPosition(int32_t longitude, int32_t latitude) {
        longitude_ = longitude;
        latitude_ = latitude;
    }
    // One program command of the quick launch band or the START menu; a jump mark's command.
    void Launch(int id);
    void OpenFavorite(int id);
    // The position message: Torvek opened there; answers 1.
    uint32_t NotifyPosition(uint32_t wParam, uint32_t lParam);
    // Help through the launcher.
    void ShowHelp();
    chartview::CLlsFavorites& Favorites() { return *favorites_; }

    // Registers the bar's keys (join) and takes them away again (leave).
    void JoinHotKeys();
    void LeaveHotKeys();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class MainSettings : public SettingsSection {
    public:
        explicit MainSettings(CGlanceMainWnd& owner) : owner_(owner) {}
        void Save() override;

    private:
        CGlanceMainWnd& owner_;
    };

    void layoutChildren();
    QRect bandRect() const;
    // A band dragged out of the bar's one row is put back into the bar's rectangle.
    void watchBandDrags();
    void preparePopup(QMenu* popup);

    MainSettings settings_{*this};
    std::unique_ptr<HotKeyService> keys_;
    std::array<int, 4> keyIds_{0, 0, 0, 0};
    bool keysJoined_ = false;
    com::Ptr<appservices::IQuickLaunch> launcher_;
    com::Ptr<com::IDispatch> spot_;
    std::unique_ptr<torvek::CUIBarrierWnd> barrier_;
    CStartButton* start_ = nullptr;
    CBandCollection* bands_ = nullptr;
    // The rebar's screen rectangle and the band when a drag began (index -1 before any drag), and
    // the band's child, which the drag may move to another index.
    QRect dragRect_;
    int dragBand_ = -1;
    QPointer<QWidget> dragChild_;
    std::function<std::string()> selection_;
    std::function<std::string()> removeAutostart_;
    bool closing_ = false;
    int32_t longitude_ = kDefaultLongitude;
    int32_t latitude_ = kDefaultLatitude;
    std::unique_ptr<chartview::CLlsFavorites> favorites_;
    std::unique_ptr<ipc::Endpoint> endpoint_;
    std::unique_ptr<ipc::EndpointNotifier> notifier_;
};

}  // namespace glance
