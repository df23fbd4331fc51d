#pragma once
// The quick search band: a toolbar with the search target and text boxes and the search and
// options buttons. A search sends the text, with the filters of a search profile, to the address or
// the facility directory on a worker thread behind the progress dialog, and hands the result to the
// result window.
#include "appservices/spot_directory.h"
#include "desktop/glance/band_object.h"
#include "desktop/glance/hot_keys.h"
#include "desktop/glance/search_engines.h"
#include "desktop/glance/search_profiles.h"
#include "programkit/window_placement.h"

#include <QFont>

#include <memory>
#include <span>
#include <string>

class QToolBar;

namespace glance {

class CSearchProgressDialog;
class CSearchResultListWndImpl;
class FlatComboBox;
class HotKeyService;
class SearchTextComboBox;

inline constexpr int kQuickSearchBandId = 202;
inline constexpr int kBandToolbarId = 0xE800;
inline constexpr int ID_TARGET_BOX = 11013;
inline constexpr int ID_SEARCH_TEXT = 11014;
inline constexpr int ID_RUN_QUICK_SEARCH = 11010;
inline constexpr int ID_SEARCH_OPTIONS = 11012;
inline constexpr int ID_SHOW_RESULT_WINDOW = 10011;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr int kBandMinChildWidth = 80;

inline constexpr const char* kEmptyTextMessage = "検索文字列を指定してください。";
inline constexpr const char* kSearchFailedMessage =
    "操作に失敗しました。アプリケーションが正しくセットアップされているか確認してください。";

// A map position as the programs are started at: 1/256 arc-second and a scale.
struct SpotPosition {
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t scale = 0;
};

// The restriction set of a search: the text, then for the name targets the prefecture and genre
// sets a profile switches on. Every record is task memory; throws com::OleException(E_OUTOFMEMORY)
// with nothing left allocated.
spotdir::RESTRICTIONSET* BuildRestrictionSet(const std::string& text, const SearchProfile& profile,
                                             const SearchField& target);
// Frees the set and everything in it (null is ignored).
void FreeRestrictionSet(spotdir::RESTRICTIONSET* set);

class CDirectoryBar : public CBandObject {
public:
    CDirectoryBar();
    ~CDirectoryBar() override;

    // The window commands go to (the search text's Enter too) and dialogs centre on; the band's
    // top-level window when unset.
    void SetMainWindow(QWidget* window);
    QWidget* MainWindow() const;

    // The band contract.
    QWidget* GetBandWindow() override { return this; }
    QWidget* GetChildWnd() override;
    std::string GetBandName() const override { return kQuickSearchSection; }
    bool HasBandTitle() const override { return false; }
    void GetBandSize(QSize& size) override;
    int GetMinChildWidth() const override { return kBandMinChildWidth; }

    // Command 11010: the typed text on the target chosen, with profile 0.
    void RunQuickSearch();
    // A hot key with this text: the key's profile and target.
    void SearchForHotKey(const std::string& text, int32_t modifiers, int32_t virtualKey);
    bool ShowSearchOptions();
    void SetBandTarget(int index, const std::string& caption);
    void ShowResultWindow(bool show);
    bool IsResultWindowVisible() const;
    bool GetSelectedSpotPosition(SpotPosition& position) const;
    int RegisterHotKeys(HotKeyService& service, HotKeyOwner& owner, std::span<const int> ids);
    void UnregisterHotKeys(HotKeyService& service, HotKeyOwner& owner, std::span<const int> ids);
    void LoadSettings();
    void SaveSettings();

    // The band's commands (11010, 11012, 10011, and IDOK which it ignores); false for another id.
    bool OnCommand(int id);
    bool OnCmdMsg(int id) override { return OnCommand(id); }
    // 11010 and 11012 enabled, 10011 checked while the result window shows; false for another id.
    bool OnUpdateCmdUI(CCmdUI& ui) override;

    // True from a search's start until it has ended.
    bool IsSearching() const { return searching_; }

    // Runs one search and shows its hits; false when none ran (no engine, refused while one runs),
    // it failed or it found nothing (the result window is then left as it was).
    bool RunSearch(const std::string& text, const SearchProfile& profile, const SearchField& target);

    FlatComboBox* TargetBox() const { return targetBox_; }
    SearchTextComboBox* SearchText() const { return searchText_; }
    QToolBar* ToolBar() const { return toolbar_; }
    CSearchProgressDialog* ProgressDialog() const { return progress_.get(); }
    CSearchResultListWndImpl* ResultWindow() const { return result_.get(); }
    SearchProfileSet& Profiles() { return profiles_; }
    HotKeyProfileSet& HotKeys() { return hotKeys_; }
    const SearchEngineTable& Engines() const { return engines_; }

protected:
    bool OnCreate() override;

private:
    QuickSearchParts parts();
    void postCommand(int id);

    SearchEngineTable engines_;
    SearchProfileSet profiles_;
    QToolBar* toolbar_ = nullptr;
    FlatComboBox* targetBox_ = nullptr;
    SearchTextComboBox* searchText_ = nullptr;
    HotKeyProfileSet hotKeys_{kHotKeysSection};
    HotKeyProfileSet customHotKeys_{kCustomHotKeysSection};
    com::Ptr<spotdir::ISpotSearch> streetEngine_;
    com::Ptr<spotdir::ISpotSearch> venueEngine_;
    torvek::WindowPlacementRecord resultPlacement_;
    QFont bandFont_;
    std::unique_ptr<CSearchProgressDialog> progress_;
    std::unique_ptr<CSearchResultListWndImpl> result_;
    QWidget* mainWindow_ = nullptr;
    bool created_ = false;
    bool searching_ = false;
};

}  // namespace glance
