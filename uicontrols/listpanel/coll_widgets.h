#pragma once
// Widget pieces the collection controls share: the row-height step of the first fill, the stock
// click and double click, the context menu's point, the scopes a fill runs in, and where a row
// goes in a sorted list box.
#include "platform/com/control/control.h"
#include "uicontrols/listpanel/coll_items.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace listpanel {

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

// ContextMenu(x, y): the screen point of a mouse request, (-1, -1) for one from the keyboard.
inline void fireContextMenu(control::ControlCore& control, com::DISPID id, const QContextMenuEvent& e) {
    const bool keyboard = e.reason() == QContextMenuEvent::Keyboard;
    const int32_t x = keyboard ? -1 : e.globalPos().x();
    const int32_t y = keyboard ? -1 : e.globalPos().y();
    ui::guarded(control::kHostEventHandler, [&] { control.fire(id, x, y); });
}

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

// Marks a fill in progress, so the widget's own selection signals are not taken for the user's.
class FillingScope {
public:
    explicit FillingScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FillingScope() { flag_ = before_; }
    FillingScope(const FillingScope&) = delete;
    FillingScope& operator=(const FillingScope&) = delete;

private:
    bool& flag_;
    bool before_;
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

// The control's stock font as the widget draws with it.
inline QFont fontOfControl(const control::ControlCore& control) {
    return com::toQFont(com::fontDescriptionOf(control.font().get()));
}

}  // namespace listpanel
