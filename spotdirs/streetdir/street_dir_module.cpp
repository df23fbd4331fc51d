// The StreetDir server library: the address directory.
#include "platform/com/server.h"
#include "spotdirs/streetdir/street_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{6A3FEA92-8C6C-41DA-BD3B-98AE160682F4}"), "STREETDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, streetdir::StreetDirectory)
