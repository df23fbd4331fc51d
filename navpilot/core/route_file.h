#pragma once
// Route files (.rml): one route object in a small XML document. The route writes itself into,
// and reads itself from, its element; these functions own only the document around it:
//
//   <?xml version="1.0"?>                     no encoding attribute: the file is UTF-8
//   <ordax version="1.0">                     root; read in any letter case, version not looked at
//     <route ...>...</route>                  the route object's own content (its sections and
//   </ordax>                                  their nodes); read in any letter case
//
// Only the root's first child counts (text that is only white space does not): a root without
// one is an empty route file, which reads as no route; a first child that is no element "route"
// makes the file unusable, even when a route follows. route.rml in the route folder keeps the
// route under guidance from one run to the next; the record pages export and import routes with
// the same two functions.
//
// Results: S_OK; E_INVALIDARG for a missing argument or a route that does not persist itself;
// E_FAIL for a file that does not read (missing, not XML, another root or child); otherwise the
// failure of the route object, the document or the file. Nothing is thrown. File names are UTF-8.
#include "platform/com/unknown.h"

namespace navpilot {

// Writes the route into the file, replacing it through a temporary file in the same folder; the
// file is readable by its owner only (it is the user's location data).
com::HRESULT WriteRmlFile(com::IUnknown* route, const char* fileName) noexcept;
// The same; when the file itself could not be written, *osError receives the system's error number
// (0 otherwise), for a message that says why.
com::HRESULT WriteRmlFile(com::IUnknown* route, const char* fileName, int* osError) noexcept;

// On success *out receives a new route object (its IPersistMSXMLDOMElement interface, one
// reference for the caller), or null for an empty route file; on failure *out is left as it was.
// The file is read with no external entity or DTD opened and without validation (route files come
// from elsewhere too).
com::HRESULT ReadRmlFile(com::IUnknown** out, const char* fileName) noexcept;

// A new route object holding what the route persists of itself, as a route file would carry it
// (one reference for the caller in *out): a copy another thread may write while the route itself
// goes on changing. On failure *out is left as it was.
com::HRESULT CopyRmlRoute(com::IUnknown* route, com::IUnknown** out) noexcept;

}  // namespace navpilot
