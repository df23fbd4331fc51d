// The ChartView32 server library: the spot object (the map and route list controls join it).
#include "chartview/spot_object.h"
#include "platform/com/server.h"

#ifdef CHARTVIEW_WITH_MAP_CONTROL
#include "chartview/control/lumvix_control.h"
TORVEK_COM_SERVER(nullptr, chartview::SpotObject, chartview::Lumvix)
#else
TORVEK_COM_SERVER(nullptr, chartview::SpotObject)
#endif
