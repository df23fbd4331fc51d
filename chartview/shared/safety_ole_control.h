#pragma once
// The control base of the map control's family: object safety (from the control framework), the
// container's ambient palette, and a hook for its changes.
#include "platform/com/control/control.h"

#include <QList>
#include <QRgb>

namespace chartview {

template <class Derived, class DispIface, class EventIface, class... Extra>
class CSafetyOleControl : public control::Control<Derived, DispIface, EventIface, Extra...> {
public:
    // The container's ambient palette, or the stock default palette when it offers none.
    virtual QList<QRgb> GetAmbientPalette() const { return this->ambientPalette(); }

protected:
    // Called whenever the container's ambient palette changes; nothing here.
    virtual void OnAmbientPaletteChanged() {}

private:
    // The framework calls this for the ambient palette (and for "all ambients changed"); other
    // ambient changes keep the default handling.
    void onPaletteChanged() final { OnAmbientPaletteChanged(); }
};

}  // namespace chartview
