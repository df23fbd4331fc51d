// The EmptyDir server library: the genre code table directory.
#include "platform/com/server.h"
#include "spotdirs/emptydir/empty_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{8727F633-B45D-44F5-A11E-6C598A299F2E}"), "EMPTYDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, emptydir::EmptyDirectory)
