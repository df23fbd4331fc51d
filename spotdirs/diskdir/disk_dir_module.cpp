// The DiskDir server library: the file directory.
#include "platform/com/server.h"
#include "spotdirs/diskdir/disk_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{6FA18A28-8899-426E-935B-43DFA368B0C9}"), "DISKDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, diskdir::DiskDirectory)
