// The map item.
#include "cardkit/map_item.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"

#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/ui/message_box.h"

#include <QPainter>
#include <QWidget>

namespace cardkit {

namespace {

namespace ids = chartview::lumvix;
// The engine control's member that hands out a record's spot object.
constexpr com::DISPID kGetCardSpotObject = 0x22;

}  // namespace

// Hosts a live map control inside a card item and keeps it in step with the item's rectangle, font
// and record. GetControl makes the control on demand for record loads and saves and for drawing
// outside design mode; Remove drops the site and the dispatch together. UpdateBindData fills the
// map through the document's engine and leaves the recordset it is given unused. Draw either shows
// the control's widget or, when printing, paints a picture fetched from it.
const framework::ClassInfo CTKMapItemObj::classCTKMapItemObj{
    "CTKMapItemObj", 0, 0,
    [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKMapItemObj>()); }};

CTKMapItemObj::CTKMapItemObj() { SetItemType(kItemMap); }

CTKMapItemObj::CTKMapItemObj(const CRect& position) : CTKRectItemObj(position) {
    SetItemType(kItemMap);
    property_.caption = "ﾏｯﾌﾟ";
    property_.fillOn = 1;
    property_.borderStyle = kBorderSunken;
}

CTKMapItemObj::~CTKMapItemObj() { Remove(); }

void CTKMapItemObj::Remove() {
    // The reference to the control goes first, while the site that hosts it still exists.
    dispatch_ = nullptr;
    site_.reset();
}

QRect CTKMapItemObj::GetCtrlRect(CTKCardView* view) const {
    CRect inner = GetInnerRect();
    // Shrinks the inner rectangle by one unit on each side before it is mapped to the view. The
    // view must not be null here.
    inner.InflateRect(-1, -1);
    const CRect r = view->DocToClient(inner);
    // QRect takes a width and a height, hence the differences; normalized() covers a mapping that
    // turns a side negative.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).normalized();
}

com::Ptr<com::IDispatch> CTKMapItemObj::ExistingControl() const { return dispatch_; }

com::Ptr<com::IDispatch> CTKMapItemObj::GetControl() {
    if (site_ && dispatch_) return dispatch_;
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    // Draw comes here on every paint outside design mode, so without the flag a failed creation
    // would bring up the message box again and again.
    if (!view || creationFailed_) return nullptr;
    Remove();
    try {
        site_ = control::ControlSite::create(chartview::kLumvixProgId, view,
                                             {.id = kMapControlId, .rect = GetCtrlRect(view), .visible = true});
        dispatch_ = site_->dispatch();
        // A missing dispatch is thrown so that it takes the same cleanup and message path as a
        // failed creation.
        if (!dispatch_) throw com::OleException(com::E_NOINTERFACE);
        com::putProperty(dispatch_.get(), ids::BackColor, int32_t{0x01000000});
        com::putProperty(dispatch_.get(), ids::bAutoRedirectScale, true);
        com::putProperty(dispatch_.get(), ids::bContainerMenu, false);
        com::putProperty(dispatch_.get(), ids::bDrawInterrupt, true);
        com::putProperty(dispatch_.get(), ids::ScrollBars, false);
        com::putProperty(dispatch_.get(), ids::bDispSpotLabel, false);
    } catch (const framework::Exception&) {
        Remove();
        // Set before the box opens, so a repaint arriving while it is up returns null instead of
        // opening a second one.
        creationFailed_ = true;
        ui::messageBox(kMsgMapControlFailed, ui::Buttons::Ok);
        return nullptr;
    }
    // Font changes made before the control existed returned early from OnChangeFont, so the item's
    // font is applied now.
    OnChangeFont();
    return dispatch_;
}

QWidget* CTKMapItemObj::GetCtrl() const { return site_ ? site_->widget() : nullptr; }

void CTKMapItemObj::OnChangeFont() {
    if (!dispatch_) return;
    const LogFont& f = property_.logFont;
    com::FontDescription d;
    d.name = f.faceName;
    // CY is a fixed-point number scaled by 10000: a height of 12 is passed as 120000.
    d.size = com::CY{static_cast<int64_t>(f.height) * 10000};
    d.weight = static_cast<int16_t>(f.weight == kFontWeightBold ? 700 : 400);
    d.charset = 128;
    d.italic = f.italic != 0;
    d.underline = f.underline != 0;
    d.strikethrough = false;
    try {
        const com::Ptr<com::IFontDisp> font = com::createFont(d);
        com::putProperty(dispatch_.get(), ids::Font, com::Variant(static_cast<com::IDispatch*>(font.get())));
    } catch (const framework::Exception&) {
        // The control keeps the font it had.
    }
}

void CTKMapItemObj::MoveTo(const CRect& position, CTKCardView* view) {
    CTKItemObj::MoveTo(position, view);
    // Nothing to move before the control exists; GetControl computes the rectangle afresh when it
    // creates one.
    if (site_ && view) site_->setRect(GetCtrlRect(view));
}

void CTKMapItemObj::UpdateBindData(bool save, dao::Recordset*) {
    // Each record load allows one new attempt after a failed creation; a save leaves the flag as
    // it is.
    if (!save) creationFailed_ = false;
    const com::Ptr<com::IDispatch> map = GetControl();
    if (map && !save) {
        try {
            // The previous record's spots go first, so a record without a spot object leaves none
            // of them on the map.
            com::call(map.get(), ids::DeleteSpotAll);
            const CTKCardDoc* doc = GetDocument();
            const com::Ptr<com::IUnknown> engine = doc ? doc->GetUnkDBMEngine() : nullptr;
            com::Ptr<com::IDispatch> engineDispatch;
            // The document hands the engine out as IUnknown, while calling a member by its number
            // needs IDispatch. Without an engine or that interface the pointer stays null and no
            // spot is added.
            if (engine) engine->QueryInterface(com::IDispatch::iid, engineDispatch.putVoid());
            if (engineDispatch) {
                const com::Variant spot = com::call(engineDispatch.get(), kGetCardSpotObject,
                                                    static_cast<int16_t>(doc->GetSpotType()), doc->GetCardID());
                if (const com::Ptr<com::IDispatch> s = spot.toDispatch()) {
                    com::call(map.get(), ids::AddSpotObject, com::Variant(s.get()));
                    com::call(map.get(), ids::SetSpotObjectCenter, com::Variant(s.get()), true);
                }
                com::call(map.get(), ids::Refresh);
            }
        } catch (const framework::Exception&) {
            // The map shows what it got.
        }
    }
    SetDirtyFlag(false);
}

void CTKMapItemObj::Draw(QPainter& painter, CTKCardView* view) {
    if (!view) return;
    if (view->IsDesign()) {
        // The control is only hidden, so leaving design mode shows the same one again; GetCtrl
        // never creates one.
        if (QWidget* w = GetCtrl()) w->hide();
        DrawFrame(painter, view, &property_.caption);
        return;
    }
    const std::string none;
    DrawFrame(painter, view, &none);
    const com::Ptr<com::IDispatch> map = GetControl();
    if (!map) return;
    if (QWidget* w = GetCtrl()) w->show();
    if (!view->IsPrinting()) {
        // Any screen draw drops the picture, so the next print job fetches a fresh one.
        printPicture_.reset();
        return;
    }
    if (!printPicture_) {
        try {
            const com::Variant picture = com::getProperty(map.get(), ids::Picture);
            const com::Ptr<com::IDispatch> p = picture.toDispatch();
            printPicture_ = p ? com::pictureImage(p.get()) : QImage();
        } catch (const framework::Exception&) {
            // A null image still counts as a value: later pages do not ask the control again, and
            // the test below leaves them with just the frame.
            printPicture_ = QImage();
        }
    }
    const CRect inner = GetInnerRect();
    const QRect target(inner.left, inner.top, inner.Width(), inner.Height());
    if (printPicture_->isNull()) return;
    // Save and restore keep the clip from affecting whatever is painted next with the same
    // painter.
    painter.save();
    painter.setClipRect(target);
    painter.drawImage(target, *printPicture_);
    painter.restore();
}

}  // namespace cardkit
