#pragma once
// GeoFetch's registration, behind its exported DllRegisterServer and DllUnregisterServer.
#include "geofetch_export.h"
#include "platform/com/hresult.h"

#include <string>

// Registering: records the map-source type library (its result is ignored), writes the entries of
// the module's classes (failure: SELFREG_E_CLASS, and GeoStore is left alone), then runs the
// DllRegisterServer of the GeoStore library at the given full path and answers its result; a
// library that is missing, cannot be loaded or lacks the entry answers S_OK. Unregistering does the
// same in reverse with the Unregister entries.
GEOFETCH_EXPORT com::HRESULT GeoFetchUpdateRegistry(bool registering, const std::string& geoStorePath);
// The full path of the GeoStore library GeoFetch is loaded with.
GEOFETCH_EXPORT std::string GeoStoreLibraryPath();
