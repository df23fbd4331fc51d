/*
 * Shows a docked bar that draws its own caption and close button, holds one child widget and can
 * be resized by dragging a strip on its inner edge. The client widget turns mouse events into
 * calls on the bar: a press that HitTest accepts starts tracking, moves shift a rubber line within
 * limits, and the release adds the distance dragged to the bar's size. The size changes only at
 * the end of a drag, through applySize, which fixes it on the dock. Caption, button and child
 * rectangles all derive from insideRect, so they follow the docking side together. Create has to
 * come before any drag, because the limits are measured in the frame. The bar also holds a band
 * object and its site, and lets go of them in a set order.
 */
#include "torvek/app/bars/explorer_bar.h"

#include "platform/com/control/control_site.h"
#include "platform/com/object_with_site.h"
#include "platform/ui/event_guard.h"
#include "programkit/object_model.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace torvek {
namespace {

// An etched frame: a shadow line with a light line inside and below it.
void drawEtchedEdge(QPainter& p, const QRect& r, const QPalette& palette) {
    // Both lines stay inside r, as drawRect covers one pixel more than the size it is given: with
    // r ten wide from 0, the shadow line spans 0 to 8 and the light one 1 to 9. Below two pixels
    // the adjusted sizes would turn negative.
    if (r.width() < 2 || r.height() < 2)
        return;
    p.setPen(palette.color(QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -2, -2));
    p.setPen(palette.color(QPalette::Light));
    p.drawRect(r.adjusted(1, 1, -1, -1));
}

QIcon closeGlyph() {
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(1.5, 1.5), QPointF(8.5, 8.5));
    p.drawLine(QPointF(8.5, 1.5), QPointF(1.5, 8.5));
    return QIcon(pixmap);
}

// Windows-style rectangles (right and bottom exclusive) are what the layout rules are written in.
QRect fromEdges(int left, int top, int right, int bottom) {
    // The right edge is not part of the rectangle: edges 2 and 10 give a width of 8. Edges that
    // cross give an empty rectangle, not a negative one.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

}  // namespace

// The bar's client area: caption, close button, child and the splitter strip.
class CExplorerBar::Client : public QWidget {
public:
    explicit Client(CExplorerBar& bar) : QWidget(&bar), bar_(bar) {
        // Without tracking, moves arrive only while a button is down, and the cursor would not
        // change over the splitter strip.
        setMouseTracking(true);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QRect caption = bar_.CaptionRect();
        drawEtchedEdge(p, caption, palette());
        drawEtchedEdge(p, bar_.insideRect(), palette());
        p.setFont(font());
        p.setPen(palette().color(QPalette::ButtonText));
        // The button is 8 narrower than its caption square, so taking off its width and 8 more
        // ends the text where that square begins in a caption along the top.
        const QRect text = caption.adjusted(10, 3, -bar_.CloseButtonRect().width() - 8, -3);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, windowTitle());
    }
    void resizeEvent(QResizeEvent*) override { bar_.layoutClient(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint point = event->position().toPoint();
        if (bar_.tracking_) {
            // Something else took the mouse during the drag, so the release may never arrive here.
            // The drag is dropped and the size stays as it was.
            if (QWidget::mouseGrabber() != this) {
                bar_.stopTracking(false);
                return;
            }
            bar_.trackTo(point);
            return;
        }
        const int hit = bar_.HitTest(point);
        // Kept in screen coordinates, like the end point, so their difference stays right even if
        // the client moves.
        bar_.start_ = bar_.current_ = mapToGlobal(point);
        if (hit == kHitLeftEdge || hit == kHitRightEdge)
            setCursor(Qt::SplitHCursor);
        else if (hit == kHitTopEdge || hit == kHitBottomEdge)
            setCursor(Qt::SplitVCursor);
        else
            unsetCursor();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || bar_.tracking_) {
            QWidget::mousePressEvent(event);
            return;
        }
        const QPoint point = event->position().toPoint();
        const int hit = bar_.HitTest(point);
        // Outside the strip the press is handled as in any other widget.
        if (hit == 0) {
            QWidget::mousePressEvent(event);
            return;
        }
        bar_.start_ = bar_.current_ = mapToGlobal(point);
        bar_.startTracking(hit, point);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (bar_.tracking_ && event->button() == Qt::LeftButton) {
            bar_.stopTracking(true);
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    CExplorerBar& bar_;
};

CExplorerBar::CExplorerBar() {
    // Closable only: the user can neither move the bar nor float it.
    setFeatures(QDockWidget::DockWidgetClosable);
    // The caption is drawn inside the client; the dock's own title bar stays empty.
    auto* noTitle = new QWidget(this);
    noTitle->setFixedSize(0, 0);
    setTitleBarWidget(noTitle);
    client_ = new Client(*this);
    QFont captionFont(QStringLiteral("MS UI Gothic"));
    captionFont.setPointSize(9);
    client_->setFont(captionFont);
    setWidget(client_);

    closeButton_ = new QToolButton(client_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setProperty("controlId", kCloseButtonBarId);
    closeButton_->setProperty("commandId", kCmdCloseBar);
    closeButton_->setAutoRaise(true);
    closeButton_->setIcon(closeGlyph());
    closeButton_->setIconSize(QSize(10, 10));
    // The close button only hides the bar: the frame's remembered band stays as it was.
    connect(closeButton_, &QToolButton::clicked, this, [this] { hide(); });
}

CExplorerBar::~CExplorerBar() {
    // A drag still going is ended without applying it, which gives the mouse back. The client
    // still exists here, as child widgets are deleted after this body.
    if (tracking_)
        stopTracking(false);
    ReleaseBand();
}

bool CExplorerBar::Create(QMainWindow* frame, Qt::DockWidgetArea side, int width, int height, int id,
                          bool keepDocked) {
    if (!frame)
        return false;
    frame_ = frame;
    side_ = side;
    id_ = id;
    keepDocked_ = keepDocked;
    // All three sizes start equal. Later a drag changes the bar and docked sizes, and
    // CalcDynamicLayout the floating one.
    barSize_ = dockedSize_ = floatingSize_ = QSize(width, height);
    // The frame's saveState and restoreState tell docks apart by object name, so the id has to
    // differ between bars.
    setObjectName(QStringLiteral("ExplorerBar%1").arg(id));
    setAllowedAreas(side);
    frame->addDockWidget(side, this);
    applySize();
    return true;
}

// Null only forgets the child; the widget itself is neither hidden nor deleted.
void CExplorerBar::SetChild(QWidget* child) {
    child_ = child;
    if (child) {
        child->setParent(client_);
        // Setting a parent hides a widget, so it has to be shown again.
        child->show();
        layoutClient();
    }
}

void CExplorerBar::SetCaption(const std::string& text) {
    const QString title = QString::fromStdString(text);
    // The title is stored twice: Caption reads the dock's, and the client paints its own.
    setWindowTitle(title);
    client_->setWindowTitle(title);
    client_->update();
}

std::string CExplorerBar::Caption() const { return windowTitle().toStdString(); }

int CExplorerBar::ClientWidth() const { return client_->width(); }

QSize CExplorerBar::CalcDynamicLayout(int length, unsigned mode) {
    // Docked requests are answered first and ignore the length. A stretched one gets 32767 along
    // the side and the docked size across it.
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
        if (mode & LM_STRETCH)
            return (mode & LM_HORZ) ? QSize(32767, dockedSize_.height()) : QSize(dockedSize_.width(), 32767);
        return dockedSize_;
    }
    if (mode & LM_MRUWIDTH)
        return floatingSize_;
    // The length replaces one side of the floating size: from 200 by 300, a length of 250 gives
    // 200 by 250 with LM_LENGTHY and 250 by 300 without. With keepDocked_ set, the docked size
    // takes the same change.
    if (mode & LM_LENGTHY) {
        floatingSize_.setHeight(length);
        if (keepDocked_)
            dockedSize_.setHeight(length);
    } else {
        floatingSize_.setWidth(length);
        if (keepDocked_)
            dockedSize_.setWidth(length);
    }
    return floatingSize_;
}

QRect CExplorerBar::insideRect() const {
    // Leaves out four pixels on the edge facing the frame's centre, where the splitter lies.
    // Docked right, a client 200 wide gives left 4 and width 196; docked left, it gives left 0 and
    // width 196.
    QRect r = fromEdges(0, 0, client_->width(), client_->height());
    switch (side_) {
    case Qt::TopDockWidgetArea: r.setBottom(r.bottom() - 4); break;
    case Qt::BottomDockWidgetArea: r.setTop(r.top() + 4); break;
    case Qt::RightDockWidgetArea: r.setLeft(r.left() + 4); break;
    default: r.setRight(r.right() - 4); break;
    }
    return r;
}

QRect CExplorerBar::CaptionRect() const {
    const QRect inside = insideRect();
    // Docked at the top or bottom, the caption is a column at the left end; otherwise it is a row
    // along the top. It shrinks with the bar when there is less room than kCaptionHeight.
    if (side_ == Qt::TopDockWidgetArea || side_ == Qt::BottomDockWidgetArea)
        return QRect(inside.left(), inside.top(), std::min(kCaptionHeight, inside.width()), inside.height());
    return QRect(inside.left(), inside.top(), inside.width(), std::min(kCaptionHeight, inside.height()));
}

QRect CExplorerBar::CloseButtonRect() const {
    const QRect caption = CaptionRect();
    QRect square;
    if (side_ == Qt::TopDockWidgetArea || side_ == Qt::BottomDockWidgetArea)
        square = QRect(caption.left(), caption.top(), kCaptionHeight, kCaptionHeight);
    else
        square = QRect(caption.left() + caption.width() - kCaptionHeight, caption.top(), kCaptionHeight, kCaptionHeight);
    // Four pixels off each side leave the button 8 smaller than the caption is high.
    return square.adjusted(4, 4, -4, -4);
}

QRect CExplorerBar::ChildRect() const {
    const QRect inside = insideRect();
    // Right and bottom are computed from the width and height because QRect's own right() and
    // bottom() are one less than the exclusive edges fromEdges expects.
    const int l = inside.left(), t = inside.top(), r = inside.left() + inside.width(), b = inside.top() + inside.height();
    if (side_ == Qt::TopDockWidgetArea || side_ == Qt::BottomDockWidgetArea)
        return fromEdges(l + kCaptionHeight, t + 1, r - 2, b - 2);
    // The margins keep the child off the etched frame. Docked left with a client 200 wide, the
    // inside is 196 wide, so the child runs from 1 to 194 and is 193 wide.
    return fromEdges(l + 1, t + kCaptionHeight, r - 2, b - 2);
}

void CExplorerBar::layoutClient() {
    closeButton_->setGeometry(CloseButtonRect());
    // The child may have been deleted elsewhere; the pointer is then null and only the button is
    // placed.
    if (QWidget* child = child_.data())
        child->setGeometry(ChildRect());
    client_->update();
}

int CExplorerBar::HitTest(QPoint p) const {
    if (isFloating())
        return 0;
    const int w = client_->width(), h = client_->height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return 0;
    // Only the edge towards the frame's centre can be dragged, so each side has one possible
    // answer besides 0.
    switch (side_) {
    case Qt::BottomDockWidgetArea: return p.y() < kSplitterWidth ? kHitTopEdge : 0;
    case Qt::TopDockWidgetArea: return p.y() >= h - kSplitterWidth ? kHitBottomEdge : 0;
    case Qt::RightDockWidgetArea: return p.x() < kSplitterWidth ? kHitLeftEdge : 0;
    default: return p.x() >= w - kSplitterWidth ? kHitRightEdge : 0;
    }
}

QRect CExplorerBar::dockAreaRect(Qt::DockWidgetArea area) const {
    QRect united;
    // The result is in the frame's coordinates, which is why only its direct children are looked
    // at. Hidden and floating docks take no room and do not count.
    for (QDockWidget* dock : frame_->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
        if (dock->isVisible() && !dock->isFloating() && frame_->dockWidgetArea(dock) == area)
            united = united.united(dock->geometry());
    }
    if (!united.isNull())
        return united;
    // An empty dock area lies along the central widget's edge.
    const QRect centre = frame_->centralWidget() ? frame_->centralWidget()->geometry() : frame_->rect();
    // The rectangle has no thickness but a true position, so startTracking can measure from it
    // just as from a filled area.
    switch (area) {
    case Qt::RightDockWidgetArea: return QRect(centre.left() + centre.width(), centre.top(), 0, centre.height());
    case Qt::LeftDockWidgetArea: return QRect(centre.left(), centre.top(), 0, centre.height());
    case Qt::TopDockWidgetArea: return QRect(centre.left(), centre.top(), centre.width(), 0);
    default: return QRect(centre.left(), centre.top() + centre.height(), centre.width(), 0);
    }
}

QPoint CExplorerBar::toScreen(QPoint clientPoint) const { return client_->mapToGlobal(clientPoint); }

QPoint CExplorerBar::fromScreen(QPoint screenPoint) const { return client_->mapFromGlobal(screenPoint); }

void CExplorerBar::startTracking(int hit, QPoint clientPoint) {
    const int w = client_->width(), h = client_->height();
    // The limits are kept in the client's coordinates, the same as the mouse points trackTo
    // compares with them.
    const auto frameToClient = [this](QPoint p) { return client_->mapFrom(frame_, p); };
    switch (hit) {
    case kHitRightEdge: {
        trackRect_ = QRect(w - kSplitterWidth, 0, kSplitterWidth, h);
        const QRect right = dockAreaRect(Qt::RightDockWidgetArea);
        minX_ = kMinimumAcross;
        // The drag stops kMinimumAlong short of the opposite dock area: if that begins at 700 in
        // the client's coordinates, the limit is 700 - kMinimumAlong.
        maxX_ = frameToClient(right.topLeft()).x() - kMinimumAlong;
        // Equal limits lock the other axis, so the line moves only across the bar.
        minY_ = maxY_ = clientPoint.y();
        break;
    }
    case kHitLeftEdge: {
        trackRect_ = QRect(0, 0, kSplitterWidth, h);
        const QRect left = dockAreaRect(Qt::LeftDockWidgetArea);
        // Growing to the left means smaller x, so this limit is normally negative: the opposite
        // area lies left of the client's origin.
        minX_ = frameToClient(QPoint(left.left() + left.width(), left.top())).x() + kMinimumAlong;
        maxX_ = w - kMinimumAcross;
        minY_ = maxY_ = clientPoint.y();
        break;
    }
    case kHitBottomEdge: {
        trackRect_ = QRect(0, h - kSplitterWidth, w, kSplitterWidth);
        const QRect bottom = dockAreaRect(Qt::BottomDockWidgetArea);
        minY_ = kMinimumAcross;
        maxY_ = frameToClient(bottom.topLeft()).y() - kMinimumAlong;
        minX_ = maxX_ = clientPoint.x();
        break;
    }
    default: {
        trackRect_ = QRect(0, 0, w, kSplitterWidth);
        const QRect top = dockAreaRect(Qt::TopDockWidgetArea);
        minY_ = frameToClient(QPoint(top.left(), top.top() + top.height())).y() + kMinimumAlong;
        maxY_ = h - kMinimumAcross;
        minX_ = maxX_ = clientPoint.x();
        break;
    }
    }
    tracking_ = true;
    hitCode_ = hit;
    // With the grab, moves and the release reach the client even when the pointer is far outside
    // it, as it is whenever the bar grows.
    client_->grabMouse();
    showTrackingRect(true);
}

void CExplorerBar::trackTo(QPoint clientPoint) {
    // In a narrow frame the upper limit can fall below the lower one, which std::clamp does not
    // allow. The range then shrinks to the lower limit.
    const int x = std::clamp(clientPoint.x(), minX_, std::max(minX_, maxX_));
    const int y = std::clamp(clientPoint.y(), minY_, std::max(minY_, maxY_));
    // The last point is taken back from screen coordinates, so the line is redrawn only when it
    // really moves.
    const QPoint previous = fromScreen(current_);
    current_ = toScreen(QPoint(x, y));
    if ((hitCode_ == kHitTopEdge || hitCode_ == kHitBottomEdge) && y != previous.y()) {
        // Centres the strip on the pointer.
        trackRect_.moveTop(y - kSplitterWidth / 2);
        showTrackingRect(true);
    } else if ((hitCode_ == kHitLeftEdge || hitCode_ == kHitRightEdge) && x != previous.x()) {
        trackRect_.moveLeft(x - kSplitterWidth / 2);
        showTrackingRect(true);
    }
}

void CExplorerBar::CancelMode() {
    // Ends a drag from outside and keeps the size reached so far, unlike a lost grab, which drops
    // it.
    if (tracking_)
        stopTracking(true);
}

void CExplorerBar::stopTracking(bool apply) {
    tracking_ = false;
    // The grab may already have gone to another widget, whose hold must not be released.
    if (QWidget::mouseGrabber() == client_)
        client_->releaseMouse();
    showTrackingRect(false);
    if (!apply)
        return;
    // Moving away from the docking side makes the bar larger: on the right edge, from 500 to 540
    // adds 540 - 500 = 40; on the left edge, from 500 to 460 adds 500 - 460 = 40.
    switch (hitCode_) {
    case kHitTopEdge: barSize_.rheight() += start_.y() - current_.y(); break;
    case kHitBottomEdge: barSize_.rheight() += current_.y() - start_.y(); break;
    case kHitLeftEdge: barSize_.rwidth() += start_.x() - current_.x(); break;
    case kHitRightEdge: barSize_.rwidth() += current_.x() - start_.x(); break;
    default: return;
    }
    dockedSize_ = barSize_;
    applySize();
}

void CExplorerBar::applySize() {
    // A fixed size across the docking side: the bar's width is the bar's, not the frame's layout's.
    // Both minimum lengths are set (the caption's along the side), or the dock's layout puts its own
    // unset minimum there.
    if (side_ == Qt::LeftDockWidgetArea || side_ == Qt::RightDockWidgetArea) {
        setMinimumSize(barSize_.width(), kCaptionHeight);
        setMaximumSize(barSize_.width(), QWIDGETSIZE_MAX);
    } else {
        setMinimumSize(kCaptionHeight, barSize_.height());
        setMaximumSize(QWIDGETSIZE_MAX, barSize_.height());
    }
    resize(barSize_);
    // The client is sized and laid out at once, without waiting for the frame's layout to run.
    client_->resize(barSize_);
    layoutClient();
}

void CExplorerBar::showTrackingRect(bool show) {
    if (!show) {
        if (trackLine_)
            trackLine_->hide();
        return;
    }
    QWidget* top = client_->window();
    // Made on the first drag and only hidden afterwards. It belongs to the top-level window, not
    // the client, so that it can be drawn beyond the bar.
    if (!trackLine_)
        trackLine_ = new QRubberBand(QRubberBand::Line, top);
    trackLine_->setGeometry(QRect(client_->mapTo(top, trackRect_.topLeft()), trackRect_.size()));
    trackLine_->show();
    trackLine_->raise();
}

void CExplorerBar::SetBand(std::unique_ptr<control::ControlSite> site, com::Ptr<ITKExplorerBand> band,
                           std::string displayName, std::string progId) {
    site_ = std::move(site);
    band_ = std::move(band);
    displayName_ = std::move(displayName);
    progId_ = std::move(progId);
}

com::Ptr<com::IUnknown> CExplorerBar::BandObject() const {
    // The band comes first, then the site's object; with neither, the answer is null.
    if (band_)
        return com::Ptr<com::IUnknown>(band_.get());
    return site_ ? site_->object() : com::Ptr<com::IUnknown>();
}

void CExplorerBar::ReleaseBand() {
    if (band_) {
        ui::guarded(ui::silentBecause("a band that fails to let go of its site is released all the same; the bar is closing"), [&] {
            com::Ptr<com::IObjectWithSite> withSite;
            // The band is told to drop its site while the site still exists, so site_ is reset
            // last. An object without this interface is simply released. After a first call band_
            // is null, so calling again skips this step.
            if (com::SUCCEEDED(band_->QueryInterface(com::IObjectWithSite::iid, withSite.putVoid())) && withSite)
                withSite->SetSite(nullptr);
        });
    }
    band_ = nullptr;
    child_ = nullptr;
    site_.reset();
}

}  // namespace torvek
