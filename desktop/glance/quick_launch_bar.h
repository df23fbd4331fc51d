#pragma once
// The quick launch band: a button per program of the suite; the programs that are not installed
// (Docsmith, FormCrafter) have theirs hidden.
#include "desktop/glance/band_object.h"
#include "desktop/glance/settings_section.h"

#include <optional>
#include <string>

class QAction;
class QToolBar;

namespace glance {

inline constexpr int ID_LAUNCH_TORVEK = 11045;
inline constexpr int ID_LAUNCH_NAVPILOT = 57668;
inline constexpr int ID_LAUNCH_DOCSMITH = 57666;
inline constexpr int ID_LAUNCH_FORMCRAFTER = 57667;
inline constexpr int ID_LAUNCH_CHARTSETUP = 11048;
inline constexpr int ID_LAUNCH_CONTENTSETUP = 11043;
inline constexpr int ID_LAUNCH_CHARTSETUPCE = 11046;
inline constexpr int ID_LAUNCH_DEVSYNC = 11044;
inline constexpr int kQuickLaunchToolbarId = 59392;
inline constexpr const char* kNoAppInfoMessage = "ApplicationInfoObjectの作成に失敗した";

struct LaunchButton {
    int command;
    const char* picture;  // its picture in the band
    const char* strings;  // tip, a tab, description
};
inline constexpr LaunchButton kLaunchButtons[] = {
    {ID_LAUNCH_TORVEK, "glance/launch-torvek", "Torvek\tTorvek を起動します。"},
    {ID_LAUNCH_NAVPILOT, "glance/launch-navpilot", "Nav Pilot\tNav Pilotを起動します。"},
    {ID_LAUNCH_DOCSMITH, "glance/launch-docsmith", "Docsmith Studio\tDocsmith Studioを起動します。"},
    {ID_LAUNCH_FORMCRAFTER, "glance/launch-formcrafter", "Form Crafter\tForm Crafterを起動します。"},
    {ID_LAUNCH_CHARTSETUP, "glance/launch-chartsetup", "チャートセットアップ\tチャートセットアップを起動します。"},
    {ID_LAUNCH_CONTENTSETUP, "glance/launch-contentsetup", "コンテンツセットアップ\tコンテンツセットアップを起動します。"},
    {ID_LAUNCH_CHARTSETUPCE, "glance/launch-chartsetupce", "チャートセットアップ デジカメ＆CE\tチャートセットアップ デジカメ＆CE を起動します。"},
    {ID_LAUNCH_DEVSYNC, "glance/launch-devsync", "デバイスシンク\tデバイスシンクを起動します。"},
};

// Whether the suite's program of that name is installed, through the application information
// object; nothing when the object cannot be made.
std::optional<bool> IsProgramInstalled(const std::string& program);

class CQuickLaunchBar : public CBandObject {
public:
    CQuickLaunchBar();
    ~CQuickLaunchBar() override;

    QWidget* GetBandWindow() override { return this; }
    QWidget* GetChildWnd() override;
    std::string GetBandName() const override { return "QuickLaunch"; }
    bool HasBandTitle() const override { return false; }
    void GetBandSize(QSize& size) override;
    int GetMinChildWidth() const override { return 80; }

    QToolBar* ToolBar() const { return toolbar_; }
    QAction* Button(int command) const;
    SettingsSection& Settings() { return settings_; }

protected:
    bool OnCreate() override;

private:
    SettingsSection settings_;
    QToolBar* toolbar_ = nullptr;
};

}  // namespace glance
