#pragma once
// The window both route controls show: a one-column view of 50-pixel rows whose every pixel the
// control paints itself (no default item drawing, no indentation, no header).
#include <QTreeWidget>

#include <functional>

namespace routepanel {

class RowView : public QTreeWidget {
public:
    // Paints one row into its full-width rectangle.
    using PaintRow = std::function<void(QPainter& painter, const QRect& row, QTreeWidgetItem* item, bool selected)>;

    explicit RowView(QWidget* parent);
    void setPaintRow(PaintRow paint) { paint_ = std::move(paint); }

    // The full-width rectangle of a row in viewport coordinates (empty for none).
    QRect rowRect(QTreeWidgetItem* item) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PaintRow paint_;
};

// A rectangle from its edges, right and bottom outside it (as drawing code measures them).
inline QRect edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace routepanel
