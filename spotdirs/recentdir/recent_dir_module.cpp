// The RecentDir server library: the search history directory.
#include "platform/com/server.h"
#include "spotdirs/recentdir/recent_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{FA274D07-A1C9-4C27-9FCD-336538C1B3EF}"), "RECENTDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, recentdir::RecentDirectory)
