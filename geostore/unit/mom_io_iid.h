#pragma once
// The id of IMomIO, the vtable interface that map-data source objects answer beside their
// dispinterfaces. GeoStore owns the id; the interface itself belongs to the sources' library.
#include "platform/com/guid.h"

constexpr com::IID IID_IMomIO = com::guid("{0E819840-52FE-11D1-B92C-008029E4B5DD}");
