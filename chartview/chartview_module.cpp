// The ChartView32 server library: the spot object (the map and route list controls join it).
#include "chartview/spot_object.h"
#include "platform/com/server.h"

// The route list joins the class list when its folder is built into the module.
#ifdef CHARTVIEW_WITH_ROUTE_LIST
#include "chartview/routelist/route_list.h"
#define CHARTVIEW_ROUTE_LIST_CLASS , chartview::RouteList
#else
#define CHARTVIEW_ROUTE_LIST_CLASS
#endif

#ifdef CHARTVIEW_WITH_MAP_CONTROL
#include "chartview/control/lumvix_control.h"
TORVEK_COM_SERVER(nullptr, chartview::SpotObject, chartview::Lumvix CHARTVIEW_ROUTE_LIST_CLASS)
#else
TORVEK_COM_SERVER(nullptr, chartview::SpotObject CHARTVIEW_ROUTE_LIST_CLASS)
#endif
