/*
 * Tracks whether the pointer is over the button and whether it is pressed, and paints the button
 * from that state. Move, enter and leave events all go through pointerAt, while press, release and
 * focus loss set the flags themselves. These handlers then pass the event to QPushButton, which
 * still does the clicking. paintEvent packs the state into a record for the virtual DrawItem,
 * which also reads hot_ directly. capture_ is bookkeeping only: no mouse grab is made here.
 */
#include "navpilot/shell/hover_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace navpilot {

void DrawEdgeLines(QPainter& painter, const QRect& rect, const QColor& rightBottom, const QColor& leftTop) {
    // Exclusive right and bottom, as window rectangles count them; lines leave out their end points.
    const int left = rect.left(), top = rect.top();
    // A 10 by 6 rectangle at the origin gives right 10 and bottom 6, so the last column is 9 and
    // the last row 5.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const QPen saved = painter.pen();
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(rightBottom, 1));
    // (right-1, top) .. (right-1, bottom-1), then on to (left-1, bottom-1).
    if (bottom - 2 >= top) painter.drawLine(right - 1, top, right - 1, bottom - 2);
    if (right - 1 >= left) painter.drawLine(right - 1, bottom - 1, left, bottom - 1);
    // In that 10 by 6 case the left line covers rows 4 to 1 and the top line columns 0 to 8, so
    // the top right and bottom left corners keep the rightBottom colour.
    painter.setPen(QPen(leftTop, 1));
    // (left, bottom-2) .. (left, top), then on to (right-1, top).
    if (bottom - 2 > top) painter.drawLine(left, bottom - 2, left, top + 1);
    if (right - 2 >= left) painter.drawLine(left, top, right - 2, top);
    painter.setPen(saved);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

// Without tracking, Qt delivers move events only while a mouse button is held.
CHoverButton::CHoverButton(QWidget* parent) : QPushButton(parent) { setMouseTracking(true); }

CHoverButton::~CHoverButton() = default;

void CHoverButton::setCapture(bool on) { capture_ = on; }

void CHoverButton::pointerAt(const QPoint& pos) {
    if (rect().contains(pos)) {
        // update() only queues a paint, so the new hot_ value is in place when DrawItem runs; the
        // test avoids repainting on every move.
        if (!hot_) update();
        setCapture(true);
        hot_ = true;
    } else if (!pressed_) {
        // While pressed the button keeps the mouse and stays hot until it comes up.
        if (hot_) update();
        setCapture(false);
        hot_ = false;
    }
}

void CHoverButton::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position().toPoint());
    QPushButton::mouseMoveEvent(event);
}

void CHoverButton::enterEvent(QEnterEvent* event) {
    pointerAt(event->position().toPoint());
    QPushButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event) {
    // This point lies outside any client rectangle, so leaving takes the outside branch and
    // changes nothing while the button is pressed.
    pointerAt(QPoint(-1, -1));
    QPushButton::leaveEvent(event);
}

void CHoverButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QPushButton::mousePressEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        // During the press pointerAt kept the button hot even outside, so a release out there has
        // to end that state itself.
        if (!rect().contains(event->position().toPoint())) {
            hot_ = false;
            setCapture(false);
            update();
        }
    }
    QPushButton::mouseReleaseEvent(event);
}

void CHoverButton::focusOutEvent(QFocusEvent* event) {
    pressed_ = false;
    hot_ = false;
    setCapture(false);
    QPushButton::focusOutEvent(event);
}

void CHoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // isDown() rather than pressed_: it goes false when the pointer is dragged off and true for
    // the space bar, and pressed_ does neither.
    DrawItem({.painter = &painter, .rect = rect(), .selected = isDown(), .focus = hasFocus(), .disabled = !isEnabled()});
}

void CHoverButton::DrawItem(const DrawItemRecord& record) {
    QPainter& p = *record.painter;
    const QPalette& pal = palette();
    p.fillRect(record.rect, pal.color(record.disabled ? QPalette::Disabled : QPalette::Active, QPalette::Button));
    if (!text().isEmpty()) {
        QColor color = hot_ ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Active, QPalette::ButtonText);
        if (record.disabled) color = pal.color(QPalette::Disabled, QPalette::ButtonText);
        QRect textRect = record.rect.adjusted(5, 3, -5, -3);
        if (record.selected) textRect.translate(1, 1);
        p.save();
        p.setFont(font());
        p.setPen(color);
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
        p.restore();
    }
    if (record.focus && focusRect_) {
        p.save();
        QPen dotted(pal.color(QPalette::Active, QPalette::ButtonText), 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        const QRect f = record.rect.adjusted(3, 3, -3, -3);
        // drawRect with a one-pixel pen covers one pixel more than the given size each way, so a
        // 34 by 14 area is passed as 33 by 13.
        p.drawRect(f.adjusted(0, 0, -1, -1));
        p.restore();
    }
    const QColor shadow = pal.color(QPalette::Active, QPalette::Dark);
    const QColor light = pal.color(QPalette::Active, QPalette::Light);
    // Pushed in wins over hot, and hot over the idle border. Swapping the two colours is what
    // turns the raised look into the sunken one.
    if (record.selected)
        DrawEdgeLines(p, record.rect, light, shadow);
    else if (hot_)
        DrawEdgeLines(p, record.rect, shadow, light);
    else if (idleBorder_)
        DrawEdgeLines(p, record.rect, shadow, shadow);
}

}  // namespace navpilot
