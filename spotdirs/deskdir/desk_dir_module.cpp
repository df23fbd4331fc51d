// The DeskDir server library: the local root directory.
#include "platform/com/server.h"
#include "spotdirs/deskdir/desk_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{474356E6-D0A9-49AF-8D2C-2A0BABA02AA2}"), "DESKDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, deskdir::DeskDirectory)
