/*
 * Lays out a child widget that may be wider than its pager and moves it sideways between two arrow
 * buttons. A new child, border, size or scroll step ends in relayout(), which alone places the
 * child and the arrows and brings pos_ back into range. The band class on top answers the pager's
 * width question from its own content. CreateBand() asks for the child only after Create(),
 * because the creation step may be what builds it.
 */
#include "desktop/glance/band_object.h"

#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace glance {

namespace {
constexpr int kArrowWidth = 12;
constexpr int kScrollStep = 24;
}  // namespace

CSysPagerCtrl::CSysPagerCtrl() {
    left_ = new QToolButton(this);
    left_->setArrowType(Qt::LeftArrow);
    left_->setAutoRepeat(true);
    left_->hide();
    right_ = new QToolButton(this);
    right_->setArrowType(Qt::RightArrow);
    right_->setAutoRepeat(true);
    right_->hide();
    connect(left_, &QToolButton::clicked, this, [this] { scrollBy(-1); });
    connect(right_, &QToolButton::clicked, this, [this] { scrollBy(1); });
}

CSysPagerCtrl::~CSysPagerCtrl() = default;

bool CSysPagerCtrl::Create(QWidget* parent, const QRect& rect, int id) {
    setParent(parent);
    id_ = id;
    setGeometry(rect);
    // Runs while the pager is still hidden, since setParent() hides a widget; it is shown only
    // once its content is complete.
    if (!OnCreate()) {
        hide();
        return false;
    }
    show();
    return true;
}

bool CSysPagerCtrl::OnPagerScroll(NMPGSCROLL*) { return false; }
bool CSysPagerCtrl::OnPagerCalcSize(NMPGCALCSIZE*) { return false; }

void CSysPagerCtrl::SetChild(QWidget* child) {
    child_ = child;
    if (child_) {
        child_->setParent(this);
        child_->show();
        left_->raise();
        right_->raise();
    }
    pos_ = 0;
    relayout();
}

void CSysPagerCtrl::SetBorder(int pixels) {
    border_ = std::max(0, pixels);
    relayout();
}

// Reads the explicit hidden flag, because isVisible() would be false for both arrows while a
// parent is hidden.
bool CSysPagerCtrl::ArrowsShown() const { return !left_->isHidden() || !right_->isHidden(); }

QSize CSysPagerCtrl::sizeHint() const {
    NMPGCALCSIZE calc{PGF_CALCWIDTH, 0, 0};
    const bool answered = const_cast<CSysPagerCtrl*>(this)->OnPagerCalcSize(&calc);
    const QSize child = child_ ? child_->sizeHint() : QSize();
    return QSize((answered ? calc.iWidth : child.width()) + 2 * border_, child.height() + 2 * border_);
}

void CSysPagerCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CSysPagerCtrl::relayout() {
    if (!child_)
        return;
    // The child's own width goes in first, so a hook that declines leaves it standing and its
    // answer need not be checked.
    NMPGCALCSIZE calc{PGF_CALCWIDTH, child_->sizeHint().width(), 0};
    OnPagerCalcSize(&calc);
    const int inner = width() - 2 * border_;
    const int childWidth = std::max(calc.iWidth, 0);
    const int height = std::max(0, this->height() - 2 * border_);
    const int overflow = childWidth - inner;
    if (overflow <= 0) {
        pos_ = 0;
        left_->hide();
        right_->hide();
    } else {
        // The view between the arrows shows part of the child; each arrow shows while there is
        // more to see on its side.
        const int room = std::max(0, inner - 2 * kArrowWidth);
        // With no border, a pager 200 wide and a child of 300 give room = 200 - 24 = 176, so pos_
        // runs from 0 to 124: the sixth step of 24 would reach 144 and is cut to 124.
        pos_ = std::clamp(pos_, 0, std::max(0, childWidth - room));
        left_->setGeometry(border_, border_, kArrowWidth, height);
        right_->setGeometry(border_ + inner - kArrowWidth, border_, kArrowWidth, height);
        left_->setVisible(pos_ > 0);
        right_->setVisible(pos_ < childWidth - room);
        left_->setEnabled(pos_ > 0);
        right_->setEnabled(pos_ < childWidth - room);
    }
    // The left arrow's strip stays reserved even at pos_ 0, where that arrow is hidden, so the
    // child does not shift when it appears.
    const int origin = overflow <= 0 ? border_ : border_ + kArrowWidth;
    child_->setGeometry(origin - pos_, border_, childWidth, height);
    left_->raise();
    right_->raise();
}

void CSysPagerCtrl::scrollBy(int dir) {
    NMPGSCROLL scroll{dir, kScrollStep};
    OnPagerScroll(&scroll);
    // A negative amount from the hook counts as 0 and cannot reverse the direction; relayout()
    // then limits the position.
    pos_ += dir * std::max(0, scroll.iScroll);
    relayout();
}

bool CBandObject::OnPagerCalcSize(NMPGCALCSIZE* size) {
    if (!size || !(size->dwFlag & PGF_CALCWIDTH))
        return false;
    QSize band;
    GetBandSize(band);
    size->iWidth = band.width();
    return true;
}

bool CBandObject::CreateBand(QWidget* collection, const QRect& rect, int id) {
    if (!Create(collection, rect, id))
        return false;
    SetBorder(0);
    SetChild(GetChildWnd());
    SetForwardMouse(true);
    return true;
}

bool CBandObject::OnCmdMsg(int) { return false; }

bool CBandObject::OnUpdateCmdUI(CCmdUI&) { return false; }

}  // namespace glance
