#pragma once
// How the suite's list and tree views show their rows, as the window styles of the system's list
// and tree controls ask: the selection over the whole row or over the label only, shown or hidden
// while the view lacks the focus, the row under the pointer underlined in the hot colour, grid
// lines around the cells, and a tree's branch lines and expand buttons.
//
//   auto* look = new uicontrols::RowLookDelegate(view);   // the view's delegate from now on
//   look->setLook({.fullRowSelect = false, .showSelAlways = true});
//   // in the tree widget: void drawBranches(QPainter* p, const QRect& r, const QModelIndex& i) const override {
//   //     uicontrols::drawTreeBranches(*this, *look, {.lines = hasLines, .buttons = hasButtons}, p, r, i); }
#include <QPersistentModelIndex>
#include <QPoint>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QTreeView;

namespace uicontrols {

struct RowLook {
    bool fullRowSelect = true;   // else the highlight covers the label (check, icon and text) only
    bool showSelAlways = true;   // else the selection shows only while the view has the focus
    bool hotTracking = false;    // the row under the pointer is underlined in the hot colour
    bool gridLines = false;      // lines along each cell's bottom and right edge
};

// The delegate that draws a view's rows in a look; it sets itself as the view's delegate and
// watches the pointer over the view and the view's focus. Subclasses may add editing rules.
class RowLookDelegate : public QStyledItemDelegate {
public:
    explicit RowLookDelegate(QAbstractItemView* view);

    void setLook(const RowLook& look);
    const RowLook& look() const { return look_; }
    // The row under the pointer while hot tracking is on; invalid otherwise.
    QModelIndex hotIndex() const { return hot_; }
    // Whether the row of `index` shows as selected now (selected, and shown without the focus or
    // with it).
    bool showsSelected(const QModelIndex& index) const;
    // The highlight colour of a selected row.
    QColor highlight() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHot(const QModelIndex& index);
    void updateRow(const QModelIndex& index);

    QAbstractItemView* view_;
    const QObject* viewport_;  // compared only: events may come while the view is being destroyed
    RowLook look_;
    QPersistentModelIndex hot_;
};

struct BranchLook {
    bool lines = true;    // dotted lines from each node to its parent and its siblings
    bool buttons = true;  // the expand button in front of a node with children
};

// Draws the branch area of a tree row (what QTreeView::drawBranches draws): the full-row highlight
// when the look selects whole rows, then the lines and the button.
void drawTreeBranches(const QTreeView& view, const RowLookDelegate& look, const BranchLook& branches,
                      QPainter* painter, const QRect& rect, const QModelIndex& index);

}  // namespace uicontrols
