// The GpsPanel control module: the sky plot and the level meter, and their type library's identity.
#include "platform/com/server.h"
#include "positioning/gpspanel/gps_panel_controls.h"

namespace {
const com::TypeLibInfo kGpsPanelLib{gpspanel::LIBID_GpsPanelLib, "GpsPanelLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kGpsPanelLib, gpspanel::GpsPanelObject, gpspanel::GpsPanelObject2)
