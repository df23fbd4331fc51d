/*
 * Builds the band's toolbar from kLaunchButtons and passes each click on to the top-level window
 * as a posted WM_COMMAND, launching nothing itself. OnCreate first asks the application
 * information object which programs are installed. Until it has run, or when that object cannot be
 * made, toolbar_ stays null, and the accessors answer with null or an empty size.
 */
#include "desktop/glance/quick_launch_bar.h"

#include "appservices/appservices_interfaces.h"
#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/directory_bar.h"
#include "platform/art/art.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QToolBar>

namespace glance {

namespace {

// The band's picture of a program (bitmap 201), as the icon grid's 16 pixels.
QIcon launchImage(const char* picture) { return QIcon(QPixmap::fromImage(art::picture(picture, 16, 16))); }

}  // namespace

// Three answers are kept apart: no value means the information object could not be made, while a
// failed call or an exception on an existing object counts as not installed.
std::optional<bool> IsProgramInstalled(const std::string& program) {
    const auto info = com::tryCreateInstance<appservices::IApplicationInfo>(appservices::kApplicationInfoProgId);
    if (!info)
        return std::nullopt;
    try {
        com::Bstr path;
        if (com::FAILED(info->get_FileName(com::Bstr(program).get(), path.put())))
            return false;
        com::VARIANT_BOOL exists = com::VARIANT_FALSE;
        if (com::FAILED(info->IsExist(path.get(), &exists)))
            return false;
        return exists != com::VARIANT_FALSE;
    } catch (...) {
        return false;
    }
}

CQuickLaunchBar::CQuickLaunchBar() { settings_.SetName("QuickLaunch"); }

CQuickLaunchBar::~CQuickLaunchBar() = default;

QWidget* CQuickLaunchBar::GetChildWnd() { return toolbar_; }

void CQuickLaunchBar::GetBandSize(QSize& size) { size = toolbar_ ? toolbar_->sizeHint() : QSize(); }

QAction* CQuickLaunchBar::Button(int command) const {
    if (!toolbar_)
        return nullptr;
    for (QAction* a : toolbar_->actions())
        if (a->data().toInt() == command)
            return a;
    return nullptr;
}

bool CQuickLaunchBar::OnCreate() {
    const std::optional<bool> docsmith = IsProgramInstalled("Docsmith");
    // Tests whether there is an answer, not whether Docsmith is installed. Creation still
    // succeeds, leaving an empty band.
    if (!docsmith) {
        // Without it the band has no buttons.
        ui::messageBox(kNoAppInfoMessage);
        return true;
    }
    // The missing-object case was reported above, so here no answer simply hides the button.
    const bool formCrafter = IsProgramInstalled("FormCrafter").value_or(false);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QString::number(kQuickLaunchToolbarId));
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    for (const LaunchButton& b : kLaunchButtons) {
        // The text splits at its tab: "Torvek" becomes caption and tip, and the rest becomes the
        // status text.
        const QString strings = QString::fromUtf8(b.strings);
        QAction* action = toolbar_->addAction(launchImage(b.picture), strings.section('\t', 0, 0));
        // Button() finds an action by this number, and the click handler posts the same one.
        action->setData(b.command);
        action->setToolTip(strings.section('\t', 0, 0));
        action->setStatusTip(strings.section('\t', 1));
        if (QWidget* button = toolbar_->widgetForAction(action))
            button->setObjectName(QString::number(b.command));
        const int id = b.command;
        connect(action, &QAction::triggered, this, [this, id] {
            // The main window runs the launches, with its launch position.
            if (QWidget* main = window(); main && main != this)
                QCoreApplication::postEvent(main, new PostedNotification(WM_COMMAND, id, 0));
        });
        // The action is hidden rather than left out, so Button() still finds it.
        if ((b.command == ID_LAUNCH_DOCSMITH && !*docsmith) || (b.command == ID_LAUNCH_FORMCRAFTER && !formCrafter))
            action->setVisible(false);
    }
    // The band gives the toolbar its height (the bar's row less the band's padding): without the
    // toolbar's own margins its buttons and fields fill that height, centred in the bar.
    toolbar_->layout()->setContentsMargins(0, 0, 0, 0);
    // Measured last, so the fixed width reflects the hidden buttons and the removed margins.
    toolbar_->setFixedWidth(toolbar_->sizeHint().width());
    return true;
}

}  // namespace glance
