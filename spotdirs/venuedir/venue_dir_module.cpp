// The VenueDir server library: the facility directory.
#include "platform/com/server.h"
#include "spotdirs/venuedir/venue_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{0D6DDB08-B096-4E4C-BA26-4017A0BFA14A}"), "VENUEDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, venuedir::VenueDirectory)
