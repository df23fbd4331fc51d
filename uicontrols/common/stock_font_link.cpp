#include "uicontrols/common/stock_font_link.h"

namespace uicontrols {

class StockFontLink::Sink : public com::Object<Sink, com::IPropertyNotifySink> {
public:
    explicit Sink(StockFontLink* owner) : owner_(owner) {}
    void forget() { owner_ = nullptr; }
    com::HRESULT OnChanged(com::DISPID) override {
        if (owner_) owner_->changed();
        return com::S_OK;
    }
    com::HRESULT OnRequestEdit(com::DISPID) override { return com::S_OK; }

private:
    StockFontLink* owner_;
};

StockFontLink::StockFontLink(control::ControlCore& control) : control_(control), sink_(com::make<Sink>(this)) {}

StockFontLink::~StockFontLink() {
    link_.unadvise();
    sink_->forget();  // the font may still hold the sink for a while
}

void StockFontLink::follow() {
    com::Ptr<com::IDispatch> font = control_.font();
    if (font.get() == followed_) return;
    link_.unadvise();
    followed_ = font.get();
    // A font object without change notices cannot be followed; the control still takes new ones.
    if (font) link_.advise(font.get(), com::IPropertyNotifySink::iid, sink_->identity());
}

void StockFontLink::changed() {
    control_.setModified();
    ui::guarded(control::kHostEventHandler, [&] { control_.firePropertyChangedEvent(control::DISPID_FONT); });
}

}  // namespace uicontrols
