#pragma once
// Keeps a control's widget in step with its stock font object. A host may change the object the
// Font property hands out in place (its size, weight or name put through the object itself); the
// control then hears of it as of a new font: it is marked modified and its property-changed
// notification for the font runs, which is where every control gives its widget the font.
//
//   class CollListBox : ... {
//       uicontrols::StockFontLink fontLink_{*this};
//       QWidget* createWidget(QWidget* parent) override { ...; fontLink_.follow(); }
//       void firePropertyChangedEvent(com::DISPID id) override {
//           if (id == control::DISPID_FONT) { fontLink_.follow(); /* the widget takes the font */ }
//           ...
//       }
//   };
#include "platform/com/connection.h"
#include "platform/com/control/control.h"

namespace uicontrols {

class StockFontLink {
public:
    explicit StockFontLink(control::ControlCore& control);
    ~StockFontLink();
    StockFontLink(const StockFontLink&) = delete;
    StockFontLink& operator=(const StockFontLink&) = delete;

    // Listens to the control's font object of this moment (a new object replaces the old one).
    void follow();

private:
    class Sink;
    void changed();

    control::ControlCore& control_;
    com::IDispatch* followed_ = nullptr;  // compared only, never called
    com::Ptr<Sink> sink_;
    com::Advised link_;
};

}  // namespace uicontrols
