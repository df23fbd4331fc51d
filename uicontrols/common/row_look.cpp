#include "uicontrols/common/row_look.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTreeView>

namespace uicontrols {

namespace {

bool sameRow(const QModelIndex& a, const QModelIndex& b) {
    return a.isValid() && b.isValid() && a.row() == b.row() && a.parent() == b.parent();
}

QPalette::ColorGroup groupOf(const QWidget* w) {
    if (!w->isEnabled()) return QPalette::Disabled;
    return w->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

}  // namespace

RowLookDelegate::RowLookDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view), viewport_(view->viewport()) {
    view->setItemDelegate(this);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void RowLookDelegate::setLook(const RowLook& look) {
    look_ = look;
    if (look.hotTracking) view_->viewport()->setMouseTracking(true);
    if (!look.hotTracking) setHot({});
    view_->viewport()->update();
}

bool RowLookDelegate::showsSelected(const QModelIndex& index) const {
    const QItemSelectionModel* selection = view_->selectionModel();
    if (!selection || !selection->isSelected(index)) return false;
    return look_.showSelAlways || view_->hasFocus() || view_->viewport()->hasFocus();
}

QColor RowLookDelegate::highlight() const { return view_->palette().color(groupOf(view_), QPalette::Highlight); }

void RowLookDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget ? opt.widget : view_;
    QStyle* style = w->style();
    const QPalette::ColorGroup group = groupOf(w);
    const bool selected = (opt.state & QStyle::State_Selected) && showsSelected(index);
    // The highlight is drawn here, so the style's own look of a selection (whole cell or text
    // only, depending on the style) never shows.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    // A selection the view itself painted under the cell (tables do) is covered where it must not show.
    if ((option.state & QStyle::State_Selected) && !selected) painter->fillRect(option.rect, opt.palette.brush(group, QPalette::Base));
    // Without whole-row selection the label alone is the item: highlight and focus frame fit it.
    if (!look_.fullRowSelect)
        opt.rect.setWidth(std::min(opt.rect.width(), QStyledItemDelegate::sizeHint(option, index).width()));
    if (selected) {
        painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
        opt.palette.setColor(QPalette::Text, opt.palette.color(group, QPalette::HighlightedText));
    } else if (look_.hotTracking && sameRow(index, hot_)) {
        opt.font.setUnderline(true);
        opt.palette.setColor(QPalette::Text, opt.palette.color(group, QPalette::Link));
    }
    opt.backgroundBrush = Qt::NoBrush;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    if (look_.gridLines) {
        painter->save();
        painter->setPen(opt.palette.color(group, QPalette::Mid));
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
}

void RowLookDelegate::updateRow(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QRect cell = view_->visualRect(index);
    view_->viewport()->update(QRect(0, cell.top(), view_->viewport()->width(), cell.height()));
}

void RowLookDelegate::setHot(const QModelIndex& index) {
    if (sameRow(index, hot_) || (!index.isValid() && !hot_.isValid())) return;
    const QModelIndex before = hot_;
    hot_ = index;
    updateRow(before);
    updateRow(index);
}

bool RowLookDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The view answers later, from the event loop: these events also come while the view is being
    // destroyed, and a call queued to this delegate (one of the view's children) dies with it.
    const auto later = [this](auto&& f) { QMetaObject::invokeMethod(this, std::forward<decltype(f)>(f), Qt::QueuedConnection); };
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // A selection shown only with the focus comes and goes with it.
        if (!look_.showSelAlways) later([this] { view_->viewport()->update(); });
        break;
    case QEvent::MouseMove:
        if (look_.hotTracking && watched == viewport_) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            later([this, at] { setHot(view_->indexAt(at)); });
        }
        break;
    case QEvent::Leave:
        if (hot_.isValid()) later([this] { setHot({}); });
        break;
    default: break;
    }
    return false;
}

void drawTreeBranches(const QTreeView& view, const RowLookDelegate& look, const BranchLook& branches,
                      QPainter* painter, const QRect& rect, const QModelIndex& index) {
    if (rect.width() <= 0) return;
    if (look.look().fullRowSelect && look.showsSelected(index)) painter->fillRect(rect, look.highlight());
    const int indent = view.indentation();
    if (indent <= 0) return;
    const QAbstractItemModel* model = index.model();
    const int mid = rect.top() + rect.height() / 2;
    int columnRight = rect.left() + rect.width();  // the node's own column is the last one
    const QRect own(columnRight - indent, rect.top(), indent, rect.height());
    painter->save();
    if (branches.lines) {
        QPen pen(view.palette().color(QPalette::Dark));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        const auto hasNext = [&](const QModelIndex& i) { return i.row() + 1 < model->rowCount(i.parent()); };
        const int x = own.left() + indent / 2;
        const bool above = index.parent().isValid() || index.row() > 0;
        painter->drawLine(x, above ? rect.top() : mid, x, hasNext(index) ? rect.bottom() : mid);
        painter->drawLine(x, mid, own.right(), mid);
        // The lines of the ancestors that have siblings still to come pass through this row.
        columnRight -= indent;
        for (QModelIndex a = index.parent(); a.isValid() && columnRight - indent >= rect.left(); a = a.parent()) {
            if (hasNext(a)) {
                const int ax = columnRight - indent + indent / 2;
                painter->drawLine(ax, rect.top(), ax, rect.bottom());
            }
            columnRight -= indent;
        }
    }
    if (branches.buttons && model->hasChildren(index)) {
        QStyleOption button;
        button.initFrom(&view);
        button.rect = own;
        button.state = QStyle::State_Children | (view.isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
        if (view.isEnabled()) button.state |= QStyle::State_Enabled;
        view.style()->drawPrimitive(QStyle::PE_IndicatorBranch, &button, painter, &view);
    }
    painter->restore();
}

}  // namespace uicontrols
