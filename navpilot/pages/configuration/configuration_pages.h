#pragma once
// The configuration mode's menu "CONFIGURATION0" and its simple settings pages: navigation
// (map matching, centring) "CONFIGURATION02", computer (screen saver, suspend) "CONFIGURATION03",
// screen colours (day or night) "CONFIGURATION04", display (status bar) "CONFIGURATION05" and the
// internet connection "CONFIGURATION06". A settings page shows the setting on entry; "完了" stores
// the page's radio groups, applies what shows at once (colours, status bar) and goes to the
// navigation mode; Back leaves every setting as it was, whatever the radio buttons show.
#include "navpilot/pages/configuration/configuration_common.h"

#include <cstdint>

namespace navpilot {

struct NaviSettings;
struct PcSettings;
class CSkinTable;

inline constexpr const char* kConfigurationMenuPageId = "CONFIGURATION0";

// The menu's radio group and the page each of its buttons leads to.
inline constexpr int32_t kMenuGroupId = 1132;
inline constexpr const char* kMenuTargets[] = {"CONFIGURATION01", "CONFIGURATION02", "CONFIGURATION03",
                                               "CONFIGURATION04", "CONFIGURATION05", "CONFIGURATION06"};

// The settings pages' radio groups.
inline constexpr int32_t kMatchingGroupId = 1081;
inline constexpr int32_t kCenteringGroupId = 1083;
inline constexpr int32_t kScreenSaverGroupId = 1139;
inline constexpr int32_t kSuspendGroupId = 1141;
inline constexpr int32_t kSchemeGroupId = 1135;
inline constexpr int32_t kStatusBarGroupId = 1178;
// The second text of "CONFIGURATION02" and "CONFIGURATION03", which stretches with the page too.
inline constexpr int32_t kSecondTextId = 1176;
// "接続設定" on "CONFIGURATION06" and what it says when the connection settings cannot be shown.
inline constexpr int32_t kConnectionSettingsId = 1192;
inline constexpr const char* kNoPropertySheetText = "プロパティシートが表示できません。";

PageTemplate ConfigurationMenuTemplate();
PageTemplate NavigationSettingsTemplate();
PageTemplate ComputerSettingsTemplate();
PageTemplate ColorSettingsTemplate();
PageTemplate DisplaySettingsTemplate();
PageTemplate ConnectionSettingsTemplate();

// A settings page: Back goes back, the forward button ("完了") runs OnDone.
class CConfigurationSettingsPage : public CConfigurationCommon {
public:
    using CConfigurationCommon::CConfigurationCommon;
    bool OnCommand(int32_t id) override;
    virtual void OnDone() = 0;

protected:
    NaviSettings* naviSettings() const;
    PcSettings* pcSettings() const;
    CSkinTable* skinTable() const;
};

// "CONFIGURATION0": the settings menu. Forward navigation selects "ＧＰＳアンテナ設定"; the back
// stack brings the earlier choice back. The page marks itself on the back stack.
class CConfiguration0 : public CConfigurationCommon {
public:
    CConfiguration0(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;
    // Goes to the selected settings page with an empty data; nowhere without a selection.
    void OnNext();
    int32_t GetSelection() const { return selection_; }

private:
    int32_t selection_ = 0;
};

// "CONFIGURATION02": map matching and centring.
class CConfiguration02 : public CConfigurationSettingsPage {
public:
    CConfiguration02(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnDone() override;

private:
    void readGroups();
    int32_t matching_ = 0;   // 0 "合わせる"
    int32_t centering_ = 0;  // 0 "常に自車位置を中心に地図を移動する"
};

// "CONFIGURATION03": the screen saver and suspend while navigating.
class CConfiguration03 : public CConfigurationSettingsPage {
public:
    CConfiguration03(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnDone() override;

private:
    void readGroups();
    int32_t screenSaver_ = 0;  // 0 "スクリーンセーバを禁止"
    int32_t suspend_ = 0;      // 0 "サスペンドを禁止"
};

// "CONFIGURATION04": day or night. "完了" sets the skin's scheme and the map's colour set at once.
// Scheme 0 has no button: the page then shows what it showed last (nothing at first).
class CConfiguration04 : public CConfigurationSettingsPage {
public:
    CConfiguration04(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Marks the page on the back stack.
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnDone() override;

private:
    int32_t scheme_ = -1;  // 0 "昼", 1 "夜"
};

// "CONFIGURATION05": the frame's status bar, shown or hidden at once.
class CConfiguration05 : public CConfigurationSettingsPage {
public:
    CConfiguration05(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnDone() override;

private:
    int32_t statusBar_ = 0;  // 0 "表示"
};

// "CONFIGURATION06": "接続設定" opens the internet connection settings over the page.
class CConfiguration06 : public CConfigurationSettingsPage {
public:
    CConfiguration06(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnDone() override;
    // Creates the connection object and asks it to show its settings; a connection object that
    // cannot be made or shown is reported in a message box.
    void ShowConnectionSettings();
};

}  // namespace navpilot
