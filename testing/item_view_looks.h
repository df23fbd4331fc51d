#pragma once
// What a list or tree view shows, read from its pixels, and the pointer and focus moves that the
// style tests of the list controls make before they look.
#include "testing/event_pump.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace torvek_testing {

inline void drainViewEvents() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

inline QColor base(const QAbstractItemView* v) { return v->palette().color(QPalette::Base); }

inline QImage shotOf(QAbstractItemView* v) { return v->viewport()->grab().toImage(); }

// Whether any pixel of the row of points differs from the view's base colour.
inline bool drawnAlong(QAbstractItemView* v, QPoint from, QPoint to) {
    const QImage shot = shotOf(v);
    const QRgb plain = base(v).rgb();
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int i = 0; i <= steps; ++i) {
        const QPoint p = steps ? from + (to - from) * i / steps : from;
        if (shot.pixel(p) != plain) return true;
    }
    return false;
}

// Where the horizontal branch line of `leaf` runs: from the middle of its own indent column to its
// label.
inline bool branchLineShown(QTreeWidget* t, QTreeWidgetItem* leaf) {
    const QRect r = t->visualItemRect(leaf);
    const int mid = r.top() + r.height() / 2;
    return drawnAlong(t, QPoint(r.left() - t->indentation() / 2 + 1, mid), QPoint(r.left() - 1, mid));
}

// The far right of a row, past its label.
inline bool rowEndHighlighted(QAbstractItemView* v, const QRect& row) {
    return shotOf(v).pixel(QPoint(v->viewport()->width() - 3, row.top() + row.height() / 2)) != base(v).rgb();
}

// The label's first pixel of a row.
inline bool labelHighlighted(QAbstractItemView* v, const QRect& row) {
    return shotOf(v).pixel(row.topLeft() + QPoint(1, 1)) != base(v).rgb();
}

// No button held from an earlier test's press: moves are then plain moves of the pointer.
inline void releaseButtons(QWidget* w) {
    for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) QTest::mouseRelease(w, b);
}

// The pointer off the control into a corner of its window, so the next move onto it is a move.
inline void pointerAway(QWidget& window) {
    releaseButtons(&window);
    QTest::mouseMove(&window, QPoint(2, 2));
    drainViewEvents();
}

inline void unfocus(QAbstractItemView* v) {
    v->clearFocus();
    drainViewEvents();
}

// The view given the keyboard in its active window; false when it never gets it.
inline bool focus(QWidget& window, QAbstractItemView* v) {
    window.activateWindow();
    v->setFocus(Qt::OtherFocusReason);
    return pumpUntil([v] { return v->hasFocus(); }, 2000);
}

}  // namespace torvek_testing
