/*
 * Lays out rows of one fixed height across the full viewport width and leaves their look to a
 * callback. The delegate supplies only the height, as drawRow does not call the base class that
 * would paint through it. rowRect reports the same span that drawRow hands to the callback.
 */
#include "uicontrols/routepanel/row_view.h"

#include "uicontrols/routepanel/routepanel_ids.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace routepanel {

namespace {

class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kRowHeight);
    }
};

}  // namespace

RowView::RowView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not own its delegate; the parent passed here deletes it.
    setItemDelegate(new RowHeightDelegate(this));
    header()->setStretchLastSection(true);
}

QRect RowView::rowRect(QTreeWidgetItem* item) const {
    if (!item) return {};
    const QRect r = visualItemRect(item);
    if (!r.isValid()) return {};
    return QRect(0, r.top(), viewport()->width(), r.height());
}

void RowView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!paint_) return;
    QTreeWidgetItem* item = itemFromIndex(index);
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    painter->save();
    // QTreeView adds the selected state inside its own drawRow, which is bypassed here, so the
    // selection model is asked instead of option.state.
    paint_(*painter, row, item, selectionModel()->isSelected(index));
    painter->restore();
}

}  // namespace routepanel
