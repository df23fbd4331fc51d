/*
 * Builds the main dialog, hosts the hidden engine control behind it and reads the theme colours
 * and home position from the common settings object. The constructor makes only widgets;
 * Initialize creates the engine, and until it succeeds EngineControl gives null and the database
 * calls give false. Clicks all arrive in OnButton, which answers close, help and about itself and
 * looks up the other ids among the commands given to SetCommand. Where a helper object cannot be
 * created, the user gets a message or the default colours, and the dialog goes on.
 */
#include "devsync/app/main_dialog.h"

#include "appservices/appservices_interfaces.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/shared_pages.h"
#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/module_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "platform/ui/widget_ids.h"
#include "programkit/control_helpers.h"
#include "recgrid/engine/recgrid_ids.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace devsync {

namespace {

using appservices::kCommonSettingsProgId;
using appservices::kQuickLaunchProgId;
constexpr const char* kAboutDialogProgId = "qRC.Torvek.AboutDialogObject.5";
constexpr const char* kDefaultTop = "#EE9C00";
constexpr const char* kDefaultBottom = "#FFD992";

// The hosted engine control, reached by its dispatch ids.
class DispatchEngine final : public UserDatabaseEngine {
public:
    explicit DispatchEngine(com::Ptr<com::IDispatch> engine) : engine_(std::move(engine)) {}
    // False stands both for "not open" and for a call that failed, so a caller cannot tell the two
    // apart.
    bool IsDBOpen() override { return guarded([&] { return com::call(engine_.get(), recgrid::engine::IsDBOpen).toBool(); }); }
    bool CloseDB() override { return guarded([&] { return com::call(engine_.get(), recgrid::engine::CloseDB).toBool(); }); }
    int32_t OpenDB(const std::string& path) override {
        try {
            return com::call(engine_.get(), recgrid::engine::OpenDB, path).toInt32();
        } catch (const std::exception&) {
            // A call that throws becomes an ordinary result code, so callers handle one kind of
            // failure only.
            return kOpenGeneralError;
        }
    }

private:
    // The conversion of the result runs inside f too, so an exception from toBool ends as false
    // just like one from the call.
    template <class F>
    static bool guarded(F f) {
        try {
            return f();
        } catch (const std::exception&) {
            return false;
        }
    }
    com::Ptr<com::IDispatch> engine_;
};

// Text that QColor cannot read gives the fallback, so the banner gets a valid colour whatever the
// settings hold.
QColor parseColor(const com::Bstr& text, const char* fallback) {
    const QColor c(QString::fromUtf8(text.view().data(), static_cast<qsizetype>(text.view().size())));
    return c.isValid() ? c : QColor(QString::fromLatin1(fallback));
}

struct ButtonSpec {
    int id;
    const char* text;
};

// The object name is the decimal id, which lets a button be found by number. Auto-default is off
// because QDialog would otherwise let Enter press a button the user did not choose.
QPushButton* makeButton(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The default colours hold until Initialize passes the theme's through SetColors.
ThemeBanner::ThemeBanner(QWidget* parent)
    : QWidget(parent), top_(QString::fromLatin1(kDefaultTop)), bottom_(QString::fromLatin1(kDefaultBottom)) {
    setObjectName(QString::number(kIdBanner));
    setFixedHeight(72);
}

void ThemeBanner::SetColors(const QColor& top, const QColor& bottom) {
    top_ = top;
    bottom_ = bottom;
    update();
}

void ThemeBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The lower band takes the odd pixel: a height of 72 gives 36 and 36, a height of 73 would
    // give 36 and 37.
    const int half = height() / 2;
    // The colour holds over the left third, then fades out, so both bands stay recognisable.
    auto band = [&](const QRect& r, const QColor& c) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0.0, c);
        g.setColorAt(0.33, c);
        g.setColorAt(1.0, Qt::white);
        p.fillRect(r, g);
    };
    band(QRect(0, 0, width(), half), top_);
    band(QRect(0, half, width(), height() - half), bottom_);
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    p.setFont(f);
    // The title keeps to the left half of the upper band, since white letters would be lost where
    // the gradient nears white.
    p.drawText(QRect(12, 0, width() / 2, half), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(kMainDialogTitle));
}

QIcon ProgramIcon() {
    QIcon icon;
    // Three sizes let Qt choose a near match for a title bar or task list instead of scaling one
    // picture.
    for (int side : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(art::picture("glance/launch-devsync", side, side)));
    return icon;
}

CDevSyncDlg::CDevSyncDlg(CDevSyncApp& app, Options options, QWidget* parent)
    : QDialog(parent), app_(app), options_(std::move(options)) {
    // An empty id means the standard engine; a caller may name another control in the options.
    if (options_.engineProgId.empty()) options_.engineProgId = recgrid::kDBMEngineProgId;
    setWindowTitle(QString::fromUtf8(kMainDialogTitle));
    setWindowIcon(ProgramIcon());
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    banner_ = new ThemeBanner(this);
    layout->addWidget(banner_);

    auto* groups = new QHBoxLayout;
    groups->setContentsMargins(8, 0, 8, 0);
    // Each button also goes into buttons_ under its id, which is where Button and the connecting
    // loop below find it.
    auto addGroup = [&](const char* title, std::initializer_list<ButtonSpec> specs) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* v = new QVBoxLayout(box);
        for (const ButtonSpec& s : specs) {
            QPushButton* b = makeButton(box, s.id, s.text);
            buttons_[s.id] = b;
            v->addWidget(b);
        }
        v->addStretch(1);
        groups->addWidget(box);
    };
    addGroup("カーナビゲーション", {{kIdNaviExport, "書き出す"}, {kIdNaviImport, "読み込む"}, {kIdOpening, "オープニング作成"}});
    addGroup("デジタルカメラ", {{kIdCameraExport, "書き出す"}, {kIdCameraImport, "読み込む"}, {kIdMapDelete, "マップデータ削除"}});
    layout->addLayout(groups);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    for (const ButtonSpec& s : {ButtonSpec{kIdHelp, "ヘルプ"}, ButtonSpec{kIdAbout, "バージョン情報(&A)..."}}) {
        QPushButton* b = makeButton(this, s.id, s.text);
        buttons_[s.id] = b;
        bottom->addWidget(b);
    }
    bottom->addStretch(1);
    QPushButton* close = makeButton(this, kIdClose, "終了");
    buttons_[kIdClose] = close;
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // This has to come after the last button is stored, as one added later would not be connected.
    // The id is captured by value because the click comes long after the loop has ended.
    for (const auto& [id, button] : buttons_) {
        const int which = id;
        connect(button, &QPushButton::clicked, this, [this, which] { OnButton(which); });
    }
}

CDevSyncDlg::~CDevSyncDlg() {
    // The engine wrapper holds a reference to the control's dispatch, so it is let go before the
    // site that hosts the control.
    engine_.reset();
    engineSite_.reset();
}

// On false the user has already been told why, and the caller should not run the dialog.
bool CDevSyncDlg::Initialize() {
    torvek::ControlOptions o;
    o.id = kIdEngine;
    o.visible = false;
    engineSite_ = torvek::CreateControlFromText(options_.engineProgId, this, o);
    // A site without a dispatch is of no use here and is dropped like a missing one.
    if (!engineSite_ || !engineSite_->dispatch()) {
        engineSite_.reset();
        ui::messageBox(PartMissingText(kEngineMissingWhat, "DBMEngine"), ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    // Set only once the site has proved usable, so a non-null engine_ means the control can be
    // called.
    engine_ = std::make_unique<DispatchEngine>(engineSite_->dispatch());
    const ThemeColors colors = ReadThemeColors();
    banner_->SetColors(colors.top, colors.bottom);
    return true;
}

// A second command for the same id replaces the first. Ids that OnButton answers itself never
// reach this table.
void CDevSyncDlg::SetCommand(int id, std::function<void()> command) { commands_[id] = std::move(command); }

QPushButton* CDevSyncDlg::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// The pointer is borrowed: a caller that keeps it beyond the dialog's life must hold a reference
// of its own.
com::IDispatch* CDevSyncDlg::EngineControl() const {
    return engine_ && engineSite_ ? engineSite_->dispatch().get() : nullptr;
}

bool CDevSyncDlg::OpenUserDatabase(const std::string& path) {
    // The qualified name is needed, since the member hides the free function of the same name.
    return engine_ && devsync::OpenUserDatabase(*engine_, app_.recent, path);
}

bool CDevSyncDlg::CloseUserDatabase() { return engine_ && devsync::CloseUserDatabase(*engine_); }

void CDevSyncDlg::OnButton(int id) {
    switch (id) {
    case kIdClose: accept(); return;
    case kIdHelp: OnHelp(); return;
    case kIdAbout: OnAbout(); return;
    default: break;
    }
    const auto it = commands_.find(id);
    // Calling an empty std::function throws, so an empty command is treated as none and leads to
    // the message below.
    if (it != commands_.end() && it->second) {
        it->second();
        return;
    }
    ui::messageBox("この機能はまだ使用できません", ui::Buttons::Ok, ui::Icon::Information);
}

void CDevSyncDlg::OnHelp() {
    // The launcher opens whatever the help folder holds; a page that is not there is named here.
    const std::optional<std::string> folder = AskTorvekFolder(TorvekFolderKind::Help, true);
    // No answer ends the help request quietly, whereas an empty folder name goes on to the
    // missing-page message.
    if (!folder) return;
    const std::string page = *folder + "/help/" + kProgramName + ".html";
    // With an error code the test does not throw, and a path that cannot be examined counts as a
    // missing page.
    std::error_code ec;
    if (folder->empty() || !std::filesystem::is_regular_file(page, ec)) {
        ui::messageBox(std::string(kHelpPageMissingText) + "\n" + page, ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    com::Ptr<appservices::IQuickLaunch> launcher = com::tryCreateInstance<appservices::IQuickLaunch>(kQuickLaunchProgId);
    if (!launcher) {
        ui::messageBox(PartMissingText("ヘルプを表示", "QuickLaunchObject"), ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    ui::reportTestEvent(std::string(kEventHelp) + " " + page);
    com::Bstr name(kProgramName);
    // Starting from false means that a call which succeeds without setting the flag still counts
    // as not shown.
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    if (com::FAILED(launcher->LaunchHelp(name.get(), nullptr, &shown)) || !shown)
        ui::messageBox("ヘルプの表示 に失敗した。", ui::Buttons::Ok, ui::Icon::None);
}

void CDevSyncDlg::OnAbout() {
    com::Ptr<appservices::IAboutDialog> about = com::tryCreateInstance<appservices::IAboutDialog>(kAboutDialogProgId);
    if (!about) {
        ui::messageBox(PartMissingText("バージョン情報を表示", "AboutDialogObject"), ui::Buttons::Ok,
                       ui::Icon::Warning);
        return;
    }
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    // The box reads the version of the module it is given: this program's file.
    if (com::FAILED(about->Show(ui::widgetId(this), com::enterProgram(), &shown)))
        ui::messageBox("バージョン情報の表示 に失敗した", ui::Buttons::Ok, ui::Icon::None);
}

// Restoring comes first because raising alone does not bring back a minimised window.
void CDevSyncDlg::ShowNormalAndRaise() {
    showNormal();
    raise();
    activateWindow();
}

void CDevSyncDlg::paintEvent(QPaintEvent* event) {
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    // A minimised dialog that still paints (a desktop that shows live thumbnails) shows its icon.
    QPainter p(this);
    const QSize size(32, 32);
    // Centres the icon: in a 160 × 100 area it starts at (64, 34).
    const QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
    windowIcon().paint(&p, QRect(at, size));
}

ThemeColors ReadThemeColors() {
    // Each colour starts at its default and is replaced on its own, so one failed read does not
    // spoil the other.
    ThemeColors colors{QColor(QString::fromLatin1(kDefaultTop)), QColor(QString::fromLatin1(kDefaultBottom))};
    com::Ptr<appservices::ICommonSettings> settings = com::tryCreateInstance<appservices::ICommonSettings>(kCommonSettingsProgId);
    if (!settings) return colors;
    com::Bstr top;
    com::Bstr bottom;
    if (com::SUCCEEDED(settings->get_ThemeColor(top.put()))) colors.top = parseColor(top, kDefaultTop);
    if (com::SUCCEEDED(settings->get_ThemeColor2(bottom.put()))) colors.bottom = parseColor(bottom, kDefaultBottom);
    return colors;
}

// Use the two values only when this returns true: longitude may already be written when the
// conversion of latitude throws. Only a missing settings object is reported to the user; the other
// failures just return false.
bool ReadHomePosition(int32_t& longitude, int32_t& latitude) {
    com::Ptr<appservices::ICommonSettings> settings = com::tryCreateInstance<appservices::ICommonSettings>(kCommonSettingsProgId);
    if (!settings) {
        ui::messageBox(PartMissingText("ホームの位置を読み出すことが", "CommonSettingsObject"), ui::Buttons::Ok,
                       ui::Icon::Warning);
        return false;
    }
    com::Variant lon;
    com::Variant lat;
    if (com::FAILED(settings->GetHomePosition(lon.put(), lat.put()))) return false;
    try {
        longitude = lon.toInt32();
        latitude = lat.toInt32();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace devsync
