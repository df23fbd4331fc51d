#include "sidepanes/band_toolbar.h"

#include "sidepanes/band_commands.h"

#include <QAction>
#include <QPainter>
#include <QToolButton>

namespace sidepanes {

BandToolBar::BandToolBar(QWidget* parent, std::function<void(int)> onCommand)
    : QToolBar(parent), onCommand_(std::move(onCommand)) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void BandToolBar::loadToolBar(QSize imageSize, std::initializer_list<int> ids, const QImage& strip) {
    clear();
    setIconSize(imageSize);
    int image = 0;
    for (int id : ids) {
        if (id == 0) {
            QWidget* gap = new QWidget(this);
            gap->setFixedWidth(kSeparatorWidth);
            addWidget(gap);
            continue;
        }
        QIcon icon(QPixmap::fromImage(strip.copy(QRect(QPoint(image * imageSize.width(), 0), imageSize))));
        ++image;
        QAction* action = addAction(icon, QString());
        action->setData(id);
        action->setStatusTip(commandPrompt(id));
        action->setToolTip(commandToolTip(id));
        connect(action, &QAction::triggered, this, [this, id] {
            if (onCommand_) onCommand_(id);
        });
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
            button->setMinimumSize(imageSize + QSize(7, 7));
    }
}

void BandToolBar::setButtonText(int id, const QString& text) {
    if (QAction* action = actionOf(id)) action->setText(text);
}

QAction* BandToolBar::actionOf(int id) const {
    for (QAction* action : actions())
        if (action->data().toInt() == id && !action->isSeparator()) return action;
    return nullptr;
}

QImage databaseToolBarImages() {
    QImage strip(32, 15, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    // An open folder.
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(255, 208, 64));
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
    // A sheet with lines.
    p.setBrush(Qt::white);
    p.setPen(QColor(0, 0, 128));
    p.drawRect(19, 1, 10, 12);
    for (int y = 4; y <= 10; y += 3) p.drawLine(21, y, 27, y);
    return strip;
}

}  // namespace sidepanes
