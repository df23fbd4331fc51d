#pragma once
// CAppBarDialog: a frameless top-level window that docks along a screen edge as an application
// bar, reserves its strip there, can auto-hide (slide away to a thin strip and back when the
// pointer touches it), keeps itself on top, follows the taskbar's auto-hide and always-on-top
// state when asked to, and is dragged by its client area from one edge to another. What the
// desktop does for it goes through an AppBarService (app_bar_service.h); geometry uses the fixed
// metrics of app_bar_metrics.h.
//
// Edges: ABE_LEFT 0, ABE_TOP 1, ABE_RIGHT 2, ABE_BOTTOM 3, DockFloating -2, DockNone -1. Any
// other value handed in docks at the top. The effective edge is the proposed one while a drag is
// under way, else the edge.
//
// The 200 ms timer checks whether a shown auto-hide bar should slide away; the slide runs 200 ms of
// linear steps by framework::tickCount() on a 10 ms timer (never a busy loop), then puts the
// window exactly at its end. GUI thread only.
#include "desktop/glance/app_bar_service.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QRubberBand;

namespace glance {

inline constexpr int32_t ABE_LEFT = 0;
inline constexpr int32_t ABE_TOP = 1;
inline constexpr int32_t ABE_RIGHT = 2;
inline constexpr int32_t ABE_BOTTOM = 3;
inline constexpr int32_t DockFloating = -2;
inline constexpr int32_t DockNone = -1;

// Flags of the edges a bar allows and what it follows.
inline constexpr uint32_t AllowSideEdges = 1;
inline constexpr uint32_t AllowTopBottomEdges = 2;
inline constexpr uint32_t AllowFloat = 4;
inline constexpr uint32_t FollowTaskbarAutoHide = 16;
inline constexpr uint32_t FollowTaskbarTopmost = 32;

// Hit-test answers.
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;

// The side of a sizing drag.
inline constexpr int WMSZ_LEFT = 1;
inline constexpr int WMSZ_RIGHT = 2;
inline constexpr int WMSZ_TOP = 3;
inline constexpr int WMSZ_TOPLEFT = 4;
inline constexpr int WMSZ_TOPRIGHT = 5;
inline constexpr int WMSZ_BOTTOM = 6;
inline constexpr int WMSZ_BOTTOMLEFT = 7;
inline constexpr int WMSZ_BOTTOMRIGHT = 8;

inline constexpr int kSlideMilliseconds = 200;
inline constexpr int kHideCheckMilliseconds = 200;

struct AppBarRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The bar's state, exchanged whole by SetAppBarState. A record handed in is copied up to the
// smaller of its size and this one's.
struct AppBarState {
    uint32_t size = sizeof(AppBarState);
    int32_t edge = ABE_BOTTOM;
    int32_t autoHide = 0;
    int32_t alwaysOnTop = 0;
    int32_t dockSize[4] = {0, 0, 0, 0};  // thickness per edge before the frame allowance
    AppBarRect floatRect;
    int32_t hidden = 0;
};

class CAppBarDialog : public QWidget {
public:
    // The bar keeps the service; null gives the platform's (MakeAppBarService).
    explicit CAppBarDialog(std::unique_ptr<AppBarService> service = nullptr, QWidget* parent = nullptr);
    ~CAppBarDialog() override;

    // Registers the bar, starts the hide check and follows the taskbar's state (window creation).
    bool Create();
    // Stops the hide check and removes the bar (window destruction); the destructor does it too.
    void Destroy();

    const AppBarState& State() const { return state_; }
    void SetAppBarState(const AppBarState& state);
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    void SetSteps(int widthStep, int heightStep) {
        widthStep_ = widthStep;
        heightStep_ = heightStep;
    }
    int32_t ProposedEdge() const { return proposedEdge_; }
    int32_t EffectiveEdge() const { return proposedEdge_ != DockNone ? proposedEdge_ : state_.edge; }
    bool FullScreenAppOpen() const { return fullScreenAppOpen_; }
    bool AutoHideShown() const { return autoHideShown_; }
    uint32_t TaskbarState() const { return taskbarState_; }
    ZOrder CurrentZOrder() const { return zOrder_; }
    AppBarService& Service() { return *service_; }

    void SetDockEdge(int32_t edge);
    int32_t GetAutoHideEdge();
    // The docked rectangle of the edge, frame edges that touch the screen border pushed just outside
    // it; unchanged (the whole screen) for an edge outside 0..3, nothing for DockFloating.
    void GetDockRect(int32_t edge, QRect& rc);
    // Moves rc to the shown or hidden place of an auto-hide bar; false (rc unchanged) when the bar
    // does not auto-hide or is not docked.
    bool AdjustForAutoHide(bool show, QRect& rc) const;
    void ShowHiddenBar(bool show);
    // Starts the slide to `end` (or places the window there at once without animations).
    void SlideWindow(const QRect& end);
    // The slide's rectangle `elapsed` milliseconds after it began (linear, truncated).
    static QRect SlideStep(const QRect& start, const QRect& end, uint32_t elapsed);
    // One step of a running slide by the clock; false once it has ended.
    bool AdvanceSlide();
    bool Sliding() const { return sliding_; }
    int32_t CalcProposedEdge(QPoint screenPoint, bool controlDown);
    int32_t GetEdgeFromPoint(uint32_t flags, QPoint screenPoint);
    void FollowTaskbarState(uint32_t mask, uint32_t bits);

    // What the service tells the bar.
    void AppBarNotify(AppBarNotification notification, intptr_t lParam = 0);

    // The hit-test answer for a point of the window (window coordinates) with the primary button
    // down or not.
    int HitTest(QPoint local, bool primaryDown) const;
    // The sizing rectangle rounded so that its client size is a multiple of the steps, moving the
    // dragged side; unchanged with a step of 0.
    QRect SizingRect(int side, const QRect& rect) const;
    // The 200 ms hide check with the pointer's screen position and whether the bar is active.
    void CheckHide(QPoint cursor, bool barActive);

    // A drag of the bar by its client area (screen positions).
    void BeginDrag();
    void DragTo(QPoint screenPoint, bool controlDown);
    void EndDrag();
    // The outline shown while dragging (the proposed edge's docked rectangle, or the floating one).
    QRect DragOutline() const { return dragRect_; }

protected:
    virtual void OnBarStateChange(bool proposed, int32_t edge);
    virtual void OnAutoHideRefused();
    virtual void OnFullScreenApp(bool open);
    virtual void OnBarPosChanged();
    virtual void OnTaskbarStateChange(uint32_t changedMask, uint32_t taskbarState);
    virtual void OnWindowArrange(bool beginning);

    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool docked() const {
        const int32_t e = EffectiveEdge();
        return e >= ABE_LEFT && e <= ABE_BOTTOM;
    }
    void placeWindow(const QRect& rect);
    void applyMargins();
    void windowPosChanged();

    std::unique_ptr<AppBarService> service_;
    AppBarState state_;
    uint32_t taskbarState_ = 0;
    uint32_t flags_ = 0;
    int widthStep_ = 0;
    int heightStep_ = 0;
    int32_t proposedEdge_ = DockNone;
    bool fullScreenAppOpen_ = false;
    bool autoHideShown_ = false;
    bool created_ = false;
    ZOrder zOrder_ = ZOrder::Normal;

    QTimer hideTimer_;
    QTimer slideTimer_;
    bool sliding_ = false;
    QRect slideStart_;
    QRect slideEnd_;
    uint32_t slideBegan_ = 0;

    bool dragging_ = false;
    QRect dragRect_;
    std::unique_ptr<QRubberBand> outline_;
};

}  // namespace glance
