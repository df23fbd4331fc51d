// The ChartView32 server library: the spot object (the map and route list controls join it).
#include "chartview/spot_object.h"
#include "platform/com/server.h"

TORVEK_COM_SERVER(nullptr, chartview::SpotObject)
