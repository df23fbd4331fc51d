/*
 * Implements a window that docks to a screen edge, floats, or slides out of sight, and deals with
 * the desktop through an AppBarService. Changes of saved state, of the taskbar, of a full-screen
 * program and finished drags end in SetDockEdge, which gives up the old auto-hide edge, claims the
 * new place, moves and re-stacks the window and reports the result. GetDockRect and
 * AdjustForAutoHide work out the target, and SlideWindow goes there at once or by timer. A second
 * timer hides the bar when the pointer leaves. Until Create has run, move, resize, activation and
 * enter events have no effect on docking.
 */
#include "desktop/glance/app_bar.h"

#include "desktop/glance/app_bar_metrics.h"
#include "desktop/glance/frame_3d.h"
#include "platform/framework/clock.h"
#include "platform/ui/message_box.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glance {
namespace {

using namespace metrics;

constexpr const char* kAutoHideRefusedText =
    "この場所には既に隠されたウインドウがあります。\n隠されたウインドウは画面の端に1つずつしか置けません。";
constexpr int kSlideTickMilliseconds = 10;

// Right and bottom are exclusive in this code, whereas QRect::right() and bottom() name the last
// pixel inside. fromEdges(0, 0, 100, 20) has a rightOf of 100 but a right() of 99, so don't mix
// the two.
QRect fromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

// An edge from the settings that is none of the known values docks at the top.
int32_t knownEdge(int32_t edge) {
    // The range test needs the four ABE_ values to be consecutive. Its result also keeps indexes
    // into dockSize within the known edges.
    return (edge >= ABE_LEFT && edge <= ABE_BOTTOM) || edge == DockNone || edge == DockFloating ? edge : ABE_TOP;
}

}  // namespace

CAppBarDialog::CAppBarDialog(std::unique_ptr<AppBarService> service, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      service_(service ? std::move(service) : MakeAppBarService()) {
    // Read now so that Create has a state to apply and the first StateChange has one to compare
    // with.
    taskbarState_ = service_->TaskbarState();
    hideTimer_.setInterval(kHideCheckMilliseconds);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { CheckHide(QCursor::pos(), isActiveWindow()); });
    slideTimer_.setInterval(kSlideTickMilliseconds);
    connect(&slideTimer_, &QTimer::timeout, this, [this] { AdvanceSlide(); });
}

CAppBarDialog::~CAppBarDialog() { Destroy(); }

bool CAppBarDialog::Create() {
    if (created_)
        return true;
    // Set before the first docking, because windowPosChanged does nothing while it is false.
    created_ = true;
    hideTimer_.start();
    service_->Register(*this);
    // Passing both bits applies the whole taskbar state once. A bar that follows neither setting
    // is not docked by this call.
    FollowTaskbarState(ABS_AUTOHIDE | ABS_ALWAYSONTOP, taskbarState_);
    return true;
}

void CAppBarDialog::Destroy() {
    if (!created_)
        return;
    hideTimer_.stop();
    // Off the shell first: a window on its way out is not shown again by the re-stacking below.
    created_ = false;
    // DockNone gives back a held auto-hide edge and removes the bar from the service.
    SetDockEdge(DockNone);
}

void CAppBarDialog::SetAppBarState(const AppBarState& state) {
    // state.size says how much of the record the caller filled. A shorter record leaves the later
    // fields at their present values, and a longer one is cut off. The copy overwrites size too,
    // so it is set again below.
    std::memcpy(&state_, &state, std::min<size_t>(state.size, sizeof(AppBarState)));
    state_.size = sizeof(AppBarState);
    state_.edge = knownEdge(state_.edge);
    if (created_)
        SetDockEdge(EffectiveEdge());
}

// Asks the service about each edge in turn and returns the first one held, or -1 for none.
int32_t CAppBarDialog::GetAutoHideEdge() {
    for (int32_t edge = ABE_LEFT; edge <= ABE_BOTTOM; ++edge)
        if (service_->IsAutoHideBar(*this, edge))
            return edge;
    return -1;
}

void CAppBarDialog::SetDockEdge(int32_t edge) {
    edge = knownEdge(edge);
    // The old edge is given up before a new one is claimed; otherwise a bar moved from left to top
    // would go on holding the left edge.
    const int32_t held = GetAutoHideEdge();
    if (held != -1)
        service_->SetAutoHideBar(*this, held, false);
    state_.edge = edge;
    if (edge == DockFloating) {
        service_->SetPos(*this, DockFloating, QRect());
        placeWindow(fromEdges(state_.floatRect.left, state_.floatRect.top, state_.floatRect.right,
                              state_.floatRect.bottom));
    } else if (edge != DockNone) {
        // When another bar holds the edge, auto-hide is switched off in the state, and the code
        // below then docks this one as an ordinary bar that reserves its space.
        if (state_.autoHide && !service_->SetAutoHideBar(*this, EffectiveEdge(), true)) {
            state_.autoHide = 0;
            OnAutoHideRefused();
        }
        QRect rc;
        GetDockRect(EffectiveEdge(), rc);
        // An auto-hide bar reserves no space.
        if (state_.autoHide)
            service_->SetPos(*this, ABE_LEFT, QRect());
        else
            service_->SetPos(*this, edge, rc);
        // Moves rc only for an auto-hide bar, to its shown or hidden place; for an ordinary bar rc
        // stays the rectangle just reserved.
        AdjustForAutoHide(autoHideShown_, rc);
        SlideWindow(rc);
    } else {
        service_->Remove(*this);
    }
    applyMargins();
    // Only an always-on-top bar gives way to a full-screen program, by going to the bottom. Any
    // other bar keeps the normal order throughout.
    zOrder_ = !state_.alwaysOnTop ? ZOrder::Normal : fullScreenAppOpen_ ? ZOrder::Bottom : ZOrder::Topmost;
    service_->SetZOrder(*this, zOrder_);
    // Re-stacking changes the window's place as moving does; a hidden window gets no move events,
    // and this is where a bar whose state says shown again appears.
    windowPosChanged();
    service_->Activate(*this);
    OnBarStateChange(false, edge);
}

// Leaves rc untouched for DockFloating, which DragTo relies on. Where the bar meets the screen's
// border, its outer frame is pushed off the screen.
void CAppBarDialog::GetDockRect(int32_t edge, QRect& rc) {
    if (edge == DockFloating)
        return;
    const QSize screen = service_->ScreenSize();
    const int cx = screen.width(), cy = screen.height();
    QRect free(0, 0, cx, cy);
    // An ordinary bar asks for the room that is left, while an auto-hide bar takes no room and
    // measures from the whole screen.
    if (!state_.autoHide)
        free = service_->QueryPos(*this, edge, free);
    int left = free.x(), top = free.y(), right = rightOf(free), bottom = bottomOf(free);
    const int e = kEdgeX, f = kEdgeY;
    switch (edge) {
    case ABE_LEFT:
        // With size 100 and kEdgeX 2, a bar at the screen's border runs from -2 to 102, and one
        // beside a bar that ends at 50 runs from 50 to 154: 104 wide both times.
        right = left + state_.dockSize[ABE_LEFT] + e;
        if (left == 0) left = -e; else right += e;
        if (top == 0) top = -f;
        if (bottom == cy) bottom += f;
        break;
    case ABE_TOP:
        // With size 30 and kEdgeY 2, a bar at the top runs from -2 to 30, and one below a bar that
        // ends at 40 runs from 40 to 72.
        bottom = top + state_.dockSize[ABE_TOP];
        if (left == 0) left = -e;
        if (right == cx) right += e;
        if (top != 0) bottom += f; else top = -f;
        break;
    case ABE_RIGHT:
        left = right - state_.dockSize[ABE_RIGHT] - e;
        if (right == cx) right += e; else left -= e;
        if (top == 0) top = -f;
        if (bottom == cy) bottom += f;
        break;
    case ABE_BOTTOM:
        top = bottom - state_.dockSize[ABE_BOTTOM];
        if (left == 0) left = -e;
        if (right == cx) right += e;
        if (bottom == cy) bottom += f; else top -= f;
        break;
    default: break;
    }
    rc = fromEdges(left, top, right, bottom);
}

// Changes only the position, never the size. False means that the bar does not auto-hide at an
// edge and rc is as it was.
bool CAppBarDialog::AdjustForAutoHide(bool show, QRect& rc) const {
    const int32_t edge = EffectiveEdge();
    if (edge == DockNone || edge == DockFloating || !state_.autoHide)
        return false;
    const QSize screen = service_->ScreenSize();
    const int width = rc.width(), height = rc.height();
    // These values suit a shown left or top bar, and the axis along the edge for every bar; the
    // cases below change only the other axis.
    int x = -kEdgeX, y = -kEdgeY;
    if (show) {
        if (edge == ABE_RIGHT) x = screen.width() - width + kEdgeX;
        if (edge == ABE_BOTTOM) y = screen.height() - height + kEdgeY;
    } else {
        switch (edge) {
        // A hidden bar leaves a thin strip on the screen for enterEvent to notice. With height 32
        // and kBorderY 1, a top bar goes to y -29 and rows 0 to 2 stay visible; a bottom bar keeps
        // 2 rows.
        case ABE_LEFT: x = -width + 2 * kBorderX + 1; break;
        case ABE_TOP: y = -height + 2 * kBorderY + 1; break;
        case ABE_RIGHT: x = screen.width() - 2 * kBorderX; break;
        case ABE_BOTTOM: y = screen.height() - 2 * kBorderY; break;
        default: break;
        }
    }
    rc.moveTo(x, y);
    return true;
}

void CAppBarDialog::ShowHiddenBar(bool show) {
    QRect rc = geometry();
    // A bar that does not auto-hide leaves here counted as shown, whatever show says. Only after a
    // successful adjustment does the flag take the value of show.
    autoHideShown_ = true;
    if (AdjustForAutoHide(show, rc)) {
        autoHideShown_ = show;
        SlideWindow(rc);
    }
}

// Moves each coordinate in a straight line with time. Elapsed time is capped, so the result cannot
// overshoot, and the 64-bit product cannot overflow. After a quarter of kSlideMilliseconds, a move
// from -40 to 0 stands at -30.
QRect CAppBarDialog::SlideStep(const QRect& start, const QRect& end, uint32_t elapsed) {
    const int64_t t = std::min<uint32_t>(elapsed, kSlideMilliseconds);
    auto step = [t](int from, int to) {
        return static_cast<int>(from + (static_cast<int64_t>(to) - from) * t / kSlideMilliseconds);
    };
    return QRect(step(start.x(), end.x()), step(start.y(), end.y()), step(start.width(), end.width()),
                 step(start.height(), end.height()));
}

void CAppBarDialog::SlideWindow(const QRect& end) {
    const QRect start = geometry();
    // A slide already under way is stopped here as well, or its timer would carry the window on to
    // the old target.
    if (!service_->AnimationsEnabled() || start == end) {
        sliding_ = false;
        slideTimer_.stop();
        placeWindow(end);
        return;
    }
    // A slide that replaces another starts from where the window is now, so it changes course
    // without a jump.
    slideStart_ = start;
    slideEnd_ = end;
    slideBegan_ = framework::tickCount();
    sliding_ = true;
    slideTimer_.start();
}

bool CAppBarDialog::AdvanceSlide() {
    if (!sliding_)
        return false;
    // Unsigned 32-bit subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // is 32.
    const uint32_t elapsed = framework::tickCount() - slideBegan_;
    if (elapsed >= static_cast<uint32_t>(kSlideMilliseconds)) {
        sliding_ = false;
        slideTimer_.stop();
        // The last step uses the target itself, so late ticks leave no remainder.
        placeWindow(slideEnd_);
        return false;
    }
    placeWindow(SlideStep(slideStart_, slideEnd_, elapsed));
    return true;
}

int32_t CAppBarDialog::CalcProposedEdge(QPoint pt, bool controlDown) {
    if (controlDown && (flags_ & AllowFloat))
        return DockFloating;
    return GetEdgeFromPoint(flags_, pt);
}

int32_t CAppBarDialog::GetEdgeFromPoint(uint32_t flags, QPoint pt) {
    if (flags & AllowFloat) {
        // Floating wins when the pointer is more than a scroll bar's thickness inside the work
        // area, or when no edge is allowed at all.
        const QRect inner = service_->WorkArea().adjusted(kVScrollWidth, kHScrollHeight, -kVScrollWidth, -kHScrollHeight);
        if (inner.contains(pt) || !(flags & (AllowSideEdges | AllowTopBottomEdges)))
            return DockFloating;
    }
    const QSize screen = service_->ScreenSize();
    const int64_t cx = screen.width(), cy = screen.height();
    const int32_t side = pt.x() < cx / 2 ? ABE_LEFT : ABE_RIGHT;
    const int64_t dy = std::abs(pt.y() - cy / 2);
    const int64_t dx = std::max<int64_t>(pt.x() - cx / 2, cx / 2 - pt.x());
    // Compares the distances from the centre as shares of the screen, multiplied crosswise to
    // avoid division. On a 1000 by 800 screen, (100, 300) gives 100000 against 320000 and picks
    // the left; (400, 50) gives 350000 against 80000 and goes on to the top.
    if (dy * cx <= dx * cy && (flags & AllowSideEdges))
        return side;
    if (flags & AllowTopBottomEdges)
        return pt.y() < cy / 2 ? ABE_TOP : ABE_BOTTOM;
    // Reached when top and bottom are not allowed, so even a point close to the top gets a side.
    return side;
}

// mask says which taskbar bits to look at and bits holds their values; flags_ decides whether this
// bar follows them. An auto-hide value that is already in force causes no new docking by itself.
void CAppBarDialog::FollowTaskbarState(uint32_t mask, uint32_t bits) {
    bool changed = false;
    if ((mask & ABS_AUTOHIDE) && (flags_ & FollowTaskbarAutoHide) &&
        (state_.autoHide != 0) != ((bits & ABS_AUTOHIDE) != 0)) {
        state_.autoHide = (bits & ABS_AUTOHIDE) != 0;
        changed = true;
    }
    if ((mask & ABS_ALWAYSONTOP) && (flags_ & FollowTaskbarTopmost))
        state_.alwaysOnTop = (bits & ABS_ALWAYSONTOP) != 0;  // applied again even when it is the same
    else if (!changed)
        return;
    SetDockEdge(EffectiveEdge());
    // After docking again, an auto-hide bar starts out hidden; for any other bar this only marks
    // it as shown.
    ShowHiddenBar(false);
}

void CAppBarDialog::AppBarNotify(AppBarNotification notification, intptr_t lParam) {
    switch (notification) {
    case AppBarNotification::StateChange: {
        const uint32_t now = service_->TaskbarState();
        // XOR keeps the bits that differ from the last state seen. FollowTaskbarState tests the
        // result against the ABS_ constants, so 2 and 1 have to match ABS_ALWAYSONTOP and
        // ABS_AUTOHIDE. Going from 2 to 3 gives 1.
        const uint32_t changed = ((now ^ taskbarState_) & ABS_ALWAYSONTOP ? 2u : 0u) |
                                 ((now ^ taskbarState_) & ABS_AUTOHIDE ? 1u : 0u);
        OnTaskbarStateChange(changed, now);
        taskbarState_ = now;
        break;
    }
    case AppBarNotification::PosChanged: OnBarPosChanged(); break;
    case AppBarNotification::FullScreenApp: OnFullScreenApp(lParam != 0); break;
    case AppBarNotification::WindowArrange: OnWindowArrange(lParam != 0); break;
    }
}

void CAppBarDialog::OnBarStateChange(bool, int32_t) {}

void CAppBarDialog::OnAutoHideRefused() {
    ui::messageBox({.text = kAutoHideRefusedText, .caption = "Glance", .buttons = ui::Buttons::Ok,
                    .icon = ui::Icon::Error});
}

void CAppBarDialog::OnFullScreenApp(bool open) {
    fullScreenAppOpen_ = open;
    SetDockEdge(EffectiveEdge());
}

void CAppBarDialog::OnBarPosChanged() {
    // Only a bar that reserves space depends on the room other bars leave, so floating and
    // auto-hide bars stay where they are.
    if (EffectiveEdge() != DockFloating && !state_.autoHide)
        SetDockEdge(EffectiveEdge());
}

void CAppBarDialog::OnTaskbarStateChange(uint32_t changedMask, uint32_t taskbarState) {
    FollowTaskbarState(changedMask, taskbarState);
}

void CAppBarDialog::OnWindowArrange(bool) {}

// Works in two stages: the point is first classed by the margin it lies in, then a docked bar
// keeps just the border that faces the desktop as a sizing border and reports the others as
// HTBORDER.
int CAppBarDialog::HitTest(QPoint local, bool primaryDown) const {
    const QRect client = contentsRect();
    int hit = HTCLIENT;
    if (!client.contains(local)) {
        const bool left = local.x() < client.x(), right = local.x() >= rightOf(client);
        const bool top = local.y() < client.y(), bottom = local.y() >= bottomOf(client);
        hit = top ? (left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP)
                  : bottom ? (left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM)
                           : left ? HTLEFT : right ? HTRIGHT : HTBORDER;
    }
    // The bar is dragged by its client area.
    if (hit == HTCLIENT && primaryDown)
        hit = HTCAPTION;
    const int32_t edge = EffectiveEdge();
    if (edge == DockNone || edge == DockFloating || hit < HTLEFT || hit > HTBOTTOMRIGHT)
        return hit;
    // Side bars change in width, and top and bottom bars in height. A step of 0 means that the bar
    // cannot be sized in that direction.
    const int step = edge == ABE_LEFT || edge == ABE_RIGHT ? widthStep_ : heightStep_;
    if (step == 0)
        return HTBORDER;
    switch (edge) {
    // Corners count as part of the sizing border: the upper right corner of a left bar, first
    // classed as HTTOPRIGHT, becomes HTRIGHT.
    case ABE_LEFT: return local.x() >= rightOf(client) ? HTRIGHT : HTBORDER;
    case ABE_TOP: return local.y() >= bottomOf(client) ? HTBOTTOM : HTBORDER;
    case ABE_RIGHT: return local.x() < client.x() ? HTLEFT : HTBORDER;
    case ABE_BOTTOM: return local.y() < client.y() ? HTTOP : HTBORDER;
    default: return HTBORDER;
    }
}

QRect CAppBarDialog::SizingRect(int side, const QRect& rect) const {
    const QMargins frame = contentsMargins();
    const int frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
    int left = rect.x(), top = rect.y(), right = rightOf(rect), bottom = bottomOf(rect);
    // A step of 0 leaves that direction as it is: nothing is divided by it.
    if (widthStep_ > 0) {
        // Rounds the inner width to the nearest step. With a frame of 4 and a step of 10, a width
        // of 58 has 54 inside, which becomes 50, so the window is 54 wide. The side being dragged
        // moves and the opposite one stays.
        const int client = ((right - left - frameWidth + widthStep_ / 2) / widthStep_) * widthStep_;
        if (side == WMSZ_LEFT || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT)
            left = right - client - frameWidth;
        else if (side == WMSZ_RIGHT || side == WMSZ_TOPRIGHT || side == WMSZ_BOTTOMRIGHT)
            right = left + client + frameWidth;
    }
    if (heightStep_ > 0) {
        const int client = ((bottom - top - frameHeight + heightStep_ / 2) / heightStep_) * heightStep_;
        if (side == WMSZ_TOP || side == WMSZ_TOPLEFT || side == WMSZ_TOPRIGHT)
            top = bottom - client - frameHeight;
        else if (side == WMSZ_BOTTOM || side == WMSZ_BOTTOMLEFT || side == WMSZ_BOTTOMRIGHT)
            bottom = top + client + frameHeight;
    }
    return fromEdges(left, top, right, bottom);
}

void CAppBarDialog::CheckHide(QPoint cursor, bool barActive) {
    if (barActive || !autoHideShown_)
        return;
    // The extra margin keeps the bar from hiding when the pointer slips just past its border.
    const QRect around = geometry().adjusted(-2 * kDoubleClickX, -2 * kDoubleClickY, 2 * kDoubleClickX, 2 * kDoubleClickY);
    if (!around.contains(cursor))
        ShowHiddenBar(false);
}

void CAppBarDialog::BeginDrag() {
    dragging_ = true;
    proposedEdge_ = EffectiveEdge();
    dragRect_ = geometry();
    // The drag moves only this outline, which is kept for later drags; the bar itself stays put
    // until EndDrag.
    if (!outline_)
        outline_ = std::make_unique<QRubberBand>(QRubberBand::Rectangle);
    outline_->setGeometry(dragRect_);
    outline_->show();
}

void CAppBarDialog::DragTo(QPoint p, bool controlDown) {
    if (!dragging_)
        return;
    const int32_t proposed = CalcProposedEdge(p, controlDown);
    if (proposed == DockFloating) {
        // The floating window's size, centred under the cursor with its top there.
        const int width = state_.floatRect.right - state_.floatRect.left;
        const int height = state_.floatRect.bottom - state_.floatRect.top;
        dragRect_ = QRect(p.x() - width / 2, p.y(), width, height);
    }
    proposedEdge_ = proposed;
    // For an edge this replaces dragRect_; for floating it changes nothing, so the rectangle
    // centred above remains.
    GetDockRect(proposed, dragRect_);
    if (outline_)
        outline_->setGeometry(dragRect_);
    // True marks a place that is only proposed; SetDockEdge passes false once the bar is there.
    OnBarStateChange(true, proposed);
}

void CAppBarDialog::EndDrag() {
    if (!dragging_)
        return;
    dragging_ = false;
    if (outline_)
        outline_->hide();
    const int32_t edge = proposedEdge_;
    proposedEdge_ = DockNone;
    // Stored before the docking below, because SetDockEdge places a floating window from
    // floatRect.
    if (edge == DockFloating)
        state_.floatRect = {dragRect_.x(), dragRect_.y(), rightOf(dragRect_), bottomOf(dragRect_)};
    SetDockEdge(edge);
}

void CAppBarDialog::placeWindow(const QRect& rect) {
    if (geometry() != rect)
        setGeometry(rect);
}

void CAppBarDialog::applyMargins() {
    // These margins are the bar's frame: HitTest reads points in them as border, SizingRect
    // subtracts them, and paintEvent draws its two lines there. An undocked window has none.
    const int x = docked() ? 2 * kEdgeX : 0, y = docked() ? 2 * kEdgeY : 0;
    setContentsMargins(x, y, x, y);
}

void CAppBarDialog::windowPosChanged() {
    if (!created_)
        return;
    service_->WindowPosChanged(*this);
    if (state_.hidden) {
        if (isVisible())
            hide();
    } else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // Only a window shown before: one its program has not shown yet is still being built, and
        // children added to a window already shown would stay hidden.
        show();
    }
}

void CAppBarDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!docked())
        return;
    // At least 1, since an edge of 1 would halve to 0 and the second frame would cover the first.
    const int a = std::max(kEdgeX / 2, 1), b = std::max(kEdgeY / 2, 1);
    QRect r = rect();
    Draw3dRect(p, r, palette().color(QPalette::Midlight), palette().color(QPalette::Shadow));
    r.adjust(a, b, -a, -b);
    Draw3dRect(p, r, palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

void CAppBarDialog::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    windowPosChanged();
}

void CAppBarDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    windowPosChanged();
}

void CAppBarDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !created_)
        return;
    // Losing activation hides the bar at once, without waiting for the timer; CheckHide leaves an
    // active bar alone.
    if (!isActiveWindow())
        ShowHiddenBar(false);
    service_->Activate(*this);
}

void CAppBarDialog::enterEvent(QEnterEvent* event) {
    // The pointer touched the strip a hidden bar leaves on the screen.
    if (created_)
        ShowHiddenBar(true);
    QWidget::enterEvent(event);
}

void CAppBarDialog::mousePressEvent(QMouseEvent* event) {
    // Passing true makes HitTest report the client area as HTCAPTION, so a press there starts a
    // drag, while one on the frame goes to QWidget.
    if (event->button() == Qt::LeftButton && HitTest(event->position().toPoint(), true) == HTCAPTION) {
        BeginDrag();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CAppBarDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        // Screen coordinates are needed because the edges and the outline are measured on the
        // screen. Ctrl is read at each move, so pressing it in mid-drag can switch to floating.
        DragTo(event->globalPosition().toPoint(), event->modifiers() & Qt::ControlModifier);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CAppBarDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button does not end the drag.
    if (dragging_ && event->button() == Qt::LeftButton) {
        EndDrag();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace glance
