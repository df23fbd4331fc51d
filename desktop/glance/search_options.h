#pragma once
// The quick search's options: a sheet of four pages, one per search profile ("検索バンド" for the
// band's own profile 0, "ホットキー 1" to "ホットキー 3" for the hot keys' profiles), each with its
// target, its hot key (pages 1 to 3) and its prefecture and genre filters.
//
// The sheet works on copies: a page copies its profile when the sheet opens, the pages share copies
// of the two hot-key sets. Only OK hands anything back, and only the profiles of pages that were
// shown; leaving a page (another tab or OK) is refused while a filter that applies is switched on
// with nothing checked in its list.
#include "desktop/glance/hot_keys.h"
#include "desktop/glance/search_profiles.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace glance {

class FilterListBox;
class SearchEngineTable;

class CDirectoryOptionPage : public QWidget {
public:
    // The working profile starts as a copy of the set's profile of that index, when there is one.
    CDirectoryOptionPage(const SearchEngineTable& engines, const SearchProfileSet& profiles, int profileIndex,
                         HotKeyProfileSet& hotKeys, HotKeyProfileSet& customHotKeys, QWidget* parent = nullptr);

    SearchProfile& WorkingProfile() { return profile_; }
    const SearchProfile& WorkingProfile() const { return profile_; }
    int ProfileIndex() const { return index_; }
    bool Modified() const { return modified_; }
    bool Shown() const { return initialized_; }

    // The page became the active one: filled the first time, its hot-key choices every time.
    void OnSetActive();
    // The page is left: false (the page stays) when an applying filter has nothing checked.
    bool OnKillActive();
    // The sheet's OK: the controls into the profile; an empty check list keeps the codes it had.
    void OnOK();

    QComboBox* TargetBox() const { return target_; }
    QComboBox* HotKeyBox() const { return hotKey_; }
    QLabel* HotKeyLabel() const { return hotKeyLabel_; }
    QCheckBox* PrefCheck() const { return prefCheck_; }
    QCheckBox* GenreCheck() const { return genreCheck_; }
    FilterListBox* PrefList() const { return prefList_; }
    FilterListBox* GenreList() const { return genreList_; }

private:
    void initialize();
    void applyTargetRule();
    void readControls();
    void fillHotKeyChoices();
    void selectCurrentHotKey();
    void hotKeyChosen(int item);

    const SearchEngineTable& engines_;
    int index_;
    HotKeyProfileSet& hotKeys_;
    HotKeyProfileSet& customHotKeys_;
    HotKeyProfileSet choices_;
    SearchProfile profile_;
    bool modified_ = false;
    bool initialized_ = false;

    QComboBox* target_ = nullptr;
    QLabel* hotKeyLabel_ = nullptr;
    QComboBox* hotKey_ = nullptr;
    QCheckBox* prefCheck_ = nullptr;
    FilterListBox* prefList_ = nullptr;
    QCheckBox* genreCheck_ = nullptr;
    FilterListBox* genreList_ = nullptr;
};

class CDirectoryOptionDialog : public QDialog {
public:
    // The pages over the working copies of the hot-key sets; the first page is active.
    CDirectoryOptionDialog(const SearchEngineTable& engines, const SearchProfileSet& profiles,
                           HotKeyProfileSet& hotKeys, HotKeyProfileSet& customHotKeys, QWidget* parent = nullptr);

    CDirectoryOptionPage* Page(int n) const { return pages_[n]; }
    int ActivePage() const { return active_; }
    // As a click on the page's tab: false when the active page refused to be left.
    bool SelectPage(int n);
    QPushButton* OkButton() const { return ok_; }

private:
    void tabChanged(int n);
    void okClicked();

    QTabWidget* tabs_ = nullptr;
    std::array<CDirectoryOptionPage*, kHotKeyProfileCount> pages_{};
    QPushButton* ok_ = nullptr;
    int active_ = 0;
    bool reverting_ = false;
};

// Runs the sheet over the band's table, profiles, hot-key sets and target box. On OK the hot-key
// sets are replaced by the sheet's, the profiles of the pages shown by theirs, and the target box
// selects page 0's target; any other end changes nothing. Answers whether OK ended it.
bool ShowSearchOptions(const SearchEngineTable& engines, SearchProfileSet& profiles, HotKeyProfileSet& hotKeys,
                       HotKeyProfileSet& customHotKeys, QComboBox* targetBox, QWidget* parent = nullptr);

}  // namespace glance
