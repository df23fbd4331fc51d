#pragma once
// The one process-wide lock of the map object model. It serialises access to map objects,
// object sets and the library's shared settings (the model coordinate frame among them);
// clients take it around every map-object access. It is recursive, so a thread that holds it
// may take it again.
#include "geostore_export.h"

#include <mutex>

// Never null; lives as long as the library is loaded.
GEOSTORE_EXPORT std::recursive_mutex* GetGlobalSyncObject();
