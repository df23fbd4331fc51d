// The colour picker wrapper and the colour sample.
#include "cardkit/color_controls.h"

#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "uicontrols/chartui/chartui_ids.h"

#include <QPainter>

namespace cardkit {

namespace ids = chartui::colorselecter;

CColorSelecter::CColorSelecter() = default;

CColorSelecter::~CColorSelecter() = default;

// Replaces any control made earlier. False means no control is held: GetWidget then returns null,
// and the getters and setters work on the stored values alone.
bool CColorSelecter::Create(QWidget* parent, int id, const QPoint& at) {
    site_.reset();
    try {
        // The picker keeps its own fixed size; only its corner is placed.
        site_ = control::ControlSite::create(chartui::CLSID_ColorSelecter.toString(), parent,
                                             {.id = id, .rect = QRect(at, QSize(1, 1)), .visible = true});
    } catch (const framework::Exception&) {
        site_.reset();
        return false;
    }
    // Each property read and write goes through the dispatch pointer, so a control that offers
    // none is dropped here.
    if (!site_->dispatch()) {
        site_.reset();
        return false;
    }
    // Values set before Create have only been stored so far, and this hands them to the new
    // control. The setters swallow failures, so Create still returns true if the control refuses
    // one.
    SetClrCurrent(colour_);
    SetBTransparent(transparent_);
    return true;
}

QWidget* CColorSelecter::GetWidget() const { return site_ ? site_->widget() : nullptr; }

bool CColorSelecter::HasControl() const { return site_ != nullptr; }

// Asks the live control first. Its answer is not copied into colour_, so a later Create starts
// again from the last colour passed to SetClrCurrent.
COLORREF CColorSelecter::GetClrCurrent() const {
    if (site_) {
        try {
            return static_cast<COLORREF>(com::getProperty(site_->dispatch().get(), ids::clrCurrent).toInt32());
        } catch (const framework::Exception&) {
            // What was put last stands.
        }
    }
    return colour_;
}

void CColorSelecter::SetClrCurrent(COLORREF colour) {
    colour_ = colour;
    if (!site_) return;
    try {
        com::putProperty(site_->dispatch().get(), ids::clrCurrent, static_cast<int32_t>(colour));
    } catch (const framework::Exception&) {
        // The picker keeps its own colour; the wrapper answers the one asked for.
    }
}

bool CColorSelecter::GetBTransparent() const {
    if (site_) {
        try {
            return com::getProperty(site_->dispatch().get(), ids::bTransparent).toBool();
        } catch (const framework::Exception&) {}
    }
    return transparent_;
}

void CColorSelecter::SetBTransparent(bool transparent) {
    transparent_ = transparent;
    if (!site_) return;
    try {
        com::putProperty(site_->dispatch().get(), ids::bTransparent, transparent);
    } catch (const framework::Exception&) {}
}

// Does nothing without a control, so call it after Create has succeeded. The handler is attached
// to the current control and must be attached again after another Create.
void CColorSelecter::OnSelectColor(std::function<void()> handler) {
    if (site_) site_->onEvent(ids::SelectColor, [handler = std::move(handler)](control::EventArgs&) { handler(); });
}

void CColorSelecter::OnSelectTransparent(std::function<void()> handler) {
    if (site_)
        site_->onEvent(ids::SelectTransparent, [handler = std::move(handler)](control::EventArgs&) { handler(); });
}

CColorSample::CColorSample(QWidget* parent) : QWidget(parent) {}

void CColorSample::SetColor(COLORREF colour) {
    colour_ = colour;
    update();
}

void CColorSample::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // COLORREF keeps red in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    const QColor fill(colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    // The two-pixel white margin uses up any widget 4 pixels or less in width or height.
    if (inner.isEmpty()) return;
    painter.fillRect(inner, fill);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so a 16-pixel inner
    // area needs a 15-pixel rectangle to keep the frame inside the fill.
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
}

}  // namespace cardkit
