#pragma once
// ShowObjectProperties: an object's property pages over a window, by its properties verb.
#include "programkit_export.h"

#include "platform/com/unknown.h"

class QWidget;

namespace torvek {

// True when the object's property pages were asked for; false for an object that is not a hosted
// control (no properties verb, no site).
PROGRAMKIT_EXPORT bool ShowObjectProperties(QWidget* window, com::IUnknown* object);

}  // namespace torvek
