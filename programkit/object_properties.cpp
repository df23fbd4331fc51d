#include "programkit/object_properties.h"

#include "programkit/control_helpers.h"

namespace torvek {

// The suite has one properties verb for hosted controls; this is its name in the navigation program.
bool ShowObjectProperties(QWidget* window, com::IUnknown* object) { return ShowControlProperties(window, object); }

}  // namespace torvek
