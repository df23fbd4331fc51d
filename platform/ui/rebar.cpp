/*
 * Lays out child widgets as bands in rows, from one ordered vector of bands; the grouping into
 * rows is derived from the order, the break bits and the visibility. A setter changes the vector
 * and then calls relayout, which works out each band's row and rectangle and places the children;
 * painting, hit tests and drags read those results. A press on a gripper records the band's index,
 * and the moves and the release go through dragTo, which regroups the rows or changes asked
 * widths. Indexes are positions in the vector, so reordering it makes earlier ones stale.
 */
#include "platform/ui/rebar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <set>

namespace ui {

namespace {

// Room above and below a band's child, and between a band's left edge and its gripper.
constexpr int kPad = 2;
constexpr int kTextPad = 4;  // room either side of a band's label

QColor lightOf(const QWidget& w) { return w.palette().color(QPalette::Light); }
QColor darkOf(const QWidget& w) { return w.palette().color(QPalette::Dark); }

}  // namespace

// The vertical policy is Fixed because the height follows from the rows: sizeHint adds them up,
// and relayout calls updateGeometry so that a parent layout asks again.
ReBar::ReBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ReBar::~ReBar() {
    // The children go after this object's own members: they must not reach it any more.
    for (const Band& band : bands_) {
        // Cuts the destroyed connection made in AddBand; its handler would erase from bands_,
        // which no longer exists when QWidget's destructor deletes the children.
        if (band.child)
            QObject::disconnect(band.child, nullptr, this, nullptr);
    }
}

// The child may be null: the band then takes its place in the row with nothing to show. The index
// returned is good only until bands are moved, dragged, restored or removed; FindBand gives the
// current one. Negative sizes count as 0.
int ReBar::AddBand(QWidget* child, unsigned style, int minChildWidth, int minChildHeight, int width) {
    Band band;
    band.child = child;
    band.style = style;
    band.minChild = QSize(std::max(0, minChildWidth), std::max(0, minChildHeight));
    band.width = std::max(0, width);
    if (child) {
        child->setParent(this);
        child->show();
        // A child deleted by its owner takes its band with it.
        connect(child, &QObject::destroyed, this, [this, child] {
            // The pointer is only compared here, since the widget part of the child is already
            // gone. The band must leave before relayout runs, which would otherwise set the
            // geometry of a dead widget.
            std::erase_if(bands_, [child](const Band& b) { return b.child == child; });
            if (dragging_ >= BandCount())
                dragging_ = -1;
            relayout();
        });
    }
    bands_.push_back(band);
    relayout();
    return BandCount() - 1;
}

int ReBar::FindBand(const QWidget* child) const {
    for (int i = 0; i < BandCount(); ++i) {
        // A null child matches nothing, so that a search for null does not return the first band
        // that has no child.
        if (child && bands_[i].child == child)
            return i;
    }
    return -1;
}

QWidget* ReBar::BandChild(int index) const {
    return index >= 0 && index < BandCount() ? bands_[index].child : nullptr;
}

unsigned ReBar::BandStyle(int index) const { return index >= 0 && index < BandCount() ? bands_[index].style : 0; }

QSize ReBar::MinChildSize(int index) const {
    return index >= 0 && index < BandCount() ? bands_[index].minChild : QSize();
}

int ReBar::BandWidth(int index) const { return index >= 0 && index < BandCount() ? bands_[index].width : 0; }

void ReBar::SetMinChildSize(int index, const QSize& size) {
    // An unchanged size returns before the handler is told, so a layout handler that sets the same
    // size again does not call itself without end.
    if (index < 0 || index >= BandCount() || bands_[index].minChild == size)
        return;
    bands_[index].minChild = size;
    relayout();
    changed();
}

// Relays out but does not tell the layout handler, unlike ShowBand and SetMinChildSize.
void ReBar::SetBandWidth(int index, int width) {
    if (index < 0 || index >= BandCount())
        return;
    bands_[index].width = std::max(0, width);
    relayout();
}

// The asked width is fixed from the header as it is now: with a gripper area of 12 and no label, a
// child width of 100 asks for 112. A label set later takes its room out of the child's part.
void ReBar::SetChildWidth(int index, int childWidth) {
    if (index >= 0 && index < BandCount())
        SetBandWidth(index, headerWidth(bands_[index]) + std::max(0, childWidth));
}

void ReBar::ShowBand(int index, bool show) {
    if (index < 0 || index >= BandCount() || bands_[index].visible == show)
        return;
    // Only the flag changes here; relayout hides or shows the child, and the other bands' grippers
    // may come or go with the number of shown bands.
    bands_[index].visible = show;
    relayout();
    changed();
}

void ReBar::SetBandText(int index, const QString& text) {
    if (index < 0 || index >= BandCount() || bands_[index].text == text)
        return;
    bands_[index].text = text;
    relayout();
}

QString ReBar::BandText(int index) const { return index >= 0 && index < BandCount() ? bands_[index].text : QString(); }

QRect ReBar::TextRect(int index) const {
    const QRect band = BandRect(index);
    if (band.isNull() || bands_[index].text.isEmpty())
        return {};
    const int left = band.x() + gripperAreaWidth(bands_[index]);
    // The width left after the gripper area is the text's advance plus kTextPad on both sides, so
    // centred text gets its room: a text 40 wide gives a rectangle 48 wide.
    return QRect(left, band.y() + kPad, headerWidth(bands_[index]) - gripperAreaWidth(bands_[index]),
                 band.height() - 2 * kPad);
}

bool ReBar::IsBandVisible(int index) const { return index >= 0 && index < BandCount() && bands_[index].visible; }

std::vector<std::vector<int>> ReBar::Rows() const {
    std::vector<std::vector<int>> rows;
    // A hidden band's break passes to the next shown band: hiding a band leaves the rows as they are.
    bool breakPending = false;
    for (int i = 0; i < BandCount(); ++i) {
        const Band& band = bands_[i];
        const bool breaks = (band.style & kBandBreak) != 0;
        if (!band.visible) {
            breakPending = breakPending || breaks;
            continue;
        }
        // The first shown band opens a row whatever its style, and a row is made only when a band
        // goes into it. No row is therefore empty, which relayout (row.size() - 1) and dragTo
        // (front()) depend on.
        if (rows.empty() || breaks || breakPending)
            rows.emplace_back();
        rows.back().push_back(i);
        breakPending = false;
    }
    return rows;
}

int ReBar::RowOf(int index) const { return index >= 0 && index < BandCount() ? bands_[index].row : -1; }

// Answers from the last relayout; a row of -1 marks a hidden band, whose rectangle is null.
QRect ReBar::BandRect(int index) const {
    return index >= 0 && index < BandCount() && bands_[index].row >= 0 ? bands_[index].rect : QRect();
}

QRect ReBar::GripperRect(int index) const {
    const QRect band = BandRect(index);
    if (band.isNull() || !hasGripper(bands_[index]))
        return {};
    return QRect(band.x() + kPad, band.y() + kPad, kGripperWidth, band.height() - 2 * kPad);
}

// The place `to` is counted after the band is taken out: with A B C, moving 0 to 2 gives B C A.
// The break bit travels with the band, so the rows may divide differently afterwards.
void ReBar::MoveBand(int from, int to) {
    if (from < 0 || from >= BandCount() || to < 0 || to >= BandCount() || from == to)
        return;
    Band band = bands_[from];
    bands_.erase(bands_.begin() + from);
    bands_.insert(bands_.begin() + to, band);
    relayout();
}

void ReBar::SizeToRect(const QRect& rect) {
    std::vector<std::vector<int>> rows = Rows();
    const auto total = [this, &rows] {
        int h = 0;
        for (const auto& row : rows) h += rowHeight(row);
        return h;
    };
    bool joined = false;
    // Rows of heights 26, 24 and 24 in a rectangle 50 high: 74 is too much, so the third joins the
    // second, and 26 + 24 fits. The total is taken anew each time because a joined row is as high
    // as its highest band. The rectangle's width plays no part.
    while (rows.size() > 1 && total() > rect.height()) {
        std::vector<int> last = rows.back();
        rows.pop_back();
        rows.back().insert(rows.back().end(), last.begin(), last.end());
        joined = true;
    }
    if (joined) {
        setRows(rows);
        changed();
    }
}

// Visibility, labels and minimum sizes are not written. To be read back, each band needs a child
// with a unique, non-empty object name that has no comma or semicolon in it. Two bands may give
// "tools,1,200;address,0,150".
std::string ReBar::SaveLayout() const {
    std::string text;
    for (const Band& band : bands_) {
        if (!text.empty())
            text += ';';
        text += (band.child ? band.child->objectName().toStdString() : std::string()) + ',' +
                ((band.style & kBandBreak) ? "1" : "0") + ',' + std::to_string(band.width);
    }
    return text;
}

bool ReBar::RestoreLayout(const std::string& text) {
    const QStringList entries = QString::fromStdString(text).split(QLatin1Char(';'));
    if (text.empty() || entries.size() != BandCount())
        return false;
    // The new order is built from copies and replaces bands_ only after the last entry has passed,
    // so a refusal at any point leaves the layout untouched.
    std::vector<Band> order;
    std::set<int> taken;
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(','));
        if (fields.size() != 3 || fields[0].isEmpty())
            return false;
        int found = -1;
        for (int i = 0; i < BandCount(); ++i) {
            if (bands_[i].child && bands_[i].child->objectName() == fields[0])
                found = i;
        }
        // A band named twice is refused. Together with the equal count checked above, this means
        // that every band is named exactly once and none gets lost.
        if (found < 0 || !taken.insert(found).second)
            return false;
        if (fields[1] != QLatin1String("0") && fields[1] != QLatin1String("1"))
            return false;
        bool ok = false;
        // Read as 64 bits so that a number too big for int is seen and refused by the range check
        // instead of being cut short by the cast.
        const qlonglong width = fields[2].toLongLong(&ok);
        if (!ok || width < 0 || width > INT_MAX)
            return false;
        // Starts from the present band, so its child, label, minimum size and visibility stay;
        // only the break bit and the width come from the text.
        Band band = bands_[found];
        band.style = fields[1] == QLatin1String("1") ? (band.style | kBandBreak) : (band.style & ~kBandBreak);
        band.width = static_cast<int>(width);
        order.push_back(band);
    }
    bands_ = std::move(order);
    relayout();
    changed();
    return true;
}

QSize ReBar::sizeHint() const {
    int w = 0, h = 0;
    for (const std::vector<int>& row : Rows()) {
        int rowWidth = 0;
        // Adds minimum widths, not asked ones: the hint is the least width at which each row still
        // fits.
        for (int i : row) rowWidth += minimumWidth(bands_[i]);
        w = std::max(w, rowWidth);
        h += rowHeight(row);
    }
    return {w, h};
}

// The width of 0 lets a parent make the rebar narrower than its bands need; relayout keeps their
// minimums and the row then runs past the right edge.
QSize ReBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool ReBar::hasGripper(const Band& band) const {
    // Tested first, so a band with both styles shows a gripper although mousePressEvent refuses to
    // drag it.
    if (band.style & kBandGripperAlways)
        return true;
    if (band.style & kBandFixedSize)
        return false;
    // A lone band has nothing to be dragged against.
    int shown = 0;
    for (const Band& b : bands_) shown += b.visible ? 1 : 0;
    return shown > 1;
}

int ReBar::gripperAreaWidth(const Band& band) const { return hasGripper(band) ? kGripperWidth + 2 * kPad : kPad; }

int ReBar::headerWidth(const Band& band) const {
    // With a gripper the area is 8 + 2 * 2 = 12, without one 2. A label 40 wide adds 48, so the
    // child of a band with a gripper starts 60 from the band's left edge.
    return gripperAreaWidth(band) + (band.text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(band.text) + 2 * kTextPad);
}

int ReBar::minimumWidth(const Band& band) const { return headerWidth(band) + band.minChild.width(); }

int ReBar::rowHeight(const std::vector<int>& row) const {
    int h = 0;
    for (int i : row) h = std::max(h, bands_[i].minChild.height());
    return h + 2 * kPad;
}

// Writes a grouping back into the band order and the break bits. The rows must hold every shown
// band once, by its present index; after the call those indexes no longer apply.
void ReBar::setRows(const std::vector<std::vector<int>>& rows) {
    // Hidden bands keep their place after the band they followed.
    std::vector<int> order;
    std::vector<bool> starts(bands_.size(), false);
    for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            order.push_back(row[k]);
            starts[row[k]] = k == 0;
        }
    }
    for (int i = 0; i < BandCount(); ++i) {
        if (bands_[i].visible)
            continue;
        auto at = order.begin();
        // Looks for the nearest earlier band already placed. Going up through the indexes puts
        // earlier hidden bands in first, so neighbours stay in order: with band 1 hidden and rows
        // {2}, {0}, the order becomes 2, 0, 1. With no earlier band it goes to the front.
        for (int j = i - 1; j >= 0; --j) {
            if (const auto found = std::find(order.begin(), order.end(), j); found != order.end()) {
                at = found + 1;
                break;
            }
        }
        order.insert(at, i);
    }
    std::vector<Band> next;
    for (int i : order) {
        Band band = bands_[i];
        // A hidden band keeps its own break for when it shows again.
        if (band.visible)
            band.style = starts[i] ? (band.style | kBandBreak) : (band.style & ~kBandBreak);
        next.push_back(band);
    }
    bands_ = std::move(next);
    relayout();
}

void ReBar::relayout() {
    // Cleared first because only shown bands are filled in below; a row still at -1 is what marks
    // a band as hidden for the rest of the class.
    for (Band& band : bands_) {
        band.row = -1;
        band.rect = QRect();
    }
    const int available = std::max(0, width());
    int y = 0;
    const std::vector<std::vector<int>> rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<int>& row = rows[r];
        const int h = rowHeight(row);
        std::vector<int> widths;
        // The upper bound is never below the minimum, as std::clamp requires, even when the rebar
        // is narrower than the band's minimum.
        for (int i : row) widths.push_back(std::clamp(bands_[i].width, minimumWidth(bands_[i]), std::max(minimumWidth(bands_[i]), available)));
        // Too wide: the bands before the last give way to what the last asks for, the nearest
        // first, down to their minimum.
        const auto used = [&widths](size_t count) {
            long long sum = 0;
            for (size_t k = 0; k < count; ++k) sum += widths[k];
            return sum;
        };
        const size_t last = row.size() - 1;
        long long excess = used(last) + widths[last] - available;
        // Example: 500 available, asked 200, 200, 300, minimums 60, 60, 100. The excess is 200;
        // the middle band gives 140 and stops at 60, the first gives the other 60 and keeps 140,
        // and the last has its 300.
        for (size_t k = last; excess > 0 && k-- > 0;) {
            const int give = static_cast<int>(std::min<long long>(excess, widths[k] - minimumWidth(bands_[row[k]])));
            widths[k] -= give;
            excess -= give;
        }
        // The last band fills the row, whether that is more or less than it asked for, but never
        // goes below its minimum.
        widths[last] = std::max(minimumWidth(bands_[row[last]]), static_cast<int>(available - used(last)));
        int x = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            Band& band = bands_[row[k]];
            band.row = static_cast<int>(r);
            band.rect = QRect(x, y, widths[k], h);
            x += widths[k];
        }
        y += h;
    }
    for (Band& band : bands_) {
        if (!band.child)
            continue;
        if (band.row < 0) {
            band.child->hide();
            continue;
        }
        const int header = headerWidth(band);
        const int inner = band.rect.height() - 2 * kPad;
        // The size hint serves only when no minimum height was given, and the clamp keeps it
        // inside the row. A child of 20 in a row with 26 inside the pads sits 3 below the upper
        // pad.
        int childHeight = band.minChild.height() > 0 ? band.minChild.height() : band.child->sizeHint().height();
        childHeight = std::clamp(childHeight, 0, inner);
        band.child->setGeometry(band.rect.x() + header, band.rect.y() + kPad + (inner - childHeight) / 2,
                                std::max(0, band.rect.width() - header), childHeight);
        // Runs at every relayout, so a child hidden directly comes back; ShowBand is the way to
        // keep one hidden.
        band.child->show();
    }
    updateGeometry();
    update();
}

// Called after bands_ and the rectangles are up to date, so the handler may read the layout or
// save it.
void ReBar::changed() {
    if (layoutChanged_)
        layoutChanged_();
}

void ReBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto etchedVertical = [&](int x, int top, int bottom) {
        p.setPen(darkOf(*this));
        p.drawLine(x, top, x, bottom);
        p.setPen(lightOf(*this));
        p.drawLine(x + 1, top, x + 1, bottom);
    };
    for (int i = 0; i < BandCount(); ++i) {
        const Band& band = bands_[i];
        if (band.row < 0)
            continue;
        // Band borders: a line left of every band that does not start its row, one under each row.
        if (band.rect.x() > 0)
            etchedVertical(band.rect.x() - 1, band.rect.top() + 1, band.rect.bottom() - 1);
        p.setPen(darkOf(*this));
        p.drawLine(band.rect.left(), band.rect.bottom(), band.rect.right(), band.rect.bottom());
        if (const QRect label = TextRect(i); !label.isNull()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, band.text);
        }
        const QRect grip = GripperRect(i);
        if (grip.isNull())
            continue;
        // Two ridges, light on the left and dark on the right: the reverse of the etched line
        // between bands, so they look raised.
        for (int x : {grip.x() + 1, grip.x() + 4}) {
            p.setPen(lightOf(*this));
            p.drawLine(x, grip.top(), x, grip.bottom());
            p.setPen(darkOf(*this));
            p.drawLine(x + 1, grip.top(), x + 1, grip.bottom());
        }
    }
}

void ReBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ReBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        for (int i = 0; i < BandCount(); ++i) {
            // Tested apart from the gripper, since kBandGripperAlways may give a fixed band one.
            if (bands_[i].style & kBandFixedSize)
                continue;
            const QRect grip = GripperRect(i);
            // The whole strip left of the child is the gripper's.
            if (!grip.isNull() && QRect(BandRect(i).topLeft(), QSize(headerWidth(bands_[i]), BandRect(i).height()))
                                      .contains(event->position().toPoint())) {
                dragging_ = i;
                // Keeps the pointer's distance from the band's edge so that the band does not
                // jump: pressed at 206 on a band at 200, the offset is 6, and a pointer at 156
                // later means a left edge at 150.
                dragOffset_ = event->position().toPoint().x() - BandRect(i).x();
                if (dragStarted_)
                    dragStarted_(i);
                event->accept();
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void ReBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        dragTo(event->position().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ReBar::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ >= 0 && event->button() == Qt::LeftButton) {
        dragTo(event->position().toPoint());
        // Cleared before the handler is told, so that it sees the drag as over. It is told on each
        // release, even when the band did not move.
        dragging_ = -1;
        changed();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ReBar::dragTo(const QPoint& pos) {
    std::vector<std::vector<int>> rows = Rows();
    const int r = RowOf(dragging_);
    if (r < 0)
        return;
    // Remembered because setRows reorders bands_; regroup finds the band's new index through its
    // child.
    const QWidget* child = bands_[dragging_].child;
    const int rowCount = static_cast<int>(rows.size());
    // Stays on the band's own row when the pointer is in the rebar but on no row; -1 and rowCount
    // stand for a new row above and below.
    int target = r;
    if (pos.y() < 0) {
        target = -1;
    } else if (pos.y() >= height()) {
        target = rowCount;
    } else {
        for (int k = 0; k < rowCount; ++k) {
            const QRect first = bands_[rows[k].front()].rect;
            if (pos.y() >= first.top() && pos.y() <= first.bottom())
                target = k;
        }
    }
    // Where among the bands of another row the pointer falls: after those whose middle it passed.
    const auto placeIn = [&](const std::vector<int>& row) {
        // The bands lie left to right, so the number of middles passed is also the place to insert
        // at: middles at 50, 150 and 300 with the pointer at 200 give place 2.
        int place = 0;
        for (int i : row) {
            if (i != dragging_ && bands_[i].rect.center().x() < pos.x())
                ++place;
        }
        return place;
    };
    const auto regroup = [&] {
        // A row that lost its only band is dropped here, after the moves, so that the row numbers
        // used by them stay valid.
        std::erase_if(rows, [](const std::vector<int>& row) { return row.empty(); });
        setRows(rows);
        dragging_ = FindBand(child);
        changed();
    };
    if (target != r) {
        const bool alone = rows[r].size() == 1;
        // A band alone in the first or last row has nowhere new to go above or below it.
        if (alone && ((target == -1 && r == 0) || (target == rowCount && r == rowCount - 1)))
            return;
        if (target == -1) {
            // Taken out before the new row goes in at the front, which would shift r by one.
            std::erase(rows[r], dragging_);
            rows.insert(rows.begin(), {dragging_});
        } else if (target == rowCount) {
            std::erase(rows[r], dragging_);
            rows.push_back({dragging_});
        } else {
            const int place = placeIn(rows[target]);
            std::erase(rows[r], dragging_);
            rows[target].insert(rows[target].begin() + place, dragging_);
        }
        regroup();
        return;
    }
    std::vector<int>& row = rows[r];
    const int at = static_cast<int>(std::find(row.begin(), row.end(), dragging_) - row.begin());
    // Along its row the band changes places when its left edge is pushed onto the gripper of the
    // band before it, or past the left edge of the band after it.
    const int left = pos.x() - dragOffset_;
    int place = at;
    // With the band before it at 100 and a header of 12, a left edge at 112 or less changes the
    // places. The label counts as part of that header.
    if (at > 0 && left <= bands_[row[at - 1]].rect.x() + headerWidth(bands_[row[at - 1]]))
        place = at - 1;
    else if (at + 1 < static_cast<int>(row.size()) && left >= bands_[row[at + 1]].rect.x())
        place = at + 1;
    if (place != at) {
        row.erase(row.begin() + at);
        row.insert(row.begin() + place, dragging_);
        regroup();
        return;
    }
    // The first band's left edge is the row's own edge, so there is no band to size against.
    if (at == 0)
        return;
    // Along the row the gripper is the edge between this band and the one before it.
    Band& previous = bands_[row[at - 1]];
    Band& current = bands_[dragging_];
    // The right edge is held, so what one band gains the other loses. From 0 to 500 with minimums
    // 60 and 100, a left edge at 150 gives 150 and 350; at 450 the second would get 50, so it is
    // held at 100 and the first gets 400.
    const int right = current.rect.x() + current.rect.width();
    int previousWidth = std::max(minimumWidth(previous), left - previous.rect.x());
    int currentWidth = right - previous.rect.x() - previousWidth;
    if (currentWidth < minimumWidth(current)) {
        currentWidth = minimumWidth(current);
        previousWidth = std::max(minimumWidth(previous), right - currentWidth - previous.rect.x());
    }
    // Moves that leave the width as it is, such as those beyond a minimum, neither lay out again
    // nor tell the handler.
    if (previousWidth == previous.rect.width())
        return;
    previous.width = previousWidth;
    if (at + 1 < static_cast<int>(row.size()))
        current.width = currentWidth;
    relayout();
    changed();
}

}  // namespace ui
