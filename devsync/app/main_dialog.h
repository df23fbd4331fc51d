#pragma once
// DevSync's main dialog: the banner in the user's theme colours, the buttons that start the
// wizards, help and the version dialog, and the hidden engine control every wizard opens the
// user's database through.
#include "devsync/app/user_database.h"

#include <QDialog>
#include <QIcon>
#include <QColor>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QPushButton;

namespace com {
struct IDispatch;
}
namespace control {
class ControlSite;
}

namespace devsync {

class CDevSyncApp;

inline constexpr const char* kMainDialogTitle = "デバイスシンク";
// What the program could not do when the database engine cannot be made (PartMissingText).
inline constexpr const char* kEngineMissingWhat = "データベースを開く準備が";
inline constexpr const char* kHelpPageMissingText = "ヘルプのページが見つかりません。";
// The test report's event of a help page handed to the launcher (followed by its path).
inline constexpr const char* kEventHelp = "help";

// Control ids of the dialog (the objects are named by their number).
enum MainDialogId : int {
    kIdClose = 1,
    kIdNaviExport = 4009,
    kIdNaviImport = 4010,
    kIdOpening = 4011,
    kIdCameraExport = 4012,
    kIdCameraImport = 4013,
    kIdHelp = 4014,
    kIdMapDelete = 4015,
    kIdBanner = 4018,
    kIdEngine = 1029,
    kIdAbout = 16,
};

// The banner that stands where the start page was: two horizontal bands, the upper in the theme
// colour, the lower in the second theme colour, each fading to white towards the right.
class ThemeBanner : public QWidget {
public:
    explicit ThemeBanner(QWidget* parent = nullptr);
    void SetColors(const QColor& top, const QColor& bottom);
    const QColor& top() const { return top_; }
    const QColor& bottom() const { return bottom_; }
    QSize sizeHint() const override { return {420, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor top_;
    QColor bottom_;
};

// The program's own icon (16, 32 and 48 pixels), the picture the desktop bar launches it by. The
// program sets it as its application icon, which its windows and its About box show.
QIcon ProgramIcon();

class CDevSyncDlg : public QDialog {
public:
    struct Options {
        // The engine control's ProgID (tests name one that is not registered).
        std::string engineProgId;
    };
    CDevSyncDlg(CDevSyncApp& app, Options options = {}, QWidget* parent = nullptr);
    ~CDevSyncDlg() override;

    // Makes the hidden engine control and reads the theme colours. False, after its message, when
    // the engine control cannot be made: the dialog must end then.
    bool Initialize();

    // What a wizard button does; a button without a command says it is not available yet.
    void SetCommand(int id, std::function<void()> command);
    QPushButton* Button(int id) const;
    ThemeBanner* Banner() const { return banner_; }

    CDevSyncApp& App() { return app_; }
    // The engine as the wizards reach it; null before Initialize() succeeded.
    UserDatabaseEngine* Engine() { return engine_.get(); }
    // The engine control itself, for the wizards that store records through it; null as above.
    com::IDispatch* EngineControl() const;
    bool OpenUserDatabase(const std::string& path);
    bool CloseUserDatabase();

    // The shared commands.
    void OnHelp();
    void OnAbout();
    // Brings the dialog back to its normal state and to the front (a second start asks for it).
    void ShowNormalAndRaise();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnButton(int id);

    CDevSyncApp& app_;
    Options options_;
    ThemeBanner* banner_ = nullptr;
    std::map<int, QPushButton*> buttons_;
    std::map<int, std::function<void()>> commands_;
    std::unique_ptr<control::ControlSite> engineSite_;
    std::unique_ptr<UserDatabaseEngine> engine_;
};

// The theme colours of the common settings object ("#RRGGBB"); the defaults when it cannot be
// made or a colour does not parse.
struct ThemeColors {
    QColor top;
    QColor bottom;
};
ThemeColors ReadThemeColors();

// The home position of the common settings object in map coordinates; false, after its
// message, when the object cannot be made.
bool ReadHomePosition(int32_t& longitude, int32_t& latitude);

}  // namespace devsync
