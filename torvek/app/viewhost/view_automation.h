#pragma once
// What the frame asks of its views beyond the document/view layer: each view of the frame carries an
// automation object (the view's object model, site of the application object). A view without one
// is shown and switched like any other but has no object to hand out.
#include "platform/com/unknown.h"

namespace torvek {

class CViewAutomation {
public:
    virtual ~CViewAutomation() = default;
    // The view's automation object; no reference is added.
    virtual com::IUnknown* GetAutomationObject() = 0;
};

}  // namespace torvek
