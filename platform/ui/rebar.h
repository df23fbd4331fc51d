#pragma once
// A rebar: bands in rows, each band one child widget behind a gripper, as the desktop's rebar
// control arranges them. Under the mouse a band's gripper does two things: dragged along the row it
// moves the band's left edge (which is the right edge of the band before it, so that band is sized)
// and, pushed onto the gripper of the band before it or past the band after it, takes that band's
// place; dragged up or down it goes to the row under the pointer (after the bands whose middle the
// pointer passed), or to a new row above the first or below the last. The last band of a row takes
// what the row leaves. The layout (order, rows, widths) can be written as text and read back;
// a text that does not name exactly this rebar's bands is refused and changes nothing.
#include "torvekui_export.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Band styles, as bits.
inline constexpr unsigned kBandBreak = 1;          // the band starts a row
inline constexpr unsigned kBandFixedSize = 2;      // no gripper, never sized or dragged
inline constexpr unsigned kBandGripperAlways = 4;  // a gripper even when the band is alone

class TORVEKUI_EXPORT ReBar : public QWidget {
public:
    explicit ReBar(QWidget* parent = nullptr);
    ~ReBar() override;

    // A band at the end holding the child (which becomes the rebar's child); its index.
    int AddBand(QWidget* child, unsigned style, int minChildWidth, int minChildHeight, int width);
    // The index of the band holding the child, -1 when none does.
    int FindBand(const QWidget* child) const;
    int BandCount() const { return static_cast<int>(bands_.size()); }
    QWidget* BandChild(int index) const;
    unsigned BandStyle(int index) const;
    QSize MinChildSize(int index) const;
    // The width asked for the band (gripper included); the row may give it more or less.
    int BandWidth(int index) const;
    void SetMinChildSize(int index, const QSize& size);
    void SetBandWidth(int index, int width);
    // Asks for the width that gives the band's child `childWidth`.
    void SetChildWidth(int index, int childWidth);
    void ShowBand(int index, bool show);
    // The band's label, shown between its gripper and its child (none when empty); the band's
    // header grows by the label's width, and the label can be dragged as the gripper can.
    void SetBandText(int index, const QString& text);
    QString BandText(int index) const;
    // Where the label is drawn in the rebar; empty for a band without one or not shown.
    QRect TextRect(int index) const;
    bool IsBandVisible(int index) const;

    // The rows as laid out, top down: the indexes of their shown bands, left to right.
    std::vector<std::vector<int>> Rows() const;
    // The row of a shown band, -1 for a hidden one.
    int RowOf(int index) const;
    // The band's rectangle (its gripper included) and its gripper's, in the rebar.
    QRect BandRect(int index) const;
    QRect GripperRect(int index) const;
    // Moves a band to place `to` of the band order.
    void MoveBand(int from, int to);
    // Fits the bands into the rectangle's height: rows are joined, the last into the one above,
    // until they fit or one row is left.
    void SizeToRect(const QRect& rect);

    // The layout as text: "name,break,width" for each band in order, joined by ";" (a band is
    // named by its child's object name).
    std::string SaveLayout() const;
    // False, and nothing changes, for a text that is not a layout of exactly these bands.
    bool RestoreLayout(const std::string& text);

    // Told of a drag's start (the band's index) and of every change of the layout: the user's
    // drags, a band shown or hidden, a band's minimum size.
    void SetDragStarted(std::function<void(int)> handler) { dragStarted_ = std::move(handler); }
    void SetLayoutChanged(std::function<void()> handler) { layoutChanged_ = std::move(handler); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kGripperWidth = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Band {
        QWidget* child = nullptr;
        unsigned style = 0;
        QSize minChild;
        int width = 0;
        bool visible = true;
        QString text;
        // Laid out:
        QRect rect;
        int row = -1;
    };

    bool hasGripper(const Band& band) const;
    int headerWidth(const Band& band) const;
    int gripperAreaWidth(const Band& band) const;
    int minimumWidth(const Band& band) const;
    int rowHeight(const std::vector<int>& row) const;
    void setRows(const std::vector<std::vector<int>>& rows);
    void relayout();
    void changed();
    void dragTo(const QPoint& pos);

    std::vector<Band> bands_;
    int dragging_ = -1;
    int dragOffset_ = 0;
    std::function<void(int)> dragStarted_;
    std::function<void()> layoutChanged_;
};

}  // namespace ui
