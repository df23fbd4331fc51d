// The card view's selection and its mapping between card units and device pixels.
#include "cardkit/card_view.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_tool.h"
#include "cardkit/item_obj.h"
#include "cardkit/ole_field_item.h"

#include "cardkit/page_text.h"
#include "cardkit/update_hints.h"

#include "geostore/mul_div.h"
#include "platform/dao/database.h"
#include "platform/docview/print.h"
#include "platform/framework/clock.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <map>

namespace cardkit {

namespace {

// The printer paper codes forms store, as page sizes; other codes leave the printer's own.
QPageSize::PageSizeId pageSizeOf(int16_t code, bool& known) {
    // The A4 returned for an unknown code is a filler; the caller has to look at known before
    // using it.
    known = true;
    switch (code) {
    case 1: return QPageSize::Letter;
    case 5: return QPageSize::Legal;
    case 8: return QPageSize::A3;
    case 9: return QPageSize::A4;
    case 11: return QPageSize::A5;
    case 12: return QPageSize::B4;
    case 13: return QPageSize::B5;
    default: known = false; return QPageSize::A4;
    }
}

// One inch is 25.4 mm. Tenths of a millimetre become card units by 100/254, whole millimetres by
// 1000/254.
constexpr int kTenthMmPerInch = 254;

}  // namespace

ItemListHint::~ItemListHint() = default;

CTKCardView::CTKCardView(QWidget* parent) : docview::ScrollView(parent) { RegisterCommands(); }

CTKCardView::~CTKCardView() = default;

// Null when no document is attached or when it is of another class, so callers test the result.
CTKCardDoc* CTKCardView::GetDocument() const { return dynamic_cast<CTKCardDoc*>(docview::View::GetDocument()); }

bool CTKCardView::IsSelected(const CTKItemObj* item) const {
    return std::find(selection_.begin(), selection_.end(), item) != selection_.end();
}

// An item is held once: selecting it again moves it to the chosen end, so [A, B, C] with A added
// becomes [B, C, A]. The last item is the one DrawCard marks out when it draws the handles, which
// is why the whole selection is redrawn and not just the new item. A null item without add simply
// clears the selection.
void CTKCardView::Select(CTKItemObj* item, bool add, bool head) {
    if (!add) ClearSelection();
    if (!item) return;
    if (auto it = std::find(selection_.begin(), selection_.end(), item); it != selection_.end()) selection_.erase(it);
    selection_.insert(head ? selection_.begin() : selection_.end(), item);
    currentProperty_ = item->GetProperty();
    for (CTKItemObj* selected : selection_) InvalObj(selected);
}

void CTKCardView::ClearSelection() {
    std::vector<CTKItemObj*> old;
    old.swap(selection_);
    for (CTKItemObj* item : old) InvalObj(item);
}

// A pinned resolution above 0 replaces the screen's on both axes, and with it all the view's
// conversions between card units and pixels.
int CTKCardView::dpiX() const { return pinnedDpi_ > 0 ? pinnedDpi_ : logicalDpiX(); }

int CTKCardView::dpiY() const { return pinnedDpi_ > 0 ? pinnedDpi_ : logicalDpiY(); }

// Scroll positions are pixels, so they are subtracted after scaling. At 96 dpi and 100 units to
// the inch, x = 200 gives 192, and with a scroll of 50 the result is 142.
CPoint CTKCardView::DocToClient(CPoint p) const {
    const QPoint scroll = GetScrollPosition();
    return {geostore::mulDivOrMinusOne(p.x, dpiX(), kDocUnitsPerInch) - scroll.x(),
            geostore::mulDivOrMinusOne(p.y, dpiY(), kDocUnitsPerInch) - scroll.y()};
}

// The reverse order: the scroll is added first, so 142 with a scroll of 50 is 192 pixels, or 200
// units. At 96 dpi a pixel is slightly more than one unit, so some card positions can't be hit by
// a pixel.
CPoint CTKCardView::ClientToDoc(CPoint p) const {
    const QPoint scroll = GetScrollPosition();
    return {geostore::mulDivOrMinusOne(p.x + scroll.x(), kDocUnitsPerInch, dpiX()),
            geostore::mulDivOrMinusOne(p.y + scroll.y(), kDocUnitsPerInch, dpiY())};
}

// Both corners are converted on their own, so rectangles that share an edge on the card share it
// on the screen too; a width may vary by a pixel with the position.
CRect CTKCardView::DocToClient(const CRect& r) const { return {DocToClient(r.TopLeft()), DocToClient(r.BottomRight())}; }

CRect CTKCardView::ClientToDoc(const CRect& r) const { return {ClientToDoc(r.TopLeft()), ClientToDoc(r.BottomRight())}; }

// Besides asking for a repaint this makes the item's property the current one and refreshes the
// title. The margin for the handles is added just while the item is selected, so code that
// deselects an item should call this first.
void CTKCardView::InvalObj(CTKItemObj* item) {
    if (!item) return;
    CRect r = DocToClient(item->GetPosition());
    r.NormalizeRect();
    // The handles' squares reach outside the item.
    if (active_ && IsSelected(item)) {
        r.left -= 4;
        r.top -= 5;
        r.right += 5;
        r.bottom += 4;
    }
    r.InflateRect(1, 1);
    update(QRect(r.left, r.top, r.Width(), r.Height()));
    currentProperty_ = item->GetProperty();
    UpdateTitle();
}

}  // namespace cardkit

namespace cardkit {

void CTKCardView::ComputePageSize() {
    // The default size holds when there is no document or no printer object; the print offset then
    // keeps its former value.
    CSize size{kDefaultPageWidth, kDefaultPageHeight};
    CPoint offset = printOffset_;
    const CTKCardDoc* doc = GetDocument();
    // Without an installed printer the page is the file printer's, the one a print job then uses.
    if (std::unique_ptr<QPrinter> printer = doc ? docview::jobPrinter(doc->GetTitle()) : nullptr) {
        // The form's paper and orientation go into this job's own layout, never into a setting of
        // the whole process.
        bool known = false;
        const QPageSize::PageSizeId id = pageSizeOf(doc->GetPaperSize(), known);
        if (known) printer->setPageSize(QPageSize(id));
        // Size and orientation are set before the printable area is read, since both change it.
        printer->setPageOrientation(doc->GetOrientation() == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF printable = printer->pageLayout().paintRect(QPageLayout::Millimeter);
        const int32_t widthMm = static_cast<int32_t>(printable.width());
        const int32_t heightMm = static_cast<int32_t>(printable.height());
        // Whole millimetres to card units: 200 mm gives 200 * 1000 / 254, about 787. The fraction
        // of a millimetre was cut off above.
        const int32_t paperWidth = geostore::mulDivOrMinusOne(widthMm, 1000, kTenthMmPerInch);
        const int32_t paperHeight = geostore::mulDivOrMinusOne(heightMm, 1000, kTenthMmPerInch);
        std::array<int32_t, 4> m = doc->GetMargins();
        // Margins are stored in tenths of a millimetre, so 254 becomes 100 units. Their order is
        // left, top, right, bottom.
        for (int32_t& v : m) v = geostore::mulDivOrMinusOne(v, 100, kTenthMmPerInch);
        // Margins that leave no page keep one unit each way, so the page count never divides by 0.
        size = {std::max<int32_t>(1, paperWidth - m[0] - m[2]), std::max<int32_t>(1, paperHeight - m[1] - m[3])};
        offset = {m[0], m[1]};
    }
    // The offset is stored before the size test because it can change alone: margins of 100 left
    // and 50 right leave the same width as 50 and 100, but the page prints elsewhere.
    printOffset_ = offset;
    if (size == pageSize_) return;
    // The new size has to be in place before the count, which divides by the page height.
    pageSize_ = size;
    pageCount_ = CalcPageCount();
    SetPageScrollSize(pageSize_, pageCount_);
}

// The lowest bottom edge decides: at a page height of 1000, a bottom of 2300 gives 2 + 1 = 3
// pages, and a bottom of exactly 1000 already gives 2. A card without items has one page.
int CTKCardView::CalcPageCount() const {
    int32_t lowest = 0;
    if (const CTKCardDoc* doc = GetDocument())
        for (const auto& item : doc->GetObjects()) lowest = std::max(lowest, item->GetPosition().bottom);
    return static_cast<int>(lowest / std::max<int32_t>(1, pageSize_.cy)) + 1;
}

// The scroll range leaves room around the pages. For a page of 800 by 1000 pixels and two pages,
// the total is 1200 by 2200, a page step 720 by 900 and a line step 24 by 30. A page step of nine
// tenths keeps a strip of the previous view in sight.
void CTKCardView::SetPageScrollSize(CSize page, int pages) {
    const int32_t px = geostore::mulDivOrMinusOne(page.cx, dpiX(), kDocUnitsPerInch);
    const int32_t py = geostore::mulDivOrMinusOne(page.cy, dpiY(), kDocUnitsPerInch);
    const QSize total(std::max(px, py) * 6 / 5, py / 5 + py * pages);
    const QSize step(px * 9 / 10, py * 9 / 10);
    const QSize line(step.width() / 30, step.height() / 30);
    SetScrollSizes(total, step, line);
    update();
}

// Replaces the first occurrence and leaves later ones as text.
void CTKCardView::ReplaceString(std::string& text, const std::string& token, const std::string& value) {
    if (const size_t at = text.find(token); at != std::string::npos) text.replace(at, token.size(), value);
}

// Each token is filled in once, so "%p of %p" on page 3 becomes "3 of %p". Without a document %f
// and %n turn into empty text. In design mode %c stays as typed, since the coordinates come from
// the card being viewed.
std::string CTKCardView::FormatString(const std::string& text, int page) {
    if (text.empty()) return {};
    std::string out = text;
    CTKCardDoc* doc = GetDocument();
    const bool design = IsDesign();
    std::string file, name;
    if (doc) {
        if (design) {
            file = doc->GetPathName();
            name = doc->GetFormName();
        } else {
            if (const dao::Database* db = doc->GetDaoDatabase()) file = db->name();
            name = doc->GetCardName();
        }
    }
    const framework::DateTime now = framework::localDateTime();
    char date[32], time[32], number[16];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d ", now.year, now.month, now.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d ", now.hour, now.minute, now.second);
    std::snprintf(number, sizeof number, "%d", page);
    ReplaceString(out, "%f", file);
    ReplaceString(out, "%n", name);
    ReplaceString(out, "%d", date);
    ReplaceString(out, "%t", time);
    ReplaceString(out, "%p", number);
    if (!design && doc) ReplaceString(out, "%c", doc->GetLongitudeString() + "  " + doc->GetLatitudeString());
    return out;
}

void CTKCardView::UpdateTitle() {
    CTKCardDoc* doc = GetDocument();
    if (!doc || IsDesign()) return;
    std::string title = doc->GetCardName();
    if (doc->IsCardDirty()) title += " * ";
    // This runs on each repaint in view mode, so the title is set just when it differs.
    if (title != doc->GetTitle()) doc->SetTitle(title);
}

void CTKCardView::OnInitialUpdate() {
    ComputePageSize();
    LogFont font;
    font.faceName = kDefaultItemFace;
    font.weight = kFontWeightNormal;
    font.charSet = 128;  // the Shift-JIS character set
    font.height = kDefaultItemPoints;
    CTKItemProperty::SetDefaultFont(font);
    docview::ScrollView::OnInitialUpdate();
}

void CTKCardView::OnUpdate(docview::View*, long hint, QObject* object) {
    UpdateTitle();
    // Null when the hint carries no object or one of another type; the cases below have to allow
    // for that.
    const auto* list = dynamic_cast<ItemListHint*>(object);
    switch (hint) {
    case kHintItem:
        InvalObj(hintItem(object));
        break;
    case kHintItems:
        for (CTKItemObj* item : list ? list->items : selection_) InvalObj(item);
        break;
    case kHintDeselectItems:
        // Removing from the selection while looping over that same vector would invalidate the
        // loop, so a hint that carries the view's own selection is skipped.
        if (list && &list->items != &selection_)
            for (CTKItemObj* item : list->items) {
                // Invalidated while still selected, so that the area includes the handles that are
                // about to vanish.
                InvalObj(item);
                RemoveSelection(item);
            }
        break;
    case kHintResetSelection:
        // The pointers are dropped without being followed, so this also works when the items are
        // already gone; the full repaint replaces the redraw of single items.
        selection_.clear();
        update();
        break;
    default:
        update();
        break;
    }
}

namespace {
// Red is in the lowest byte: 0x00FF0000 is pure blue.
QColor colorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

void CTKCardView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPoint scroll = GetScrollPosition();
    // The translation is set before the scale and therefore counts in pixels, like the scroll
    // position.
    painter.translate(-scroll.x(), -scroll.y());
    painter.scale(dpiX() / double(kDocUnitsPerInch), dpiY() / double(kDocUnitsPerInch));
    const QRect r = event->rect();
    // QRect's right and bottom are inclusive, so one is added to get the exclusive edges of CRect:
    // pixels 10 to 19 become 10 to 20.
    DrawCard(painter, ClientToDoc(CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1)), false);
}

bool CTKCardView::focusNextPrevChild(bool next) {
    if (IsDesign()) return docview::ScrollView::focusNextPrevChild(next);
    std::vector<QWidget*> controls;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) controls.push_back(w);
    }
    // The item list's order is the tab order, whatever order the controls were made in (on first
    // drawing, or when the tab order command moved items to the end); other children come last.
    if (const CTKCardDoc* doc = GetDocument()) {
        // Numbers the controls by their item's place in the list. A widget that belongs to no item
        // gets the map's size as its place, and the stable sort keeps such widgets in their own
        // order.
        std::map<QWidget*, std::size_t> place;
        std::size_t index = 0;
        for (const auto& item : doc->GetObjects())
            if (QWidget* w = item->GetCtrl()) place.emplace(w, index++);
        const auto placeOf = [&](QWidget* w) {
            const auto found = place.find(w);
            return found == place.end() ? place.size() : found->second;
        };
        std::stable_sort(controls.begin(), controls.end(),
                         [&](QWidget* a, QWidget* b) { return placeOf(a) < placeOf(b); });
    }
    QWidget* focus = QApplication::focusWidget();
    // The focus may sit in a widget inside a control, so the control that contains it counts as
    // the current one.
    auto at = std::find_if(controls.begin(), controls.end(),
                           [focus](QWidget* w) { return w == focus || (focus && w->isAncestorOf(focus)); });
    // With the focus outside these controls the key is taken and nothing moves.
    if (at == controls.end()) return true;
    const auto index = static_cast<std::size_t>(at - controls.begin());
    const std::size_t n = controls.size();
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from dropping below
    // 0: with three controls, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    controls[next ? (index + 1) % n : (index + n - 1) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

CTKItemObj* CTKCardView::GetActiveItemObj() const {
    const CTKCardDoc* doc = GetDocument();
    if (!doc || !activeItem_) return nullptr;
    // The stored pointer is compared by address and not followed until it is found in the
    // document, so a removed item gives null.
    for (const auto& item : doc->GetObjects())
        if (item.get() == activeItem_) return activeItem_;
    return nullptr;
}

void CTKCardView::DrawCard(QPainter& painter, const CRect& area, bool printing) {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    CRect clip = area;
    clip.InflateRect(2, 2);
    printing_ = printing;
    // Clears the flag on each way out of the function, also when an item's drawing throws.
    struct PrintingReset {
        bool& flag;
        ~PrintingReset() { flag = false; }
    } printingReset{printing_};
    DrawBackground(painter, clip, printing);
    if (!printing && showGrid_ && IsDesign()) DrawGrid(painter, clip);
    if (!IsDesign() && doc->GetObjects().empty()) {
        painter.save();
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(kMsgNoItems));
        painter.restore();
    }
    // Items are drawn in list order, so later ones cover earlier ones. Handles follow directly
    // after their own item, and a later item that overlaps them can cover them too.
    for (const auto& item : doc->GetObjects()) {
        if (!item->Intersects(clip)) continue;
        item->Draw(painter, this);
        if (active_ && !printing && IsDesign() && IsSelected(item.get()))
            item->DrawHandle(painter, this, TrackerState::selected, selection_.back() == item.get());
    }
    // Items may have moved since the last count. SetPageScrollSize asks for another repaint, so it
    // must run just when the count changes, or painting would never come to rest.
    if (const int pages = CalcPageCount(); pages != pageCount_) {
        pageCount_ = pages;
        SetPageScrollSize(pageSize_, pageCount_);
    }
    // The current tool's tracking outlines stay over the card through a repaint.
    if (!printing && IsDesign())
        if (CTKTool* tool = CTKTool::FindTool(CTKTool::c_toolCmd)) tool->OnDraw(this, painter);
    if (!IsDesign()) UpdateTitle();
}

void CTKCardView::DrawBackground(QPainter& painter, const CRect& clip, bool printing) {
    const CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    // The picture, when the form has one, is tiled in place of the colour.
    const COleFieldItem* picture = doc->GetBackgroundPicture();
    // A form with a picture gets no colour fill, even where the picture itself is left out of the
    // print.
    if (!picture && !(printing && doc->GetNotPrintPaint()))
        painter.fillRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()), colorOf(doc->GetBackgroundColor()));
    if (printing && doc->GetNotPrintPicture()) return;
    if (!picture || !picture->HasObject()) return;
    // Tiles at the picture's natural size from the card's origin, whatever the clip.
    const int32_t w = geostore::mulDivOrMinusOne(picture->GetExtentX(), 10, 254);
    // Extents are in hundredths of a millimetre: 2540 is one inch, or 100 units.
    const int32_t h = geostore::mulDivOrMinusOne(picture->GetExtentY(), 10, 254);
    // Keeps the divisions below from dividing by 0 and also stops at the -1 of a failed
    // conversion.
    if (w <= 0 || h <= 0) return;
    // Starts with the tile that holds the clip's left edge. For a clip from 150 to 420 and tiles
    // 100 wide, i runs from 1 to 4, which covers 100 to 500.
    for (int32_t i = clip.left / w; i < (clip.right + w + 1) / w; ++i)
        for (int32_t j = clip.top / h; j < (clip.bottom + h + 1) / h; ++j) picture->Draw(painter, QRect(i * w, j * h, w, h));
}

void CTKCardView::DrawGridUnit(QPainter& painter, const CRect& clip) {
    const int32_t gx = gridSize_.cx, gy = gridSize_.cy;
    // Dots closer than 3 units would run together and cost much drawing, so none are drawn.
    if (gx < 3 || gy < 3) return;
    // Dots lie at multiples of the grid size counted from the card's origin, so a partial repaint
    // meets the dots already there.
    for (int32_t i = clip.left / gx; i < (clip.right + gx + 1) / gx; ++i)
        for (int32_t j = clip.top / gy; j < (clip.bottom + gy + 1) / gy; ++j) painter.fillRect(QRect(i * gx, j * gy, 1, 1), Qt::black);
}

void CTKCardView::DrawGrid(QPainter& painter, const CRect& clip) {
    DrawGridUnit(painter, clip);
    const int32_t w = pageSize_.cx, h = pageSize_.cy;
    const QColor grid = colorOf(gridColor_);
    // Pages lie below one another without a gap: page n starts at (n - 1) * h.
    for (int n = 1; n <= pageCount_; ++n) {
        const int32_t y0 = (n - 1) * h;
        painter.save();
        QPen dashed(grid, 0, Qt::DashLine);
        painter.setPen(dashed);
        painter.drawLine(w / 2, y0, w / 2, y0 + h);
        painter.drawLine(0, y0 + h / 2, w, y0 + h / 2);
        painter.setPen(QPen(grid, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(0, y0, w, h));
        const QString label = QString(" %1 ").arg(n);
        // A text's bounding box starts above the baseline, so its top is negative; subtracting it
        // puts the top of the box exactly on the page's upper edge.
        const QRect box = painter.fontMetrics().boundingRect(label).translated(0, y0 - painter.fontMetrics().boundingRect(label).top());
        painter.fillRect(box, grid);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
        painter.restore();
    }
}

bool CTKCardView::OnPreparePrinting(docview::PrintInfo& info) {
    info.minPage = 1;
    // Counted afresh, because pageCount_ is brought up to date while drawing and may lag behind
    // the items.
    info.maxPage = CalcPageCount();
    return docview::DoPreparePrinting(info, this);
}

void CTKCardView::OnPrint(QPainter& painter, docview::PrintInfo& info) {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    const int n = info.currentPage;
    const int32_t w = pageSize_.cx, h = pageSize_.cy;
    painter.save();
    // The resolution of the device being printed on, not the view's own, which may be pinned.
    const double dpiX = painter.device()->logicalDpiX(), dpiY = painter.device()->logicalDpiY();
    // Scaled before the translation, so the offsets that follow are in card units, unlike in
    // paintEvent.
    painter.scale(dpiX / kDocUnitsPerInch, dpiY / kDocUnitsPerInch);
    // The window origin: page n's top at the top margin.
    painter.translate(printOffset_.x, printOffset_.y - (n - 1) * h);
    // With a height of 1000, page 2 covers 1000 to 2000; at a top margin of 50 the translation is
    // 50 - 1000 = -950, which brings its first line to 50.
    const CRect page(0, (n - 1) * h, w, n * h);
    for (int i = 0; i < 3; ++i) PrintPageHeader(painter, page, FormatString(doc->GetHeaders()[i], n), i);
    painter.save();
    // The clip holds for the body alone: the inner save and restore lift it again, so that header
    // and footer can lie in the margins.
    painter.setClipRect(QRect(page.left, page.top, page.Width(), page.Height()));
    DrawCard(painter, page, true);
    painter.restore();
    for (int i = 0; i < 3; ++i) PrintPageFooter(painter, page, FormatString(doc->GetFooters()[i], n), i);
    painter.restore();
}

}  // namespace cardkit
