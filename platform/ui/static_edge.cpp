/*
 * Gives a widget a sunken edge in one of two ways. A QFrame draws it as its own frame style and is
 * marked by a property; other widgets get margins and a child event filter that draws over their
 * finished paint. Finding either mark keeps a repeated call from installing a second filter.
 */
#include "platform/ui/static_edge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QWidget>

namespace ui {
namespace {

constexpr const char* kEdgeName = "StaticEdge";

// Draws the edge over what the window paints itself; its children keep inside the margin.
class StaticEdge : public QObject {
public:
    explicit StaticEdge(QWidget& window) : QObject(&window) { setObjectName(QString::fromLatin1(kEdgeName)); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || watched != parent() || painting_)
            return false;
        auto* window = static_cast<QWidget*>(watched);
        painting_ = true;
        // This send comes back through the filter, where painting_ lets it pass to the window, so
        // the window's own drawing is done before the edge.
        QCoreApplication::sendEvent(window, event);
        painting_ = false;
        const QRect r = window->rect();
        if (r.width() < 2 || r.height() < 2)
            return true;
        QPainter p(window);
        const QColor shadow = window->palette().color(QPalette::Dark);
        const QColor light = window->palette().color(QPalette::Light);
        // In a 10 by 6 window the shadow stops at x 8 and y 4, leaving the top right and bottom
        // left corners light.
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), shadow);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), shadow);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), light);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), light);
        // Passing the event on would paint the window again, over the edge.
        return true;
    }

private:
    bool painting_ = false;
};

}  // namespace

void setStaticEdge(QWidget& window) {
    if (hasStaticEdge(window))
        return;
    if (auto* frame = qobject_cast<QFrame*>(&window)) {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(kStaticEdgeWidth);
        frame->setProperty(kEdgeName, true);
        return;
    }
    window.setContentsMargins(kStaticEdgeWidth, kStaticEdgeWidth, kStaticEdgeWidth, kStaticEdgeWidth);
    window.installEventFilter(new StaticEdge(window));
    window.update();
}

bool hasStaticEdge(const QWidget& window) {
    return window.property(kEdgeName).toBool() ||
           window.findChild<QObject*>(QString::fromLatin1(kEdgeName), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace ui
