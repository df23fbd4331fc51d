#pragma once
// The split window of the database band ("DivideWnd"): two panes and a 4-pixel bar between them,
// the bar dragged with a tracker. Unlike a QSplitter it applies, on release, the last position the
// tracker had inside the window, wherever the button comes up.
#include <QPointer>
#include <QWidget>

class QRubberBand;

namespace sidepanes {

class BandSplitter : public QWidget {
public:
    static constexpr int kBarSize = 4;

    // Stacked: the panes one above the other (a horizontal bar); otherwise side by side.
    explicit BandSplitter(QWidget* parent, bool stacked = true);

    void SetFirstPane(QWidget* pane) { first_ = pane; }
    void SetSecondPane(QWidget* pane) { second_ = pane; }
    QWidget* firstPane() const { return first_; }
    QWidget* secondPane() const { return second_; }
    bool stacked() const { return stacked_; }
    // The first pane becomes `position` pixels high (stacked) or wide, then the layout runs.
    void SetSplitPosition(int position);
    // Places the panes: the first keeps its height (width) across the window, the second fills the
    // rest after the bar. Nothing until both panes exist, nor while minimised.
    void layoutPanes();
    // The bar: the 4 pixels after the first pane's far edge, across the window; empty without one.
    QRect barRect() const;
    bool tracking() const { return tracking_; }
    QRect trackerRect() const { return tracker_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // After a drag has moved the bar.
    virtual void moved() {}

private:
    void showTracker();
    void stopTracking();

    bool stacked_;
    QPointer<QWidget> first_;
    QPointer<QWidget> second_;
    bool tracking_ = false;
    QRect tracker_;
    QRubberBand* rubber_ = nullptr;
};

}  // namespace sidepanes
