/*
 * Holds the two data pages in tabs and brings the program to its end along one path.
 * OnInitDialog() belongs after construction and before the window is shown: it readies both pages
 * and then adds them as tabs. The Close button and the window's close box both lead to Close(),
 * which runs the pages' save steps, reports a failure and leaves through done(), while closing_
 * lets this happen only once. Help and About are objects created on demand, with a message when
 * one cannot be made or shown.
 */
#include "installers/contentsetup/main_window.h"

#include "appservices/appservices_interfaces.h"
#include "installers/contentsetup/address_page.h"
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/contentsetup_pictures.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/guide_page.h"
#include "platform/com/class_registry.h"
#include "platform/ui/widget_ids.h"
#include "programkit/program_home.h"
#include "programkit/user_settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

namespace contentsetup {

namespace {

constexpr const char* kAboutDialogProgId = "qRC.Torvek.AboutDialogObject.5";

template <class I>
com::Ptr<I> createObject(const char* progId) {
    // A failed creation becomes an empty pointer, so the callers have one thing to test and the
    // exception does not travel out through a Qt slot.
    try {
        return com::createInstance<I>(progId);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

CContentSetupDialog::CContentSetupDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("コンテンツセットアップ"));
    setWindowIcon(ProgramIcon());
    auto* layout = new QVBoxLayout(this);

    // The system menu's help and About items, in the window's own menu.
    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    QAction* help = menu->addAction(QStringLiteral("ヘルプ(&H)..."));
    help->setShortcut(Qt::Key_F1);
    menu->addSeparator();
    QAction* about = menu->addAction(QStringLiteral("バージョン情報(&A)..."));
    connect(help, &QAction::triggered, this, [this] { OnHelp(); });
    connect(about, &QAction::triggered, this, [this] { OnAbout(); });
    layout->setMenuBar(menuBar);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setToolTip(QStringLiteral("インストールする項目を選択します。"));
    guide_ = new CGuideDataDialog(this, tabs_);
    address_ = new CAddressDataDialog(this, tabs_);
    layout->addWidget(tabs_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    close_->setObjectName(QStringLiteral("close"));
    close_->setToolTip(QStringLiteral("コンテンツセットアップを終了します。"));
    help_ = new QPushButton(QStringLiteral("ヘルプ"), this);
    help_->setObjectName(QStringLiteral("help"));
    help_->setToolTip(QStringLiteral("ヘルプを表示します。"));
    // Keeps Enter from pressing Close or Help, since push buttons in a QDialog are auto-default.
    for (QPushButton* b : {close_, help_}) b->setAutoDefault(false);
    buttons->addWidget(close_);
    buttons->addWidget(help_);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, [this] { Close(); });
    connect(help_, &QPushButton::clicked, this, [this] { OnHelp(); });
    resize(560, 440);
}

CContentSetupDialog::~CContentSetupDialog() = default;

void CContentSetupDialog::OnInitDialog() {
    address_->OnInitDialog();
    guide_->OnInitDialog();
    tabs_->addTab(guide_, QStringLiteral("施設データ"));
    tabs_->addTab(address_, QStringLiteral("住所データ"));
    tabs_->setCurrentIndex(0);
}

void CContentSetupDialog::Close() {
    // A close command that arrives while the first is still at work ends here. The flag is not
    // cleared again, so the save steps run once in the window's life.
    if (closing_) return;
    closing_ = true;
    // Both pages are saved before either status is looked at, so a failure on the facility page
    // does not cost the address page its save. If both fail, the facility page's status is the one
    // told.
    const registry::Status guide = guide_->SaveAndOptimize();
    const registry::Status address = address_->SaveLocations();
    // Both keys live in the one machine file: one word on it, with why, is enough. Said where the
    // session's end may close the box at once, and to a test that reads the report.
    if (const registry::Status status = guide != registry::ERROR_SUCCESS ? guide : address;
        status != registry::ERROR_SUCCESS) {
        const std::string text =
            torvek::StoreNotWrittenText(kLocationsNotSavedMessage, registry::HKEY_LOCAL_MACHINE, status);
        std::fprintf(stderr, "%s: %s\n", kProgramName, text.c_str());
        const torvek::StartMessagesReported reported;
        ShowMessage(text);
    }
    done(QDialog::Accepted);
}

void CContentSetupDialog::OnHelp() {
    com::Ptr<appservices::IQuickLaunch> launcher = createObject<appservices::IQuickLaunch>(appservices::kQuickLaunchProgId);
    if (!launcher) {
        ShowMessage("QuickLaunchObjectの作成に失敗した");
        return;
    }
    com::Bstr name(kProgramName);
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    // The call can succeed and still show nothing, so the result code and the returned flag both
    // have to be good.
    if (com::FAILED(launcher->LaunchHelp(name.get(), nullptr, &shown)) || !shown) ShowMessage("ヘルプの表示 に失敗した。");
}

void CContentSetupDialog::OnAbout() {
    com::Ptr<appservices::IAboutDialog> about = createObject<appservices::IAboutDialog>(kAboutDialogProgId);
    if (!about) {
        ShowMessage("AboutDialogObjectの作成に失敗した");
        return;
    }
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    if (com::FAILED(about->Show(ui::widgetId(this), 0, &shown)) || !shown) ShowMessage("バージョン情報の表示 に失敗した");
}

void CContentSetupDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Escape never closes the program
    QDialog::keyPressEvent(event);
}

void CContentSetupDialog::reject() {
    // Escape reaches a dialog as reject(); only the window's close command ends the program.
}

void CContentSetupDialog::closeEvent(QCloseEvent* event) {
    // Events are still served during a long operation, so a close event can arrive although the
    // buttons are disabled with the window.
    if (!isEnabled()) {  // a long operation runs
        event->ignore();
        return;
    }
    if (!closing_) {
        // This event is refused because Close() ends the dialog itself: done() hides it and lets
        // exec() return.
        event->ignore();
        Close();
        return;
    }
    // Reached once closing_ is set. While the window is still visible, the base calls reject(),
    // which does nothing here, and then ignores the event, so a second close cannot hide the
    // window before Close() has finished.
    QDialog::closeEvent(event);
}

}  // namespace contentsetup
