#pragma once
// The component classes whose objects may be re-created from stored data (archives, object
// rows): only the suite's own classes, never whatever class id the data names. Each library adds
// its archivable classes when it loads.
#include "geostore_export.h"
#include "platform/com/guid.h"

#include <vector>

// Adds a class id to the list (a second add is ignored).
GEOSTORE_EXPORT void RegisterArchivableClass(const com::CLSID& clsid);
// The list at this moment.
GEOSTORE_EXPORT std::vector<com::CLSID> GetArchivableClasses();
