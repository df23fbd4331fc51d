#pragma once
// Widget pieces the collection controls share: the row-height step of the first fill, the stock
// click and double click, drawing held for a fill, and where a row goes in a sorted list box.
#include "platform/com/control/control.h"
#include "uicontrols/common/list_control.h"
#include "uicontrols/listpanel/coll_items.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace listpanel {

using uicontrols::FlagScope;
using uicontrols::fireContextMenu;

// Rows as tall as the style makes them, plus what a fill added.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setExtra(int pixels) { extra_ = pixels; }
    int extra() const { return extra_; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width(), s.height() + extra_);
    }

private:
    int extra_ = 0;
};

// The framework's stock mouse events of a view: Click on a left button release inside the
// widget, DblClick on a left double click.
class StockMouseEvents : public QObject {
public:
    StockMouseEvents(control::ControlCore& control, QWidget* watched) : QObject(watched), control_(control) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        ui::guarded(control::kHostEventHandler, [&] {
            if (e->type() == QEvent::MouseButtonRelease) {
                auto* m = static_cast<QMouseEvent*>(e);
                auto* w = static_cast<QWidget*>(watched);
                if (m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint())) control_.fireClick();
            } else if (e->type() == QEvent::MouseButtonDblClick) {
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) control_.fireDblClick();
            }
        });
        return false;
    }

private:
    control::ControlCore& control_;
};


// Drawing held for the length of a fill; on every exit, failures included, the widget draws
// again and is repainted whole.
class RedrawOff {
public:
    explicit RedrawOff(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~RedrawOff() {
        w_->setUpdatesEnabled(true);
        w_->update();
    }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    QWidget* w_;
};


// The row a new text takes in a sorted list box: after every row whose text sorts before it or
// with it, so rows of equal text keep the order they came in.
inline int sortedRow(const QListWidget& view, const QString& text) {
    const std::string key = nameSortKey(text.toStdString());
    int low = 0, high = view.count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (key < nameSortKey(view.item(mid)->text().toStdString())) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}


}  // namespace listpanel
