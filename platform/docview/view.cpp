// The view bases.
#include "platform/docview/view.h"

#include "platform/docview/document.h"
#include "platform/docview/print.h"
#include "platform/ui/widget_ids.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace docview {

uint32_t View::hWnd() { return ui::widgetId(this); }

View::View(QWidget* parent) : QWidget(parent) {
    // The framework's print commands belong to the view that draws the pages.
    onCommand(kFilePrint, [this] { filePrint(*this); });
    onCommand(kFilePrintPreview, [this] { filePrintPreview(*this); });
}

View::~View() {
    // document_ is null for a view that was never attached or has been detached; only an attached
    // one has to leave its document.
    if (document_)
        document_->RemoveView(this);
}

bool View::Create(QWidget* parent, int id, const CreateContext& context) {
    setParent(parent);
    id_ = id;
    // Attached before OnCreate runs, so an override can already reach its document through
    // GetDocument().
    if (context.document)
        context.document->AddView(this);
    if (!OnCreate(context)) {
        if (document_)
            document_->RemoveView(this);
        return false;
    }
    return true;
}

bool View::OnCreate(const CreateContext&) { return true; }
// The first update carries no sender and no object, so an OnUpdate override must accept null for
// both.
void View::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void View::OnUpdate(View*, long, QObject*) { update(); }
void View::OnActivateView(bool, View*, View*) {}
bool View::OnPreparePrinting(PrintInfo&) { return true; }
void View::OnBeginPrinting(QPainter&, PrintInfo&) {}
void View::OnPrint(QPainter&, PrintInfo&) {}
void View::OnEndPrinting(QPainter&, PrintInfo&) {}

ScrollView::ScrollView(QWidget* parent)
    : View(parent), horizontal_(new QScrollBar(Qt::Horizontal, this)), vertical_(new QScrollBar(Qt::Vertical, this)) {
    connect(horizontal_, &QScrollBar::valueChanged, this, [this] { update(); });
    connect(vertical_, &QScrollBar::valueChanged, this, [this] { update(); });
    // total_ is still the invalid QSize of -1 by -1, which overflows nothing, so both bars start
    // hidden.
    updateBars();
}

void ScrollView::SetScrollSizes(QSize total, QSize page, QSize line) {
    total_ = total.expandedTo(QSize(0, 0));
    // A size is empty when either side is zero or less, and is then replaced whole. A total of
    // 1000 by 500 alone gives a page of 100 by 50 and, from that, a line of 10 by 5.
    page_ = page.isEmpty() ? total_ / 10 : page;
    line_ = line.isEmpty() ? page_ / 10 : line;
    updateBars();
}

QPoint ScrollView::GetScrollPosition() const { return {horizontal_->value(), vertical_->value()}; }

void ScrollView::ScrollToPosition(QPoint position) {
    // QScrollBar clamps the value to its range, and the repaint follows from valueChanged, so an
    // unchanged position draws nothing.
    horizontal_->setValue(position.x());
    vertical_->setValue(position.y());
}

QSize ScrollView::viewportSize() const {
    return {width() - (vertical_->isVisible() ? vertical_->sizeHint().width() : 0),
            height() - (horizontal_->isVisible() ? horizontal_->sizeHint().height() : 0)};
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    updateBars();
}

void ScrollView::updateBars() {
    const int barWidth = vertical_->sizeHint().width();
    const int barHeight = horizontal_->sizeHint().height();
    // A bar is needed when the document overflows; one bar can make the other needed.
    bool needH = total_.width() > width();
    bool needV = total_.height() > height();
    // With bars 15 thick, a 190 by 150 document in a 200 by 100 window needs the vertical bar;
    // that leaves 185 of width, so the horizontal one is needed too. The next line does the same
    // the other way, and no third pass can change the result.
    needH = needH || (needV && total_.width() > width() - barWidth);
    needV = needV || (needH && total_.height() > height() - barHeight);
    const int viewW = width() - (needV ? barWidth : 0);
    const int viewH = height() - (needH ? barHeight : 0);

    horizontal_->setVisible(needH);
    vertical_->setVisible(needV);
    horizontal_->setGeometry(0, height() - barHeight, viewW, barHeight);
    vertical_->setGeometry(width() - barWidth, 0, barWidth, viewH);
    // The largest position puts the document's far edge at the view's edge: 190 wide in 185 gives
    // 0 to 5. A shrinking range also pulls the current position back inside it.
    horizontal_->setRange(0, std::max(0, total_.width() - viewW));
    vertical_->setRange(0, std::max(0, total_.height() - viewH));
    horizontal_->setPageStep(std::max(1, page_.width()));
    vertical_->setPageStep(std::max(1, page_.height()));
    horizontal_->setSingleStep(std::max(1, line_.width()));
    vertical_->setSingleStep(std::max(1, line_.height()));
}

}  // namespace docview
