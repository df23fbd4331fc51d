/*
 * Builds the bar's options dialog, an about page and a general page in tabs, and applies the
 * user's answer to the bar. The general page only holds check boxes: RunGlanceOptions fills them
 * from the bar before the dialog runs and reads them back after OK, so Cancel leaves the bar as it
 * was. The about page instead fetches its text while it is being constructed, through a COM
 * information object that is asked about the program's path.
 */
#include "desktop/glance/glance_options.h"

#include "appservices/appservices_interfaces.h"
#include "desktop/glance/band_collection.h"
#include "desktop/glance/directory_bar.h"
#include "desktop/glance/glance_main_wnd.h"
#include "desktop/glance/quick_launch_bar.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/property_bag.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace glance {

namespace {

// An empty result tells CAboutDialog to keep its template text. It stands for an empty path, a
// missing information object, a failed query and an exception alike, so no error leaves this
// function.
std::string versionText(const std::string& programPath) {
    if (programPath.empty())
        return {};
    const auto info = com::tryCreateInstance<appservices::IApplicationInfo>(appservices::kApplicationInfoProgId);
    if (!info) {
        // Of the failures here, only a missing information object is reported to the user; the
        // others return silently.
        ui::messageBox(kNoAppInfoMessage);
        return {};
    }
    try {
        com::Ptr<com::IUnknown> result;
        // Both the result code and the pointer are tested, since a call that succeeds may still
        // hand back no object.
        if (com::FAILED(info->GetAppInfo(com::Bstr(programPath).get(), result.put())) || !result)
            return {};
        const auto bag = result.query<com::IPropertyBag>();
        if (!bag)
            return {};
        // A property that cannot be read or turned into text becomes "", so one missing value
        // leaves a gap in the text instead of discarding the rest.
        auto read = [&](const char* name) {
            com::Variant v;
            if (com::FAILED(bag->Read(name, v.put(), nullptr)))
                return std::string();
            // Each value as text, whatever its type.
            if (v.vt != com::VT_BSTR && com::FAILED(v.tryChangeType(com::VT_BSTR)))
                return std::string();
            return v.toString();
        };
        const std::string name = read("AppName"), version = read("Version"), build = read("Build"),
                          description = read("Description"), copyright = read("Copyright");
        return name + " Version " + version + " (Build " + build + ")\n" + description + "\n" + copyright;
    } catch (...) {
        // A failing information object leaves the template text.
        return {};
    }
}

}  // namespace

// The label gets the template first and is overwritten only when versionText returns something.
// The lookup runs inside the constructor, so its message box can appear before the dialog is
// shown.
CAboutDialog::CAboutDialog(const std::string& programPath, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("20019"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(this);
    version_ = new QLabel(QString::fromUtf8(kVersionTemplate), this);
    version_->setObjectName(QStringLiteral("11057"));
    layout->addWidget(version_);
    layout->addWidget(new QLabel(QStringLiteral("追加情報:"), this));
    auto* extra = new QPlainTextEdit(this);
    extra->setObjectName(QStringLiteral("11031"));
    extra->setReadOnly(true);
    layout->addWidget(extra);
    const std::string text = versionText(programPath);
    if (!text.empty())
        version_->setText(QString::fromStdString(text));
}

// No check box is connected to the bar, so a toggle has no effect until RunGlanceOptions reads the
// boxes.
CGlanceGeneralDialog::CGlanceGeneralDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("20021"));
    setWindowTitle(QStringLiteral("全般"));
    auto* layout = new QVBoxLayout(this);
    auto* view = new QGroupBox(QStringLiteral("表示"), this);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->addWidget(onTop_ = new QCheckBox(QStringLiteral("常に手前に表示(&T)"), view));
    viewLayout->addWidget(autoHide_ = new QCheckBox(QStringLiteral("自動的に隠す(&U)"), view));
    auto* bars = new QGroupBox(QStringLiteral("ツールバー"), this);
    auto* barsLayout = new QVBoxLayout(bars);
    barsLayout->addWidget(launch_ = new QCheckBox(QStringLiteral("Quick 起動(&Q)"), bars));
    barsLayout->addWidget(search_ = new QCheckBox(QStringLiteral("Quick 検索(&D)"), bars));
    // The object names are the numbers of the matching bar commands: ID_ALWAYS_ON_TOP,
    // ID_AUTO_HIDE, ID_TOGGLE_QUICK_LAUNCH and ID_TOGGLE_QUICK_SEARCH.
    onTop_->setObjectName(QStringLiteral("10002"));
    autoHide_->setObjectName(QStringLiteral("10004"));
    launch_->setObjectName(QStringLiteral("201"));
    search_->setObjectName(QStringLiteral("202"));
    layout->addWidget(view);
    layout->addWidget(bars);
}

CGlanceOptionDialog::CGlanceOptionDialog(const std::string& programPath, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kOptionsCaption));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    about_ = new CAboutDialog(programPath, tabs_);
    general_ = new CGlanceGeneralDialog(tabs_);
    // Each page's constructor sets its window title, which serves here as the tab label.
    tabs_->addTab(about_, about_->windowTitle());
    tabs_->addTab(general_, general_->windowTitle());
    tabs_->setCurrentIndex(0);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Returns true only after OK, once the choices are applied and saved. The dialog lives on the
// stack and owns its pages, so the page pointer is good until the return.
bool RunGlanceOptions(CGlanceMainWnd& bar, const std::string& programPath) {
    CGlanceOptionDialog sheet(programPath, &bar);
    CGlanceGeneralDialog* page = sheet.GeneralPage();
    page->AlwaysOnTop()->setChecked(bar.State().alwaysOnTop != 0);
    page->AutoHide()->setChecked(bar.State().autoHide != 0);
    CBandCollection* bands = bar.Bands();
    // Without a band collection both boxes start unchecked, and their answers are ignored below.
    page->ShowQuickLaunch()->setChecked(bands && bands->IsBandVisible(kQuickLaunchBandId));
    page->ShowQuickSearch()->setChecked(bands && bands->IsBandVisible(kQuickSearchBandId));
    if (ui::runDialog(sheet) != QDialog::Accepted)
        return false;
    AppBarState state = bar.State();
    state.alwaysOnTop = page->AlwaysOnTop()->isChecked();
    bar.SetAppBarState(state);
    // The state is read afresh after the first change, so the second call builds on what the bar
    // now holds and not on the earlier copy.
    state = bar.State();
    state.autoHide = page->AutoHide()->isChecked();
    // Cleared whether auto-hide was switched on or off, so the new state never asks for a hidden
    // bar.
    state.hidden = 0;
    bar.SetAppBarState(state);
    if (bands) {
        bands->ShowBand(kQuickLaunchBandId, page->ShowQuickLaunch()->isChecked());
        bands->ShowBand(kQuickSearchBandId, page->ShowQuickSearch()->isChecked());
    }
    // Saving comes last, when the bar's state and the bands already have their new values.
    bar.Settings().Save();
    return true;
}

}  // namespace glance
