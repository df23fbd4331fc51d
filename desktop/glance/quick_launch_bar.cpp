#include "desktop/glance/quick_launch_bar.h"

#include "appservices/appservices_interfaces.h"
#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/directory_bar.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/placeholder_glyphs.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

namespace glance {

namespace {

// Our own art for the band's strip: a framed cell with the program's two letters.
QIcon launchImage(const char* text) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setPen(QColor(0x30, 0x60, 0x30));
        p.setBrush(QColor(0xe8, 0xf4, 0xe0));
        p.drawRect(1, 1, 13, 13);
    }
    com::drawGlyphText(image, QPoint(4, 5), text, qRgb(0x10, 0x40, 0x10));
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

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
    if (!docsmith) {
        // Without it the band has no buttons.
        ui::messageBox(kNoAppInfoMessage);
        return true;
    }
    const bool formCrafter = IsProgramInstalled("FormCrafter").value_or(false);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QString::number(kQuickLaunchToolbarId));
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    for (const LaunchButton& b : kLaunchButtons) {
        const QString strings = QString::fromUtf8(b.strings);
        QAction* action = toolbar_->addAction(launchImage(b.art), strings.section('\t', 0, 0));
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
        if ((b.command == ID_LAUNCH_DOCSMITH && !*docsmith) || (b.command == ID_LAUNCH_FORMCRAFTER && !formCrafter))
            action->setVisible(false);
    }
    toolbar_->setFixedSize(toolbar_->sizeHint());
    return true;
}

}  // namespace glance
